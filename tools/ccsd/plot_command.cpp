/*
 * Checks the options, loads a descriptor, takes the primaries and curves from it and writes the
 * rendered picture; the first step that fails gives the exit status.
 */
#include "plot_command.h"

#include "huereg.h"
#include "loaded_descriptor.h"
#include "output_file.h"
#include "plot.h"
#include "status.h"

namespace ccsd {

std::string plotHelp() {
    return "Usage: ccsd plot --output FILE.svg [--from FILE]\n"
           "Draws the CIE 1931 xy chromaticity diagram with the spectral locus, the descriptor's\n"
           "primaries and white, and beside it the three transfer curves, as an SVG picture.\n"
           "  --output FILE   the picture's file (the only file written; - is standard output)\n"
           "  --from FILE     a store file or body text instead of the current descriptor\n"
           "                  (- is standard input)\n";
}

int runPlot(const ParsedOptions &options) {
    const char *output = optionValue(options, "output");
    if (output == nullptr)
        return usageError("give the picture's file with --output FILE.svg (- for standard output)",
                          "plot");

    // Null without --from, which stands for the current descriptor.
    const char *file = optionValue(options, "from");
    Descriptor descriptor;
    if (const auto failed = loadDescriptor(file, &descriptor)) return *failed;
    RgbDescriptor rgb;
    if (const auto failed = loadRgbDescriptor(descriptor, file, &rgb)) return *failed;
    std::string error;
    // The picture is rendered in full before the output is opened and emptied, so a descriptor
    // that fails to load leaves an existing file as it was.
    if (!writeOutputFile(output, renderPlotSvg(rgb, descriptor.description), &error))
        return libraryFailure(error, CSD_ERR_IO);
    return kExitOk;
}

}  // namespace ccsd
