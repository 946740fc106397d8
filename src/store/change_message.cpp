#include "store/change_message.h"

#include "huereg.h"

extern "C" {

uint32_t changeMessageNumber = 0;

// The number is read and set atomically: an update on one thread may post while another
// thread's attach step registers. Two registrations at once get the same number.
int32_t registerChangeMessage(HINSTANCE, DWORD, LPVOID) {
    if (huereg::heldChangeMessage() == 0) {
        __atomic_store_n(&changeMessageNumber, RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME),
                         __ATOMIC_RELAXED);
    }
    return 1;
}

int32_t isChangeMessage(uint32_t message) {
    return message == huereg::heldChangeMessage() ? 1 : 0;
}

}  // extern "C"
