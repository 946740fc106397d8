#include "store/change_message.h"

#include "huereg.h"

extern "C" {

uint32_t changeMessageNumber = 0;

int32_t registerChangeMessage(HINSTANCE, DWORD, LPVOID) {
    if (changeMessageNumber == 0) changeMessageNumber = RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME);
    return 1;
}

int32_t isChangeMessage(uint32_t message) { return message == changeMessageNumber ? 1 : 0; }

}  // extern "C"
