/* HUEREG32: the machine's current color space descriptor.
 *
 * A descriptor says how a device's colors map to CIE XYZ. It crosses this interface as the
 * handle of a movable global memory block holding a CSDRecord with the fixed byte layout
 * below; blocks handed out by the library belong to the caller, who frees them with
 * GlobalFree. Every export uses the Windows API calling convention (HUEREG_API). */
#ifndef HUEREG_H
#define HUEREG_H

#ifdef _WIN32
#include <windows.h>
#define HUEREG_API WINAPI
#else
#include "huereg_host.h"
#endif

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 success, positive success with a remark, negative failure. */
#define CSD_OK 0
#define CSD_EXPONENTS 1
#define CSD_DEFAULTED 4
#define CSD_ERR_FAIL (-1)
#define CSD_ERR_NOMEM (-2)
#define CSD_ERR_KIND (-4)
#define CSD_ERR_IO (-10)
#define CSD_ERR_HANDLE (-32)
#define CSD_ERR_NOTRGB (-34)
#define CSD_ERR_ALLOC (-35)
#define CSD_ERR_VALUE (-37)

/* Kind codes: how the transfer from the channels to the matrix stage is given. */
#define CSD_KIND_CRYPTIC 17
#define CSD_KIND_ONESTAGE 18
#define CSD_KIND_TWOSTAGE 19

/* Space codes. */
#define CSD_SPACE_RGBEXP 65
#define CSD_SPACE_RGB 66
#define CSD_SPACE_CIEXYZ 96
#define CSD_SPACE_CIELAB 97
#define CSD_SPACE_UNKNOWN 128

/* Class selectors of the name operations. */
#define CSD_CLASS_KIND 16
#define CSD_CLASS_SPACE 64

/* One descriptor. A record with n table samples occupies 224 + 8*n bytes; sizeof gives
 * the size with room for one sample. Which fields carry meaning follows from kind and
 * space: exponents for Cryptic/RGBExp, matrixABC and abcTableSizes for TwoStage, the
 * table sizes and samples for OneStage and TwoStage. */
typedef struct CSDRecord {
    int32_t kind;
    int32_t space;
    double whitePoint[3];
    double blackPoint[3];
    double matrixLMN[9]; /* X = m0*L + m3*M + m6*N, and so on */
    union {
        double exponents[3];
        double matrixABC[9];
    };
    int32_t lmnTableSizes[3];
    int32_t abcTableSizes[3];
    double tableSamples[1]; /* n samples: channel 1, 2, 3 (then 4, 5, 6) in order */
} CSDRecord;

/* x, y of the three primaries and of the white; z = 1 - x - y is implied. */
typedef struct CSDChromaticities {
    double xr, yr;
    double xg, yg;
    double xb, yb;
    double xw, yw;
} CSDChromaticities;

/* The message posted to every top-level window after each successful update (Windows). */
#define CSD_CHANGE_MESSAGE_NAME "CSD_CM_System_Color_Space_Change"

/* Makes the record the machine's current descriptor and posts the change message. */
int32_t HUEREG_API CCSDUpdate(HGLOBAL record, const char *creator, const char *description);

/* Reads the current descriptor: header texts and either a new record or the kind and space
 * codes. Each text buffer receives at most 255 characters and a terminating zero. */
int32_t HUEREG_API CCSDGetInfo(HGLOBAL *record, char *version, char *creator, char *description,
                               int32_t *kind, int32_t *space);

/* Builds a Cryptic/RGBExp record from primaries, white and exponents (null: defaults). */
HGLOBAL HUEREG_API mkCSDUsingChromsExps(const CSDChromaticities *chromaticities, int32_t reserved,
                                        const double *exponents);

/* Gives the primaries' and white's chromaticities, the black point and the gammas. */
int32_t HUEREG_API getRGBChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities,
                                       double *blackPoint, double *gammas);

#ifndef _WIN32
/* Hearing changes where there are no windows to post the change message to.
 *
 * CCSDWatchOpen gives a descriptor that becomes readable after each successful update of
 * the store folder (the Windows directory as it is when the watch opens), made by any
 * process of any user; wait for it with poll, epoll or any event loop. It is non-blocking
 * and closed on exec. Gives -1 with errno set on failure: ENOENT when the store folder does
 * not exist yet (an update would fail there too), ENOTDIR when something else is at its
 * place, ENOSPC past the system's limit on watches, EMFILE when the process has no
 * descriptor left and also when this user has every inotify instance that the sysctl
 * fs.inotify.max_user_instances allows (CCSDLastError gives 4 for the first, 1816 for the
 * second).
 *
 * CCSDWatchRead (on a descriptor that CCSDWatchOpen gave) never blocks, also when someone
 * cleared the descriptor's O_NONBLOCK: it takes the notices pending when it is called and
 * gives how many changes it heard since the last call, 0 if none
 * (another event of the folder wakes the descriptor too). Changes that come before a
 * reading coalesce and may count as one, but the last one is never lost: after a reading,
 * CCSDGetInfo gives the latest descriptor, however many updates were missed. It gives -1
 * with errno set on failure, and with ENOENT when the store folder was removed, moved away
 * or unmounted: such a watch hears nothing more, so close it and open a new one. A
 * descriptor that is no watch is refused at once, and nothing is read from it: EBADF for a
 * closed one, EINVAL for any other kind.
 *
 * In a store folder that other users may write, whatever they move in under the current
 * file's name is heard as a change too; CCSDGetInfo reads it with the usual care. Every
 * call is safe from any thread. */
int HUEREG_API CCSDWatchOpen(void);
int HUEREG_API CCSDWatchRead(int watch);
void HUEREG_API CCSDWatchClose(int watch);
#endif

#ifdef __cplusplus
}
#endif

#endif /* HUEREG_H */
