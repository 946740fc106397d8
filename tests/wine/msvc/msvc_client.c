/* An application of the MSVC ABI on HUEREG32.dll: compiled by clang for the MSVC target,
 * linked by lld-link against HUEREG32.lib, without any C run-time (there is none for that
 * target here), so that it shows what an MSVC-built program gets from the import library.
 *
 * It checks that every import slot, __imp__name@bytes on i686 and __imp_name on x86-64,
 * holds the DLL's export of that plain name; builds a descriptor from primaries and takes it
 * apart; stores it and reads it back. Every call to the DLL is checked to leave the stack
 * pointer where it was, which a wrong count of stdcall argument bytes does not. Prints
 * "msvc client: ok" and exits with 0 when all came back. */
#include "huereg.h"

#include <stddef.h>

_Static_assert(offsetof(CSDRecord, lmnTableSizes) == 200, "the record's layout under MSVC");
_Static_assert(offsetof(CSDRecord, tableSamples) == 224, "the record's layout under MSVC");
_Static_assert(sizeof(CSDChromaticities) == 64, "the chromaticities' layout under MSVC");

/* What the compiler may call without a C run-time: floating point marks its use with
 * _fltused, and copies and clears of records may become memcpy and memset. */
int _fltused = 0;

void *memset(void *target, int value, size_t count) {
    unsigned char *bytes = target;
    while (count-- > 0) *bytes++ = (unsigned char)value;
    return target;
}

void *memcpy(void *target, const void *source, size_t count) {
    unsigned char *to = target;
    const unsigned char *from = source;
    while (count-- > 0) *to++ = *from++;
    return target;
}

static void print(const char *text) {
    DWORD length = 0;
    while (text[length] != '\0') length++;
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static __attribute__((noreturn)) void failWith(const char *what, const char *more) {
    print("msvc client: ");
    print(what);
    print(more);
    print("\n");
    ExitProcess(1);
}

static __attribute__((noreturn)) void fail(const char *what) {
    failWith(what, "");
}

/* A fault (a callee that removed the wrong bytes makes them) ends the program with a
 * failure, where Wine would start its debugger and wait. */
static LONG WINAPI reportFault(EXCEPTION_POINTERS *fault) {
    (void)fault;
    fail("a fault ended the program");
}

static __attribute__((always_inline)) inline uintptr_t stackPointer(void) {
    uintptr_t pointer;
#if defined(__i386__)
    __asm__ volatile("movl %%esp, %0" : "=r"(pointer));
#else
    __asm__ volatile("movq %%rsp, %0" : "=r"(pointer));
#endif
    return pointer;
}

/* The result of a call into the DLL, which must leave the stack pointer as it found it: a
 * callee that removes other than the bytes its caller pushed moves it. */
#define CHECKED(name, call)                                                        \
    __extension__({                                                                \
        const uintptr_t before_ = stackPointer();                                  \
        __typeof__(call) result_ = (call);                                         \
        if (stackPointer() != before_) fail(name " left the stack pointer moved"); \
        result_;                                                                   \
    })

/* The import slots by their link names, which an MSVC caller of a dllimport function uses. */
#if defined(__i386__)
#define IMPORT_SLOT(name, bytes) "__imp__" #name "@" #bytes
#else
#define IMPORT_SLOT(name, bytes) "__imp_" #name
#endif
extern void *const getInfoSlot __asm__(IMPORT_SLOT(CCSDGetInfo, 24));
extern void *const updateSlot __asm__(IMPORT_SLOT(CCSDUpdate, 12));
extern void *const fromPrimariesSlot __asm__(IMPORT_SLOT(mkCSDUsingChromsExps, 12));
extern void *const chromasSlot __asm__(IMPORT_SLOT(getRGBChromasGammas, 16));

static void checkImportSlots(void) {
    const struct {
        const char *name;
        void *slot;
    } slots[] = {
        {"CCSDGetInfo", getInfoSlot},
        {"CCSDUpdate", updateSlot},
        {"mkCSDUsingChromsExps", fromPrimariesSlot},
        {"getRGBChromasGammas", chromasSlot},
    };
    HMODULE library = GetModuleHandleA("HUEREG32.dll");
    if (library == NULL) fail("HUEREG32.dll is not loaded");
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) {
        if ((void *)GetProcAddress(library, slots[i].name) != slots[i].slot)
            failWith(slots[i].name, ": the import slot holds no export of that name");
    }
}

