// Hearing the store's changes on a host without windows: CCSDWatchOpen, CCSDWatchRead and
// CCSDWatchClose (declared in huereg.h), an inotify descriptor on the store folder.
#pragma once

#include "huereg.h"
