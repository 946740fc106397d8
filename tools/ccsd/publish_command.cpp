/*
 * Reads the command's options and hands the work to a single publish or to the loop that follows
 * changes. Which code runs is settled when the program is built: without X11 or Little CMS,
 * runPublish only checks the version option and then returns the status for the library that is
 * not there. With both, it ignores SIGPIPE for the whole process before any display is opened.
 */
#include "publish_command.h"

#include <optional>

#include "icc_version_option.h"
#include "status.h"
#if defined(HUEREG_HAVE_X11) && defined(HUEREG_HAVE_LCMS)
#include <csignal>

#include "display_profile.h"
#include "publish_follow.h"
#include "x11_display.h"
#endif

namespace ccsd {

std::string publishHelp() {
    return "Usage: ccsd publish [--display NAME] [--icc-version 2|4] [--follow]\n"
           "Sets the current descriptor as the display profile of an X server: the\n"
           "_ICC_PROFILE property of each screen's root window, _ICC_PROFILE_<n> there for\n"
           "its further monitors, and the _ICC_PROFILE property of each RandR output. One\n"
           "descriptor a machine: every monitor gets the same profile. Without a current\n"
           "descriptor these properties are removed. Gamma tables are never changed.\n"
           "Builds with libX11, libXrandr and Little CMS only.\n"
           "  --display NAME     the X display (default: $DISPLAY)\n"
           "  --icc-version V    the profile's version: 2 (the default) or 4\n"
           "  --follow           publish again after every change of the descriptor or of\n"
           "                     the server's outputs, and on the next server of the display\n"
           "                     when the server went away, until SIGTERM or SIGINT\n";
}

int runPublish(const ParsedOptions &options) {
    int versionNumber = 2;  // the version every reader takes
    // Checked in every build, so a bad version is refused before a missing library is told.
    if (const auto refused = readIccVersionOption(options, "publish", 2, &versionNumber))
        return *refused;
#if !defined(HUEREG_HAVE_X11)
    return x11Unsupported();
#elif !defined(HUEREG_HAVE_LCMS)
    return iccUnsupported();
#else
    // Anything but 2 becomes V4, so the option reader must let through only 2 and 4.
    const IccVersion version = versionNumber == 2 ? IccVersion::V2 : IccVersion::V4;
    const char *name = optionValue(options, "display");
    // A server that goes away while a request is written is told by the write's error, and
    // so is a closed standard output, rather than by a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Branches off before a display is opened here, because followChanges forks a process that
    // opens its own.
    if (hasOption(options, "follow")) return followChanges(name, version);
    std::string error;
    const auto display = X11Display::open(name, kExitLibraryFailure, &error);
    if (display == nullptr) return x11Failure(error);
    return publishCurrentProfile(*display, version);
#endif
}

}  // namespace ccsd
