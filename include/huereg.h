/* HUEREG32: the machine's current color space descriptor.
 *
 * A descriptor says how a device's colors map to CIE XYZ. It crosses this interface as the
 * handle of a movable global memory block holding a CSDRecord with the fixed byte layout
 * below; blocks handed out by the library belong to the caller, who frees them with
 * GlobalFree. Every export uses the Windows API calling convention (HUEREG_API) and is safe
 * from any thread.
 *
 * After a failure the result code says what failed and the last error says why: GetLastError
 * on Windows, CCSDLastError on the host (huereg_host.h names the causes HUEREG_ERROR_..., with
 * the values of the Win32 codes, and CCSDErrorText gives them in words); a success of the four
 * exports below leaves the last error as the caller had it. Every failure of every
 * export leaves one of these causes, the Win32 names a Windows caller sees:
 *   ERROR_FILE_NOT_FOUND         no current descriptor (no store file)
 *   ERROR_PATH_NOT_FOUND         no store folder, or none can be had
 *   ERROR_TOO_MANY_OPEN_FILES    the process has no file descriptor left
 *   ERROR_ACCESS_DENIED          no permission in the store folder
 *   ERROR_INVALID_HANDLE         a handle that is no block that can be locked
 *   ERROR_NOT_ENOUGH_MEMORY      an allocation failed
 *   ERROR_BAD_FORMAT             a store file that is no descriptor file, or a record refused
 *   ERROR_WRITE_PROTECT, ERROR_WRITE_FAULT, ERROR_READ_FAULT, ERROR_DISK_FULL
 *                                the file system refused or failed
 *   ERROR_SHARING_VIOLATION      a store file held open by another program
 *   ERROR_LOCK_VIOLATION         another update held the update lock for more than 2 s
 *   ERROR_INVALID_PARAMETER      an argument that cannot be used (a header text, primaries,
 *                                a descriptor given as a watch that is none)
 *   ERROR_FILENAME_EXCED_RANGE   store paths that would be longer than 254 characters
 *   ERROR_BAD_FILE_TYPE          something other than a regular file at a store name
 *   ERROR_FILE_TOO_LARGE         a store file of 65536 bytes or more
 * and on the host only ERROR_BAD_PATHNAME (a store folder setting that is not an absolute
 * path), ERROR_UNTRUSTED_MOUNT_POINT (a store folder whose path other users can change) and
 * ERROR_NOT_ENOUGH_QUOTA (the user's limit on inotify instances or watches). */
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

/* The union has no name, so that record.exponents and record.matrixABC name its members; C
 * has such unions from C11 on, and GNU compilers take them in C99 as an extension. */
#if defined(__GNUC__) && !defined(__cplusplus) && \
    (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L)
#define HUEREG_UNNAMED_UNION __extension__
#else
#define HUEREG_UNNAMED_UNION
#endif

/* One descriptor. A record with n table samples occupies 224 + 8*n bytes; sizeof gives
 * the size with room for one sample. Which fields carry meaning follows from kind and
 * space: exponents for Cryptic/RGBExp, matrixABC and abcTableSizes for TwoStage, the
 * table sizes and samples for OneStage and TwoStage.
 *
 * Table sizes: a size s > 0 gives the channel a table of its own of s samples, 0 no table
 * (the identity), and -k the table of channel k, an earlier channel with a table of its own
 * (channels 1 to 3 in lmnTableSizes, 4 to 6 in abcTableSizes; channel 1 never refers, and
 * references do not chain). n is the sum of the positive sizes: the tables lie one after
 * another in tableSamples, in channel order. A table of s samples holds the channel's
 * transfer at the inputs 0, 1/(s-1), ..., 1, in that order, linearly interpolated between
 * them; a table of one sample gives that sample for every input. */
typedef struct CSDRecord {
    int32_t kind;
    int32_t space;
    double whitePoint[3];
    double blackPoint[3];
    double matrixLMN[9]; /* X = m0*L + m3*M + m6*N, and so on */
    HUEREG_UNNAMED_UNION union {
        double exponents[3];
        double matrixABC[9];
    };
    int32_t lmnTableSizes[3];
    int32_t abcTableSizes[3];
    double tableSamples[1]; /* n samples: channel 1, 2, 3 (then 4, 5, 6) in order */
} CSDRecord;
#undef HUEREG_UNNAMED_UNION

