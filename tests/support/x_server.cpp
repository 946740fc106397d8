#include "support/x_server.h"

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
    // Xvfb writes the number to -displayfd once it takes connections, also for a number asked
    // for, and ends without writing when another server holds that number: a client that
    // connects to the number would find that other server instead.
    int numberPipe[2] = {-1, -1};
    if (pipe2(numberPipe, O_CLOEXEC) != 0) {
        error_ = "no pipe for the display number";
        return;
    }
    std::vector<std::string> words{kXvfb, "-displayfd", "3"};
    if (number >= 0) words.push_back(":" + std::to_string(number));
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
        dup2(numberPipe[1], 3);
        execvp(kXvfb, argv.data());
        _exit(127);
    }
    close(numberPipe[1]);
    if (pid_ < 0) {
        error_ = "cannot fork";
        close(numberPipe[0]);
        return;
    }
    const int started = readNumber(numberPipe[0], kStartMilliseconds);
    close(numberPipe[0]);
    if (started >= 0 && (number < 0 || started == number)) number_ = started;
    if (number_ < 0) {
        error_ = number < 0 ? "Xvfb did not start (is the xvfb package installed?)"
                            : "Xvfb did not start on display :" + std::to_string(number) + " (is it taken?)";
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
