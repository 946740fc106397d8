/*
 * Makes a pthread key once and sets each enrolling thread's value under it, turning any failure
 * into kEnded.
 */
#include "thread_end.h"

void hostMakeThreadEndKey(ThreadEndKey &end, void (*cleanUp)(void *)) {
    end.made = pthread_key_create(&end.key, cleanUp) == 0;
}

ThreadCache hostEnrolForThreadEnd(ThreadEndKey &end, void (*makeKey)(), void *value) {
    // pthread_once returns only after makeKey has finished, so a thread that lost the race still
    // reads a settled `made`.
    if (pthread_once(&end.once, makeKey) != 0 || !end.made) return ThreadCache::kEnded;
    return pthread_setspecific(end.key, value) == 0 ? ThreadCache::kInUse : ThreadCache::kEnded;
}
