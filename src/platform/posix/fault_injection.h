// Host layer fault injection, for tests: make the n-th call of a platform function fail,
// once or from then on. A failing call has the effect its Win32 twin has when the system
// refuses it (HFILE_ERROR, FALSE, a null handle); a failing _lclose still closes the
// descriptor, so long fault runs leak nothing. The hooks exist only in the test suites' build
// of the library (HUEREG_FAULT_INJECTION); what ships has none, and its calls never fail by
// them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum HostCall {
    HOST_CALL_GLOBAL_ALLOC,
    HOST_CALL_GET_WINDOWS_DIRECTORY,
    HOST_CALL_LCREAT,
    HOST_CALL_LOPEN,
    HOST_CALL_LREAD,
    HOST_CALL_LWRITE,
    HOST_CALL_LLSEEK,
    HOST_CALL_LCLOSE,
    HOST_CALL_FLUSH_FILE_BUFFERS,
    HOST_CALL_MOVE_FILE,    // MoveFileA and MoveFileExA
    HOST_CALL_OPEN_FILE,    // OpenFile
    HOST_CALL_CREATE_FILE,  // CreateFileA
    HOST_CALL_REGISTER_WINDOW_MESSAGE,
    HOST_CALL_POST_MESSAGE,
    HOST_CALL_COUNT
} HostCall;

// Arms a fault: the nth call (1 = the next one) of `call` from now fails; with persist set,
// every call from that one on fails until the faults are reset.
void hostFailCall(HostCall call, int nth, int persist);
// Disarms every fault and sets every call count to zero.
void hostResetFaults(void);
// Calls of `call` since the last reset, failed ones included. Calls are counted from the
// first reset or armed fault on; before either, nothing is counted.
int hostCallCount(HostCall call);

#ifdef __cplusplus
}
#endif