/* x, y of the three primaries and of the white; z = 1 - x - y is implied. */
typedef struct CSDChromaticities {
    double xr, yr;
    double xg, yg;
    double xb, yb;
    double xw, yw;
} CSDChromaticities;

/* The message posted to every top-level window after each successful update (Windows). */
#define CSD_CHANGE_MESSAGE_NAME "CSD_CM_System_Color_Space_Change"

/* Makes the record the machine's current descriptor and posts the change message.
 *
 * record: the handle of a movable block holding a record whole (224 + 8*n bytes at least);
 * it stays the caller's, is only read, and is unlocked again. creator and description: the
 * header texts, neither null, each without a line break (CR or LF) and at most 255
 * characters long. The store keeps its numbers with a fixed number of decimals (6 for the
 * points and matrices, 2 for the exponents, 4 for the samples); every value must be finite,
 * below 2^31 and not below zero once so rounded. A channel that refers to another channel's
 * table (a negative size) is stored with its own copy of that table, so that it reads back
 * with that table's positive size.
 *
 * Gives CSD_OK; CSD_ERR_HANDLE for a null handle or one that is no block that can be locked
 * (ERROR_INVALID_HANDLE); CSD_ERR_FAIL for a header text that is null, has a line break or is
 * too long (ERROR_INVALID_PARAMETER), a record that cannot be written (a kind, space or table
 * size that is not taken, a value out of the range above, a block short of its samples:
 * ERROR_BAD_FORMAT), a store file that would be 65536 bytes or more (ERROR_FILE_TOO_LARGE),
 * and the store's failures to find its folder, take the update lock, make the new file or
 * move it into place; CSD_ERR_IO when writing the new file failed (ERROR_WRITE_FAULT,
 * ERROR_DISK_FULL ...). A failed update leaves the current descriptor as it was. */
int32_t HUEREG_API CCSDUpdate(HGLOBAL record, const char *creator, const char *description);

/* Reads the current descriptor: the three header texts, then either a new record or the
 * kind and space codes. Every argument may be null; the header lines are always read and
 * checked, whatever is asked for.
 *
 * version, creator, description: buffers of 256 bytes, or null (that text is not copied).
 * Each receives the text of its header line, cut at 255 characters, and a zero.
 * record: null, or the place of a new record read from the body; the caller frees it with
 * GlobalFree. Its block has 224 + 8*n bytes, and the fields that the body does not hold
 * (those of other kinds and spaces) are zero.
 * kind, space: filled only when record is null (and space only when kind is not null too):
 * the codes of the body's first two names (a space name that is not known gives
 * CSD_SPACE_UNKNOWN; a body that begins with a space name gives that code as the kind).
 * With record and kind both null the body is not read. Kind and space are written only on
 * success.
 *
 * Gives CSD_OK; CSD_ERR_IO when there is no current descriptor (ERROR_FILE_NOT_FOUND), the
 * file cannot be read (ERROR_READ_FAULT, ERROR_BAD_FILE_TYPE ...), is 65536 bytes or more
 * (ERROR_FILE_TOO_LARGE), or is no descriptor file: empty, other header lines, or a body
 * without the numbers of the record asked for (ERROR_BAD_FORMAT); CSD_ERR_FAIL when no store
 * path can be had, or a record or kind was asked for and the body's first name is none that
 * is known (ERROR_BAD_FORMAT); CSD_ERR_KIND when a record was asked for and the kind and
 * space make none (ERROR_BAD_FORMAT); CSD_ERR_NOMEM when no memory was left
 * (ERROR_NOT_ENOUGH_MEMORY). Header buffers filled before a failure keep their texts.
 * A failure after the record's block was made leaves it in *record, partly filled, and the
 * caller frees it: a body short of its numbers (CSD_ERR_IO), a Cryptic record of a space
 * that is not taken (CSD_ERR_KIND). No memory for the record leaves null there; every other
 * failure leaves *record untouched. A caller that sets *record to null first and frees what
 * it finds there after any result never leaks a record. */
int32_t HUEREG_API CCSDGetInfo(HGLOBAL *record, char *version, char *creator, char *description,
                               int32_t *kind, int32_t *space);

