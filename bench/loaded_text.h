// A store file's text as loadStoreText gives it: a movable block of the file's bytes and a
// zero after them.
#pragma once

#include <string>

#include "huereg.h"

namespace huereg_bench {

class LoadedText {
public:
    explicit LoadedText(const std::string &file);
    ~LoadedText();
    LoadedText(const LoadedText &) = delete;
    LoadedText &operator=(const LoadedText &) = delete;

    HGLOBAL handle() const { return block_; }
    // The reader ends the body's names in place; this puts back the bytes before the numbers.
    void restoreNames();

private:
    std::string file_;
    HGLOBAL block_ = nullptr;
};

}  // namespace huereg_bench
