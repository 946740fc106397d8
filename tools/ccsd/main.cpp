// ccsd: the machine's current color space descriptor from the command line.
#include <cstdio>
#include <span>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "arguments.h"
#include "export_command.h"
#include "huereg.h"
#include "output_file.h"
#include "plot_command.h"
#include "publish_command.h"
#ifdef _WIN32
#include "relay_command.h"
#endif
#include "set_command.h"
#include "show_command.h"
#include "status.h"
#include "text/store_format.h"
#include "watch_command.h"

namespace {

using ccsd::Arguments;

constexpr char kToolVersion[] = "0.1.0";

// One row drives the whole handling of a command: the name is matched and listed, the options
// serve both the search for --help and the parsing, and run gets only options that parsed.
struct Command {
    const char *name;
    const char *summary;  // its entry in the tool's help; '\n' continues it
    std::span<const ccsd::KnownOption>
        options;  // what it takes, which also tells a --help from a value
    std::string (*help)();
    int (*run)(const ccsd::ParsedOptions &options);
};

// The order here is the order in the tool's help. Lookup and help both walk this table, so a new
// row needs no change in either.
constexpr Command kCommands[] = {
    {"set", "build a descriptor and make it the current one", ccsd::kSetOptions, ccsd::setHelp,
     ccsd::runSet},
    {"show", "print the current descriptor", ccsd::kShowOptions, ccsd::showHelp, ccsd::runShow},
    {"export",
     "print a descriptor as body text or as a PostScript color space, or\nwrite it as an ICC "
     "profile",
     ccsd::kExportOptions, ccsd::exportHelp, ccsd::runExport},
    {"plot", "draw a descriptor's primaries, white and curves as an SVG picture",
     ccsd::kPlotOptions, ccsd::plotHelp, ccsd::runPlot},
    {"watch", "wait for changes of the current descriptor and print each one", ccsd::kWatchOptions,
     ccsd::watchHelp, ccsd::runWatch},
    {"publish", "set the current descriptor as an X server's display profile",
     ccsd::kPublishOptions, ccsd::publishHelp, ccsd::runPublish},
#ifdef _WIN32
    {"relay",
     "post the change message when the store file is replaced and none\nfollows (a native "
     "update inside a Wine prefix)",
     ccsd::kRelayOptions, ccsd::relayHelp, ccsd::runRelay},
#endif
};

// The match is exact, with no abbreviations. The result points into the static table, so it stays
// valid for the whole run; null means no such command.
const Command *findCommand(const std::string &name) {
    for (const Command &command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

std::string toolHelp() {
    constexpr char kColumn[] = "           ";  // where the summaries stand
    std::string help =
        "Usage: ccsd COMMAND [OPTIONS]\n"
        "Keeps the machine's current color space descriptor.\n"
        "\n"
        "Commands:\n";
    for (const Command &command : kCommands) {
        std::string entry = std::string("  ") + command.name;
        // sizeof counts the terminating zero, hence the - 1. Shorter entries are padded, as "
        // set" with its 5 characters is, but resize would also cut a name that reaches past the
        // column, so a longer name needs a wider kColumn.
        entry.resize(sizeof kColumn - 1, ' ');
        entry += command.summary;
        // Each continuation line is indented to the summaries' column. The search resumes just
        // after the line break found, and the inserted blanks hold no line break, so each one is
        // handled once.
        for (size_t at = entry.find('\n'); at != std::string::npos; at = entry.find('\n', at + 1))
            entry.insert(at + 1, kColumn);
        help += entry + "\n";
    }
    // The conditional text joins the literal before it, and the lone semicolon after #endif closes
    // the statement in both builds.
    return help +
           "\n"
           "Options: -h, --help; -V, --version. 'ccsd COMMAND --help' tells more.\n"
           "A FILE of - is standard input (or output); -- ends the options.\n"
           "Exit status: 0 done, 1 the library failed, 2 bad usage.\n"
#ifndef _WIN32
           "\n"
           "The store folder is $HUEREG_STORE_DIR, else $WINDIR, else $XDG_DATA_HOME/huereg\n"
           "or ~/.local/share/huereg. Native programs share a Wine prefix's store with\n"
           "  HUEREG_STORE_DIR=$WINEPREFIX/drive_c/windows\n"
#endif
        ;
}

int runCommand(int argc, char **argv) {
    // This check must come first: argv[1] and the range from argv + 2 need at least two entries.
    // With exactly two, the range is empty.
    if (argc < 2) return ccsd::usageError("no command given");
    const std::string name = argv[1];
    const Arguments arguments(argv + 2, argv + argc);
    if (name == "--help" || name == "-h" || name == "help") {
        ccsd::writeStandardOutput(toolHelp());
        return ccsd::kExitOk;
    }
    if (name == "--version" || name == "-V") {
        std::printf("ccsd %s (store format %s)\n", kToolVersion, huereg::kStoreVersion);
        return ccsd::kExitOk;
    }
    const Command *command = findCommand(name);
    if (command == nullptr) {
        // A lone "-" is not taken for an option and falls through to the unknown command message.
        if (name.size() > 1 && name[0] == '-')
            return ccsd::usageError("unknown option '" + name + "'");
#ifndef _WIN32
        if (name == "relay")
            return ccsd::usageError(
                "relay is a command of the Windows build: run "
                "'wine ccsd.exe relay' inside the Wine prefix");
#endif
        return ccsd::usageError("unknown command '" + name + "'");
    }
    // Help is looked for before parsing, so a command line that parsing would refuse can still
    // print it.
    if (ccsd::givesOptionWord(arguments, command->options, {"--help", "-h"})) {
        ccsd::writeStandardOutput(command->help());
        return ccsd::kExitOk;
    }
    std::string error;
    const auto options = ccsd::parseOptions(arguments, command->options, &error);
    // From here the command's name goes along with the usage error, unlike above, where no command
    // was known yet.
    if (!options) return ccsd::usageError(error, command->name);
    return command->run(*options);
}

}  // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    // Texts and profiles pass byte for byte, with the same line ends as on every other system.
    _setmode(_fileno(stdin), _O_BINARY);
    // In text mode the Windows runtime would write each 0x0A byte as 0x0D 0x0A, which would damage
    // a binary profile.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const int status = runCommand(argc, argv);
    // What was printed must have arrived: a full disk or a closed pipe is no success.
    std::string error;
    // The flush runs whatever the status, as it stands first in the condition. Its failure is
    // reported only after a success, so a command's own failure status is kept.
    if (!ccsd::flushStandardOutput(&error) && status == ccsd::kExitOk)
        return ccsd::libraryFailure(error, CSD_ERR_IO);
    return status;
}