static double distance(double a, double b) {
    return a > b ? a - b : b - a;
}

static int chromaticitiesNear(const CSDChromaticities *a, const CSDChromaticities *b,
                              double tolerance) {
    const double *x = &a->xr;
    const double *y = &b->xr;
    for (int i = 0; i < 8; i++)
        if (!(distance(x[i], y[i]) <= tolerance)) return 0;
    return 1;
}

static const CSDChromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
/* Three different exponents, so that a swapped argument or channel shows. */
static const double exponents[3] = {2.2, 2.4, 1.8};

/* Takes a record apart and compares it with what it was built from. */
static void checkRecord(HGLOBAL record, double tolerance, const char *which) {
    CSDChromaticities chromaticities;
    double black[3] = {-1, -1, -1};
    double gammas[3] = {0, 0, 0};
    if (CHECKED("getRGBChromasGammas",
                getRGBChromasGammas(record, &chromaticities, black, gammas)) != CSD_EXPONENTS)
        fail(which);
    if (!chromaticitiesNear(&chromaticities, &srgb, tolerance)) fail(which);
    for (int i = 0; i < 3; i++)
        if (black[i] != 0 || gammas[i] != exponents[i]) fail(which);
}

static int textsEqual(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) a++, b++;
    return *a == *b;
}

#if defined(__i386__)
#define CLIENT_DESCRIPTION "an MSVC-ABI client, i686"
#else
#define CLIENT_DESCRIPTION "an MSVC-ABI client, x86-64"
#endif

static void roundTrip(void) {
    HGLOBAL built = CHECKED("mkCSDUsingChromsExps", mkCSDUsingChromsExps(&srgb, 0, exponents));
    if (built == NULL) fail("mkCSDUsingChromsExps gave no record");
    checkRecord(built, 1e-9, "the built record does not give its primaries and exponents back");

    if (CHECKED("CCSDUpdate", CCSDUpdate(built, "msvc_client", CLIENT_DESCRIPTION)) != CSD_OK)
        fail("CCSDUpdate did not store the record");

    HGLOBAL stored = NULL;
    char version[256], creator[256], description[256];
    if (CHECKED("CCSDGetInfo", CCSDGetInfo(&stored, version, creator, description, NULL, NULL)) !=
            CSD_OK ||
        stored == NULL)
        fail("CCSDGetInfo did not read the record back");
    if (!textsEqual(creator, "msvc_client") || !textsEqual(description, CLIENT_DESCRIPTION))
        fail("CCSDGetInfo gave other header texts");
    /* The store keeps the matrix to 6 decimals. */
    checkRecord(stored, 1e-5, "the stored record does not give its primaries and exponents back");

    const CSDRecord *a = GlobalLock(built);
    const CSDRecord *b = GlobalLock(stored);
    if (a == NULL || b == NULL) fail("the records cannot be locked");
    if (a->kind != b->kind || a->space != b->space) fail("the stored record has another kind");
    for (int i = 0; i < 9; i++)
        if (!(distance(a->matrixLMN[i], b->matrixLMN[i]) <= 5e-7))
            fail("the stored record has another matrix");
    GlobalUnlock(built);
    GlobalUnlock(stored);

    int32_t kind = 0, space = 0;
    if (CHECKED("CCSDGetInfo", CCSDGetInfo(NULL, NULL, NULL, NULL, &kind, &space)) != CSD_OK ||
        kind != CSD_KIND_CRYPTIC || space != CSD_SPACE_RGBEXP)
        fail("CCSDGetInfo gave other kind and space codes");

    if (GlobalFree(built) != NULL || GlobalFree(stored) != NULL) fail("a record cannot be freed");
}

__attribute__((noreturn)) void clientEntry(void) {
    SetUnhandledExceptionFilter(reportFault);
    checkImportSlots();
    roundTrip();
    print("msvc client: ok\n");
    ExitProcess(0);
}
