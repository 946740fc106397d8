/* Prints the offset and size of every field of the interface's records, and their sizes,
 * as this compiler lays them out: "record field offset size" and "record sizeof size". */
#include <stddef.h>
#include <stdio.h>

#include "huereg.h"

#define FIELD(record, field)                                            \
    printf("%s %s %zu %zu\n", #record, #field, offsetof(record, field), \
           sizeof(((record *)0)->field))

int main(void) {
    FIELD(CSDRecord, kind);
    FIELD(CSDRecord, space);
    FIELD(CSDRecord, whitePoint);
    FIELD(CSDRecord, blackPoint);
    FIELD(CSDRecord, matrixLMN);
    FIELD(CSDRecord, exponents);
    FIELD(CSDRecord, matrixABC);
    FIELD(CSDRecord, lmnTableSizes);
    FIELD(CSDRecord, abcTableSizes);
    FIELD(CSDRecord, tableSamples);
    FIELD(CSDChromaticities, xr);
    FIELD(CSDChromaticities, yr);
    FIELD(CSDChromaticities, xg);
    FIELD(CSDChromaticities, yg);
    FIELD(CSDChromaticities, xb);
    FIELD(CSDChromaticities, yb);
    FIELD(CSDChromaticities, xw);
    FIELD(CSDChromaticities, yw);
    printf("CSDRecord sizeof %zu\n", sizeof(CSDRecord));
    printf("CSDChromaticities sizeof %zu\n", sizeof(CSDChromaticities));
    return 0;
}
