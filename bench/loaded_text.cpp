#include "loaded_text.h"

#include <cstring>

namespace huereg_bench {

namespace {

// The header lines and the names end well within this many bytes of the start.
constexpr size_t kNamesEnd = 1024;

}  // namespace

LoadedText::LoadedText(const std::string &file) : file_(file) {
    block_ = GlobalAlloc(GMEM_MOVEABLE, file_.size() + 1);
    auto *bytes = static_cast<char *>(GlobalLock(block_));
    std::memcpy(bytes, file_.data(), file_.size());
    bytes[file_.size()] = '\0';
    GlobalUnlock(block_);
}

LoadedText::~LoadedText() { GlobalFree(block_); }

void LoadedText::restoreNames() {
    auto *bytes = static_cast<char *>(GlobalLock(block_));
    const size_t count = file_.size() < kNamesEnd ? file_.size() : kNamesEnd;
    std::memcpy(bytes, file_.data(), count);
    GlobalUnlock(block_);
}

}  // namespace huereg_bench
