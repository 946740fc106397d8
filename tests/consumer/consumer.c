/* Builds a descriptor from the sRGB primaries and takes it apart again through the installed
 * public interface only. Prints "consumer: ok" and gives 0 when the values come back. */
#include <huereg.h>
#include <math.h>
#include <stdio.h>

static int near(double a, double b) { return fabs(a - b) < 1e-6; }

int main(void) {
    const CSDChromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    const double exponents[3] = {1.8, 2.2, 2.4};
    HGLOBAL record = mkCSDUsingChromsExps(&srgb, 0, exponents);
    if (record == NULL) {
        fprintf(stderr, "consumer: mkCSDUsingChromsExps gave no record\n");
        return 1;
    }
    CSDChromaticities back;
    double black[3], gammas[3];
    const int32_t result = getRGBChromasGammas(record, &back, black, gammas);
    GlobalFree(record);
    if (result != CSD_EXPONENTS || !near(back.xg, 0.30) || !near(back.yw, 0.3290) || !near(gammas[1], 2.2)) {
        fprintf(stderr, "consumer: result %d, green x %f, white y %f, gamma %f\n", (int)result, back.xg,
                back.yw, gammas[1]);
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
