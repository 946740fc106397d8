#include "commands.h"

namespace ccsd {

namespace {

constexpr char kToolHelp[] =
    "Usage: ccsd COMMAND [OPTIONS]\n"
    "Keeps the machine's current color space descriptor.\n"
    "\n"
    "Commands:\n"
    "  set      build a descriptor and make it the current one\n"
    "  show     print the current descriptor\n"
    "  export   print a descriptor as body text or as a PostScript color space, or\n"
    "           write it as an ICC profile\n"
    "  plot     draw a descriptor's primaries, white and curves as an SVG picture\n"
    "  watch    wait for changes of the current descriptor and print each one\n"
    "\n"
    "Options: --help, --version. 'ccsd COMMAND --help' tells more.\n"
    "Exit status: 0 done, 1 the library failed, 2 bad usage.\n";

constexpr char kSetHelp[] =
    "Usage: ccsd set [OPTIONS]\n"
    "Builds an RGB descriptor (exponent form) and makes it the current one.\n"
    "\n"
    "  --preset NAME              srgb, adobe-rgb, display-p3, rec2020, rec709, prophoto\n"
    "  --primaries XR,YR,XG,YG,XB,YB   chromaticities of the primaries\n"
    "  --white XW,YW              chromaticity of the white (default D65 with --primaries)\n"
    "  --gamma G | GR,GG,GB       exponents of the channels\n"
    "  --sampled N                store the transfer curve as three tables of N samples\n"
    "                             (2 to 2048; the preset's exact curve, else the exponents)\n"
    "  --creator TEXT             default: ccsd\n"
    "  --description TEXT         default: the preset's name, else empty\n"
    "  --from FILE                store the descriptor of a store file or a body text\n"
    "  --from-icc FILE            store the primaries, white and curves of an RGB\n"
    "                             matrix/TRC ICC profile (builds with Little CMS only)\n"
    "With none of them the library's own defaults are stored.\n";

constexpr char kShowHelp[] =
    "Usage: ccsd show [--json]\n"
    "Prints the current descriptor: header texts, kind, space, points, matrices, exponents\n"
    "or table sizes, and for RGB descriptors the primaries and gammas.\n"
    "  --json    one JSON object\n";

constexpr char kExportHelp[] =
    "Usage: ccsd export (--text | --dictionary | --icc FILE) [--from FILE]\n"
    "  --text          the descriptor's body text, as the store writes it\n"
    "  --dictionary    the PostScript CIE-based color space dictionary\n"
    "  --icc FILE      write an ICC v4 matrix/TRC display profile of an RGB descriptor\n"
    "                  (colorants adapted to D50 by Bradford, recorded in the profile;\n"
    "                  builds with Little CMS only)\n"
    "  --from FILE     a store file or body text instead of the current descriptor\n";

constexpr char kPlotHelp[] =
    "Usage: ccsd plot --output FILE.svg [--from FILE]\n"
    "Draws the CIE 1931 xy chromaticity diagram with the spectral locus, the descriptor's\n"
    "primaries and white, and beside it the three transfer curves, as an SVG picture.\n"
    "  --output FILE   the picture's file (the only file written)\n"
    "  --from FILE     a store file or body text instead of the current descriptor\n";

constexpr char kWatchHelp[] =
    "Usage: ccsd watch [--json] [--count N] [--timeout SECONDS] [--exec CMD]\n"
    "Waits for changes of the current descriptor and prints each new one as 'show' does.\n"
    "Changes that come close together are printed once, as the latest descriptor.\n"
    "  --json               one JSON object a line\n"
    "  --count N            stop after N changes\n"
    "  --timeout SECONDS    stop after that long; with --count, fewer changes than N by\n"
    "                       then is a failure (exit status 1)\n"
    "  --exec CMD           after each change, run CMD with /bin/sh -c (cmd /c on\n"
    "                       Windows) and wait for it; a failing CMD is reported and\n"
    "                       watching goes on\n";

}  // namespace

const char *helpText(const std::string &command) {
    if (command.empty()) return kToolHelp;
    if (command == "set") return kSetHelp;
    if (command == "show") return kShowHelp;
    if (command == "export") return kExportHelp;
    if (command == "watch") return kWatchHelp;
    if (command == "plot") return kPlotHelp;
    return nullptr;
}

}  // namespace ccsd