/* Builds a new Cryptic/RGBExp record from primaries, white and exponents.
 *
 * chromaticities: the x, y of the three primaries and the white, or null. From them the
 * matrix to XYZ whose white has Y = 1; without them the diagonal matrix 0.9505, 1.0, 1.089.
 * The record's white point is the matrix's row sums with Y exactly 1, its black point
 * (0, 0, 0). exponents: 3 doubles, stored as they are (not checked), or null: 2.4 each.
 * reserved is not read.
 *
 * Gives the handle of a new movable block of 232 bytes (232 + 8*n with n = 0) that belongs to
 * the caller, who frees it with GlobalFree; its table sizes and the rest of the place of
 * matrixABC are not set. Gives null for chromaticities that make no matrix (primaries on
 * one line, a primary or the white with y = 0, a white whose luminance comes out other
 * than 1, an element that is not finite, as a y too small to divide by gives:
 * ERROR_INVALID_PARAMETER), and when no block can be had (ERROR_NOT_ENOUGH_MEMORY);
 * nothing is left allocated then. */
HGLOBAL HUEREG_API mkCSDUsingChromsExps(const CSDChromaticities *chromaticities, int32_t reserved,
                                        const double *exponents);

/* Gives the primaries' and white's chromaticities, the black point and the gammas of an RGB
 * record: Cryptic/RGBExp (the gammas are its exponents) or OneStage of any space (each
 * gamma fitted to its channel's table, 1.0 for a channel without one). The record stays the
 * caller's and is only read. Each output may be null: it is then neither computed nor
 * written, and its values are not checked.
 *
 * Gives CSD_OK (gammas fitted to tables) or CSD_EXPONENTS (the gammas are the exponents, or
 * were not asked for); CSD_ERR_HANDLE for a null handle or one that is no block that can be
 * locked (ERROR_INVALID_HANDLE); CSD_ERR_NOTRGB for any other kind and space
 * (ERROR_BAD_FORMAT); CSD_ERR_VALUE (ERROR_BAD_FORMAT) for a block too small for the record,
 * OneStage sizes that break the rules above, a black point, an exponent or the sample a fit
 * reads (a table's middle one) that is not finite, each with nothing written, or, when the
 * chromaticities are asked for, a primary whose X + Y + Z is not above 0 or not finite (the
 * pairs before it written) or a white whose X + Y + Z is 0 or not finite (the primaries'
 * pairs written; a negative sum is used as it is). In those last cases the black point and
 * gammas were written. Success never gives a value that is not finite. */
int32_t HUEREG_API getRGBChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities,
                                       double *blackPoint, double *gammas);

#ifndef _WIN32
/* Hearing changes where there are no windows to post the change message to.
 *
 * CCSDWatchOpen gives a descriptor that becomes readable after each successful update of
 * the store folder (the Windows directory as it is when the watch opens), made by any
 * process of any user; wait for it with poll, epoll or any event loop. It is non-blocking
 * and closed on exec. Gives -1 on failure with errno set and the cause in CCSDLastError, as
 * every export leaves it: ENOENT when the store folder does not exist yet (an update would
 * fail there too) and ENOTDIR when something else is at its place (both
 * HUEREG_ERROR_PATH_NOT_FOUND); ENOSPC past the user's limit on watches
 * (fs.inotify.max_user_watches: HUEREG_ERROR_NOT_ENOUGH_QUOTA); EMFILE when the process has
 * no descriptor left (HUEREG_ERROR_TOO_MANY_OPEN_FILES) and also when this user has every
 * inotify instance that fs.inotify.max_user_instances allows (HUEREG_ERROR_NOT_ENOUGH_QUOTA);
 * for a store folder that cannot be had, what CCSDGetInfo would leave.
 *
 * CCSDWatchRead (on a descriptor that CCSDWatchOpen gave) never blocks, also when someone
 * cleared the descriptor's O_NONBLOCK: it takes the notices pending when it is called and
 * gives how many changes it heard since the last call, 0 if none
 * (another event of the folder wakes the descriptor too). Changes that come before a
 * reading coalesce and may count as one, but the last one is never lost: after a reading,
 * CCSDGetInfo gives the latest descriptor, however many updates were missed. It gives -1
 * with errno and the cause set on failure, and with ENOENT (HUEREG_ERROR_PATH_NOT_FOUND)
 * when the store folder was removed, moved away or unmounted: such a watch hears nothing
 * more, so close it and open a new one. A descriptor that is no watch is refused at once,
 * and nothing is read from it: EBADF for a closed one (HUEREG_ERROR_INVALID_HANDLE), EINVAL
 * for any other kind (HUEREG_ERROR_INVALID_PARAMETER). CCSDWatchClose leaves errno and the
 * cause as they were.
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
