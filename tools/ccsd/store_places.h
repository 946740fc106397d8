// The store's places as the library finds them, named for messages.
#pragma once

#include <string>

#include "platform/win32api.h"

namespace ccsd {

// The store folder as the library finds it, by GetWindowsDirectoryA (the host layer's own on
// the host, the system's on Windows); empty when none can be had, with that call's last error
// in *lastError when it is given.
std::string storeFolder(DWORD *lastError = nullptr);

// `path` as the system writes it: on the host a backslash is a separator too.
std::string shownPath(std::string path);

// The path of the store file `name` as the library builds it, shown; empty when it cannot be
// built.
std::string storeFile(const char *name);

#ifndef _WIN32
// The component of the store folder's path that keeps updates out; empty when none does.
std::string untrustedComponent(const std::string &folder);
#endif

// What names the store folder ("WINDIR=store"), as the host layer tells it; empty where
// nothing does, and on Windows.
std::string storeFolderSetting();

}  // namespace ccsd
