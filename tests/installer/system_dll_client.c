/* A program that finds HUEREG32.dll as installed programs do: LoadLibraryA with no path, from
 * a folder that holds no copy of it, so that Windows takes the one of the system folder.
 *
 *   system_dll_client store TEXT   stores a descriptor with the description TEXT
 *   system_dll_client read         prints the current descriptor's description
 *   system_dll_client hold FILE    keeps the DLL loaded until FILE exists (at most a minute)
 *
 * Each prints the path the DLL was loaded from first ("loaded PATH"), then "stored" or
 * "description: TEXT"; it gives 1 on any failure. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "huereg.h"

typedef HGLOBAL(WINAPI *MakeFunction)(const CSDChromaticities *, int32_t, const double *);
typedef int32_t(WINAPI *UpdateFunction)(HGLOBAL, const char *, const char *);
typedef int32_t(WINAPI *GetInfoFunction)(HGLOBAL *, char *, char *, char *, int32_t *, int32_t *);

static int fail(const char *what) {
    fprintf(stderr, "system_dll_client: %s (error %lu)\n", what, (unsigned long)GetLastError());
    return 1;
}

static int store(HMODULE dll, const char *description) {
    static const CSDChromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    MakeFunction make = (MakeFunction)(void (*)(void))GetProcAddress(dll, "mkCSDUsingChromsExps");
    UpdateFunction update = (UpdateFunction)(void (*)(void))GetProcAddress(dll, "CCSDUpdate");
    if (make == NULL || update == NULL)
        return fail("the DLL lacks mkCSDUsingChromsExps or CCSDUpdate");
    HGLOBAL record = make(&srgb, 0, NULL);
    if (record == NULL) return fail("mkCSDUsingChromsExps gave no record");
    const int32_t result = update(record, "system_dll_client", description);
    GlobalFree(record);
    if (result != CSD_OK) return fail("CCSDUpdate failed");
    puts("stored");
    return 0;
}

static int readBack(HMODULE dll) {
    GetInfoFunction getInfo = (GetInfoFunction)(void (*)(void))GetProcAddress(dll, "CCSDGetInfo");
    if (getInfo == NULL) return fail("the DLL lacks CCSDGetInfo");
    char description[256] = "";
    if (getInfo(NULL, NULL, NULL, description, NULL, NULL) != CSD_OK)
        return fail("CCSDGetInfo failed");
    printf("description: %s\n", description);
    return 0;
}

static int hold(const char *release) {
    for (int waited = 0; GetFileAttributesA(release) == INVALID_FILE_ATTRIBUTES; waited += 10) {
        if (waited >= 60000) return fail("the release file did not come");
        Sleep(10);
    }
    puts("released");
    return 0;
}

int main(int argc, char **argv) {
    const int storing = argc == 3 && strcmp(argv[1], "store") == 0;
    const int holding = argc == 3 && strcmp(argv[1], "hold") == 0;
    if (!storing && !holding && !(argc == 2 && strcmp(argv[1], "read") == 0)) {
        fputs("usage: system_dll_client store TEXT | read | hold FILE\n", stderr);
        return 2;
    }
    HMODULE dll = LoadLibraryA("HUEREG32.dll");
    if (dll == NULL) return fail("LoadLibraryA(\"HUEREG32.dll\") failed");
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(dll, path, sizeof path);
    if (length == 0 || length >= sizeof path) return fail("cannot name the loaded DLL");
    printf("loaded %s\n", path);
    fflush(stdout);
    int status = 0;
    if (holding)
        status = hold(argv[2]);
    else
        status = storing ? store(dll, argv[2]) : readBack(dll);
    FreeLibrary(dll);
    fflush(stdout);
    return status;
}
