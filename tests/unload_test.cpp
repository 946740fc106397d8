// A program that loads libhuereg.so at run time, uses it from a thread, unloads it and only
// then lets the thread end: the thread's end must not run code that went with the library.
// A plain program, with the library's path as its argument.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <future>
#include <thread>

namespace {

int fail(const char *what) {
    fprintf(stderr, "unload_test: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return fail("usage: unload_test LIBRARY");
    setenv("WINDIR", "/nonexistent-huereg-store", 1);  // a reading fails, but keeps its state
    unsetenv("HUEREG_STORE_DIR");                       // which would come before WINDIR
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return fail(dlerror());
    using Alloc = void *(*)(unsigned, size_t);
    using Free = void *(*)(void *);
    using GetInfo = int32_t (*)(void **, char *, char *, char *, int32_t *, int32_t *);
    const auto alloc = reinterpret_cast<Alloc>(dlsym(library, "hueregGlobalAlloc"));
    const auto release = reinterpret_cast<Free>(dlsym(library, "hueregGlobalFree"));
    const auto getInfo = reinterpret_cast<GetInfo>(dlsym(library, "CCSDGetInfo"));
    if (alloc == nullptr || release == nullptr || getInfo == nullptr) return fail("an export is missing");

    std::promise<void> used, unloaded;
    std::thread user([&] {
        // Each of these keeps something for the thread until it ends.
        release(alloc(2, 16));
        getInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        used.set_value();
        unloaded.get_future().wait();
    });
    used.get_future().wait();
    if (dlclose(library) != 0) return fail(dlerror());
    unloaded.set_value();
    user.join();  // the thread's end: a crash here fails the test
    return 0;
}
