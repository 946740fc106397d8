// A real X server for the tests: Xvfb on a display number of its own, with two screens, never
// left running (stopped by the destructor, and by the kernel when the test program dies).
#pragma once

#include <string>
#include <sys/types.h>

namespace huereg_test {

class XServer {
public:
    // Starts Xvfb on a free display number chosen by the server itself, or on `number`; not
    // running when another server holds that one.
    explicit XServer(int number = -1);
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Whether it runs and takes connections; why not in error() otherwise.
    bool running() const { return pid_ > 0 && number_ >= 0; }
    const std::string &error() const { return error_; }
    int number() const { return number_; }
    // ":N", its display name.
    std::string name() const { return ":" + std::to_string(number_); }
    // Stops it and waits until it ended.
    void stop();

private:
    pid_t pid_ = -1;
    int number_ = -1;
    std::string error_;
};

}  // namespace huereg_test
