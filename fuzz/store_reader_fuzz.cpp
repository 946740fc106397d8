// Any bytes as the current store file: CCSDGetInfo with every combination of places must
// give a result code and never read or write out of bounds, leak or leave a block locked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "huereg.h"
#include "store/store_reader.h"

namespace {

std::string storeDirectory;
std::string storeFile;

void removeStore() {
    unlink(storeFile.c_str());
    rmdir(storeDirectory.c_str());
}

// A Windows directory of the fuzzer's own, so that no real store is ever touched.
void prepareStore() {
    char dir[] = "/tmp/huereg-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) abort();
    setenv("WINDIR", dir, 1);
    unsetenv("HUEREG_STORE_DIR");  // which would come before WINDIR
    storeDirectory = dir;
    storeFile = storeDirectory + "/CColorSD";
    atexit(removeStore);
}

void read(bool wantRecord, bool wantTexts, bool wantKind, bool wantSpace) {
    HGLOBAL record = nullptr;
    char version[256], creator[256], description[256];
    int32_t kind = 0, space = 0;
    CCSDGetInfo(wantRecord ? &record : nullptr, wantTexts ? version : nullptr,
                wantTexts ? creator : nullptr, wantTexts ? description : nullptr,
                wantKind ? &kind : nullptr, wantSpace ? &space : nullptr);
    // A record place set to null before the call and freed afterwards never leaks.
    if (record != nullptr) {
        if (GlobalFlags(record) & GMEM_LOCKCOUNT) abort();
        GlobalFree(record);
    }
    if (hostGlobalLockedBlockCount() != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepareStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(storeFile.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
    std::fclose(file);

    const SIZE_T blocksBefore = hostGlobalBlockCount();
    read(true, true, true, true);
    read(false, true, true, true);
    read(false, false, true, false);
    read(false, false, false, false);
    if (hostGlobalBlockCount() != blocksBefore) abort();  // a leaked block
    return 0;
}
