// ccsd: the machine's current color space descriptor from the command line.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"
#include "huereg.h"
#include "output_file.h"
#include "status.h"

namespace {

constexpr char kVersion[] = "ccsd 0.1.0 (store format 0.006)";

int runCommand(int argc, char **argv) {
    if (argc < 2) return ccsd::usageError("no command given");
    const std::string command = argv[1];
    const ccsd::Arguments arguments(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(ccsd::helpText(""), stdout);
        return ccsd::kExitOk;
    }
    if (command == "--version" || command == "-V") {
        std::puts(kVersion);
        return ccsd::kExitOk;
    }
    const char *help = ccsd::helpText(command);
    if (help == nullptr) {
        if (command.size() > 1 && command[0] == '-') return ccsd::usageError("unknown option '" + command + "'");
        return ccsd::usageError("unknown command '" + command + "'");
    }
    if (ccsd::givesOptionWord(arguments, ccsd::commandOptions(command), {"--help", "-h"})) {
        std::fputs(help, stdout);
        return ccsd::kExitOk;
    }
    if (command == "set") return ccsd::runSet(arguments);
    if (command == "show") return ccsd::runShow(arguments);
    if (command == "export") return ccsd::runExport(arguments);
    if (command == "plot") return ccsd::runPlot(arguments);
    return ccsd::runWatch(arguments);
}

}  // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    // Texts and profiles pass byte for byte, with the same line ends as on every other system.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const int status = runCommand(argc, argv);
    // What was printed must have arrived: a full disk or a closed pipe is no success.
    std::string error;
    if (!ccsd::flushStandardOutput(&error) && status == ccsd::kExitOk)
        return ccsd::libraryFailure(error, CSD_ERR_IO);
    return status;
}
