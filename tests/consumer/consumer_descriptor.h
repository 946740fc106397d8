/* What every consumer does through the public interface alone: build a descriptor from the
 * sRGB primaries, take it apart, store it and read it back. Each gives 0 on success, and
 * otherwise 1 after saying what failed on standard error. */
#ifndef CONSUMER_DESCRIPTOR_H
#define CONSUMER_DESCRIPTOR_H

#include <huereg.h>

/* Says "consumer: WHAT" on standard error; gives 1. */
int consumerFail(const char *what);

/* Builds the sRGB descriptor with exponents and checks what getRGBChromasGammas gives. */
int buildAndCheckDescriptor(void);

/* Stores that descriptor, as the creator that readBackDescriptor expects. */
int storeDescriptor(void);

/* Reads the current descriptor: the creator of storeDescriptor and the sRGB values. */
int readBackDescriptor(void);

/* Calls the program's own Win32 calls and the library's global memory calls beside them,
 * each of which must be what its side defines (own_win32_names.c). */
int checkOwnWin32Names(void);

#endif
