// Inside the host layer: what a thread keeps between calls (a store file held open, freed
// slots) and how it is given back when the thread ends.
//
// A call may come at any moment of a thread's life: from an exit handler, a static
// destructor, or a thread_local destructor that runs after the library's own would have.
// So that such a call never meets a destroyed object, per-thread state is trivially
// destructible and constant-initialised: it is never destroyed. What it holds is given back
// by the destructor of a pthread key, which runs after every thread_local destructor of the
// thread; it leaves the state ended, and calls from then on keep nothing for the thread. The
// process's first thread runs no key destructor when the program exits: what it holds goes
// with the process.
#pragma once

#include <pthread.h>

// Where a thread stands with one of its caches.
enum class ThreadCache : unsigned char {
    kUnused,  // nothing kept yet: the first use enrols the thread for the clean-up
    kInUse,   // the clean-up runs when the thread ends
    kEnded,   // the clean-up has run, or could not be enrolled: nothing is kept any more
};

// A pthread key made on first use, whose destructor is a cache's clean-up.
struct ThreadEndKey {
    pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_key_t key{};
    bool made = false;
};

// For the routine that `once` runs: makes the key with `cleanUp` as its destructor.
void hostMakeThreadEndKey(ThreadEndKey &end, void (*cleanUp)(void *));

// Enrols the calling thread, so that the key's destructor gets `value` (not null) when the
// thread ends: kInUse, or kEnded when the key or the thread's entry cannot be had (the cache
// is then not used). `makeKey` calls hostMakeThreadEndKey for this key.
ThreadCache hostEnrolForThreadEnd(ThreadEndKey &end, void (*makeKey)(), void *value);
