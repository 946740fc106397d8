// Renders the embedded default descriptor (sRGB primaries, D65 white, exponent 2.2) as the
// body text the store writes.
#include <cstdio>
#include <cstring>

#include "huereg.h"
#include "platform/win32api.h"
#include "text/descriptor_writer.h"

int main() {
    CSDRecord record;
    // Clears the fields not set below as well as any padding, since the record is copied whole,
    // byte by byte, into the block.
    std::memset(&record, 0, sizeof record);
    record.kind = CSD_KIND_CRYPTIC;
    record.space = CSD_SPACE_RGBEXP;
    const double white[3] = {0.950456, 1.0, 1.089058};
    // Three values per primary: X, Y and Z of red, then green, then blue. They add up to the white
    // point, as in X: 0.412391 + 0.357584 + 0.180481 = 0.950456.
    const double matrix[9] = {0.412391, 0.212639, 0.019331, 0.357584, 0.715169,
                              0.119195, 0.180481, 0.072192, 0.950532};
    std::memcpy(record.whitePoint, white, sizeof white);
    std::memcpy(record.matrixLMN, matrix, sizeof matrix);
    for (double &exponent : record.exponents) exponent = 2.2;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof record);
    if (block == nullptr) return 1;
    // A movable block is a handle, not an address, so it must be locked to be written.
    std::memcpy(GlobalLock(block), &record, sizeof record);
    GlobalUnlock(block);

    HGLOBAL text = renderDescriptorText(block);
    GlobalFree(block);
    if (text == nullptr) {
        std::fputs("huereg_demo: the default descriptor could not be rendered\n", stderr);
        return 1;
    }
    // Printing with %s relies on the text ending in a null character.
    std::printf("Default descriptor (sRGB primaries, D65 white, exponent 2.2):\n%s",
                static_cast<const char *>(GlobalLock(text)));
    GlobalUnlock(text);
    GlobalFree(text);
    return 0;
}
