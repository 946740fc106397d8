/*
 * Holds the usage texts as constants and picks one by command name. The texts live as long as the
 * program, so a caller may keep the pointer and must not free it. A new command needs its own
 * text, a branch in helpText and a line in the tool's command list, since nothing here derives one
 * from another.
 */
#include "commands.h"

namespace ccsd {

namespace {

// The compiler joins the adjacent literals into one string, so every line carries its own line
// break. The exit statuses listed here are what scripts rely on, so they must stay in step with
// the values the commands return.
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
    "Options: -h, --help; -V, --version. 'ccsd COMMAND --help' tells more.\n"
    "A FILE of - is standard input (or output); -- ends the options.\n"
    "Exit status: 0 done, 1 the library failed, 2 bad usage.\n";

// The ranges and defaults are plain words here, not taken from constants, so a changed limit has
// to be changed here too. The order of --primaries is x before y for red, green, then blue:
// 0.64,0.33,0.30,0.60,0.15,0.06 gives red x 0.64 and y 0.33.
constexpr char kSetHelp[] =
    "Usage: ccsd set SOURCE [OPTIONS]\n"
    "Builds an RGB descriptor (exponent form) and makes it the current one.\n"
    "\n"
    "SOURCE is one of:\n"
    "  --preset NAME              srgb, adobe-rgb, display-p3, rec2020, rec709, prophoto\n"
    "  --primaries XR,YR,XG,YG,XB,YB   chromaticities of the primaries\n"
    "  --from FILE                the descriptor of a store file or a body text\n"
    "  --from-icc FILE            the primaries, white and curves of an RGB matrix/TRC\n"
    "                             ICC profile (builds with Little CMS only)\n"
    "A FILE of - is standard input.\n"
    "\n"
    "With --preset or --primaries:\n"
    "  --white XW,YW              chromaticity of the white (default D65 with --primaries)\n"
    "  --gamma G | GR,GG,GB       exponents of the channels, 0.01 to 100\n"
    "  --sampled N                store the transfer curve as three tables of N samples\n"
    "                             (2 to 2048; the preset's exact curve, else the exponents)\n"
    "Always:\n"
    "  --creator TEXT             default: ccsd (with --from: the file's)\n"
    "  --description TEXT         default: the preset's name, the file's or the\n"
    "                             profile's, else empty\n";

// The order of the matrix numbers is spelled out because both forms hold the same nine: the second
// number of matrixLMN is the Y of red, while that of matrixLMNRows is the X of green.
constexpr char kShowHelp[] =
    "Usage: ccsd show [--json]\n"
    "Prints the current descriptor: header texts, kind, space, points, matrices, exponents\n"
    "or table sizes, and for RGB descriptors the primaries and gammas.\n"
    "  --json    one JSON object on one line. Texts are UTF-8 (bytes that are not are\n"
    "            U+FFFD); numbers have the store's decimals. matrixLMN holds X, Y, Z\n"
    "            of red, then of green, then of blue; matrixLMNRows the same by rows.\n";

// The round brackets mark a choice of which one must be given, the square ones what may be left
// out. Only --icc takes a file name; the other two forms go to standard output.
constexpr char kExportHelp[] =
    "Usage: ccsd export (--text | --dictionary | --icc FILE) [--from FILE]\n"
    "  --text          the descriptor's body text, as the store writes it\n"
    "  --dictionary    the PostScript CIE-based color space dictionary\n"
    "  --icc FILE      write an ICC v4 matrix/TRC display profile of an RGB descriptor\n"
    "                  (colorants adapted to D50 by Bradford, recorded in the profile;\n"
    "                  builds with Little CMS only); - writes it to standard output\n"
    "  --from FILE     a store file or body text instead of the current descriptor\n"
    "                  (- is standard input)\n";

// --output stands outside the brackets because it has no default, while leaving out --from means
// the current descriptor.
constexpr char kPlotHelp[] =
    "Usage: ccsd plot --output FILE.svg [--from FILE]\n"
    "Draws the CIE 1931 xy chromaticity diagram with the spectral locus, the descriptor's\n"
    "primaries and white, and beside it the three transfer curves, as an SVG picture.\n"
    "  --output FILE   the picture's file (the only file written; - is standard output)\n"
    "  --from FILE     a store file or body text instead of the current descriptor\n"
    "                  (- is standard input)\n";

// --timeout means two things: alone it just ends the watching, but with --count 3 and only two
// changes by then the exit status is 1.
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

// Names are matched whole and by case, so "Set" finds nothing. The empty name, not null, asks for
// the tool's own text.
const char *helpText(const std::string &command) {
    if (command.empty()) return kToolHelp;
    if (command == "set") return kSetHelp;
    if (command == "show") return kShowHelp;
    if (command == "export") return kExportHelp;
    if (command == "watch") return kWatchHelp;
    if (command == "plot") return kPlotHelp;
    // Null tells an unknown command from a known one, so a caller must test the result before
    // printing it.
    return nullptr;
}

}  // namespace ccsd
