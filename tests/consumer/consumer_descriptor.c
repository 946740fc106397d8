/*
 * Makes a descriptor from fixed sRGB values and checks it, either straight from memory or after a
 * trip through the store. The storing and the reading back may run in different processes that
 * share only the constants here, so the store must finish before the read. Each function frees the
 * record it obtained.
 */
#include "consumer_descriptor.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

static const CSDChromaticities kSrgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
/* The three differ, so a gamma taken from the wrong place fails the comparison with 2.2. */
static const double kExponents[3] = {1.8, 2.2, 2.4};
static const char kCreator[] = "consumer update";

/* Allows for rounding; a NaN on either side compares false and so counts as a mismatch. */
static int isClose(double a, double b) { return fabs(a - b) < 1e-6; }

int consumerFail(const char *what) {
    fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

/* 0 when the record holds the sRGB primaries and white and the exponents. */
static int checkRecord(HGLOBAL record, const char *what) {
    CSDChromaticities back;
    double black[3], gammas[3];
    const int32_t result = getRGBChromasGammas(record, &back, black, gammas);
    if (result == CSD_EXPONENTS && isClose(back.xg, 0.30) && isClose(back.yw, 0.3290) && isClose(gammas[1], 2.2))
        return 0;
    fprintf(stderr, "consumer: %s: result %d, green x %f, white y %f, gamma %f\n", what, (int)result,
            back.xg, back.yw, gammas[1]);
    return 1;
}

int buildAndCheckDescriptor(void) {
    HGLOBAL record = mkCSDUsingChromsExps(&kSrgb, 0, kExponents);
    if (record == NULL) return consumerFail("mkCSDUsingChromsExps gave no record");
    /* Kept in a variable so that the record is freed whether or not the check passes. */
    const int built = checkRecord(record, "the built descriptor");
    GlobalFree(record);
    return built;
}

int storeDescriptor(void) {
    HGLOBAL record = mkCSDUsingChromsExps(&kSrgb, 0, kExponents);
    if (record == NULL) return consumerFail("mkCSDUsingChromsExps gave no record");
    const int32_t result = CCSDUpdate(record, kCreator, "heard by the consumer");
    GlobalFree(record);
    return result == CSD_OK ? 0 : consumerFail("CCSDUpdate failed");
}

int readBackDescriptor(void) {
    HGLOBAL record = NULL;
    char creator[256] = "";
    int failed;
    if (CCSDGetInfo(&record, NULL, creator, NULL, NULL, NULL) != CSD_OK || strcmp(creator, kCreator) != 0)
        failed = consumerFail("the update's descriptor did not read back");
    else
        failed = checkRecord(record, "the stored descriptor");
    /* A record can be held even when the creator differs, so this covers both branches. */
    if (record != NULL) GlobalFree(record);
    return failed;
}
