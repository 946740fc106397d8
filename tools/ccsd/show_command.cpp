/*
 * Prints the current descriptor on standard output, as aligned text or as JSON. Loading fills a
 * local Descriptor, and one of the two report functions turns that into the complete text before
 * anything is written.
 */
#include "show_command.h"

#include "loaded_descriptor.h"
#include "output_file.h"
#include "report.h"
#include "status.h"

namespace ccsd {

std::string showHelp() {
    return "Usage: ccsd show [--json]\n"
           "Prints the current descriptor: header texts, kind, space, points, matrices, exponents\n"
           "or table sizes, and for RGB descriptors the primaries, gammas and transfer (the\n"
           "standard whose curve or power the stored curves are, told from the curves).\n"
           "  --json    one JSON object on one line. Texts are UTF-8 (bytes that are not are\n"
           "            U+FFFD); numbers have the store's decimals. matrixLMN holds X, Y, Z\n"
           "            of red, then of green, then of blue; matrixLMNRows the same by rows.\n";
}

int runShow(const ParsedOptions &options) {
    Descriptor descriptor;
    // The null file selects the current store in place of a user's file. A failed load returns its
    // exit status here, with nothing on standard output.
    if (const auto failed = loadDescriptor(nullptr, &descriptor)) return *failed;
    writeStandardOutput(hasOption(options, "json") ? describeAsJson(descriptor)
                                                   : describeForPeople(descriptor));
    return kExitOk;
}

}  // namespace ccsd
