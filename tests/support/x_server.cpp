#include "support/x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace huereg_test {

namespace {

constexpr char kXvfb[] = "Xvfb";
constexpr int kStartMilliseconds = 20000;

// Whether a client can connect to `name`.
bool answers(const std::string &name) {
    Display *display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

// Reads the display number that Xvfb writes to -displayfd once it takes connections.
int readNumber(int fd, int milliseconds) {
    std::string text;
    pollfd ready{fd, POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&ready, 1, milliseconds) > 0) {
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text.find('\n') == std::string::npos ? -1 : std::stoi(text);
}

}  // namespace

XServer::XServer(int number) {
    int numberPipe[2] = {-1, -1};
    if (number < 0 && pipe2(numberPipe, O_CLOEXEC) != 0) {
        error_ = "no pipe for the display number";
        return;
    }
    std::vector<std::string> words{kXvfb};
    if (number < 0) {
        words.insert(words.end(), {"-displayfd", "3"});
    } else {
        words.push_back(":" + std::to_string(number));
    }
    words.insert(words.end(), {"-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24", "-screen", "1",
                               "320x240x24"});
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server ends with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0), dup2(quiet, 1), dup2(quiet, 2);
        if (numberPipe[1] >= 0) dup2(numberPipe[1], 3);
        execvp(kXvfb, argv.data());
        _exit(127);
    }
    if (numberPipe[1] >= 0) close(numberPipe[1]);
    if (pid_ < 0) {
        error_ = "cannot fork";
        if (numberPipe[0] >= 0) close(numberPipe[0]);
        return;
    }
    if (number < 0) {
        number_ = readNumber(numberPipe[0], kStartMilliseconds);
        close(numberPipe[0]);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
        while (!answers(":" + std::to_string(number)) && std::chrono::steady_clock::now() < deadline &&
               waitpid(pid_, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (answers(":" + std::to_string(number))) number_ = number;
    }
    if (number_ < 0) {
        error_ = "Xvfb did not start (is the xvfb package installed?)";
        stop();
    }
}

XServer::~XServer() { stop(); }

void XServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

}  // namespace huereg_test
