/*
 * Reads a descriptor and turns a failure into a reported message and an exit status; an empty
 * optional means success. The two functions that read a record share one failure path, and the RGB
 * step works on a record that such a read has already filled.
 */
#include "loaded_descriptor.h"

#include "huereg.h"
#include "status.h"

namespace ccsd {

namespace {

// Reports a failed reading of `file`, or of the current descriptor when it is null.
int readFailure(const ReadOutcome &read, const char *file) {
    // A file error carries its own text, so it goes before the library call's codes.
    if (!read.fileError.empty()) return libraryFailure(read.fileError, read.code);
    if (file == nullptr)
        return callFailure(LibraryCall::ReadCurrent, read.code, read.lastError, {}, read.fault);
    return callFailure(LibraryCall::ReadFile, read.code, read.lastError, file, read.fault);
}

}  // namespace

std::optional<int> loadDescriptor(const char *file, Descriptor *descriptor) {
    const ReadOutcome read =
        file != nullptr ? readDescriptorFile(file, descriptor) : readCurrentDescriptor(descriptor);
    if (read.code != CSD_OK) return readFailure(read, file);
    return std::nullopt;
}

std::optional<int> loadCurrentDescriptorIfAny(Descriptor *descriptor, bool *missing) {
    const ReadOutcome read = readCurrentDescriptor(descriptor);
    *missing =
        read.code != CSD_OK && read.fileError.empty() && read.lastError == ERROR_FILE_NOT_FOUND;
    if (read.code != CSD_OK && !*missing) return readFailure(read, nullptr);
    return std::nullopt;
}

std::optional<int> loadRgbDescriptor(const Descriptor &descriptor, const char *file,
                                     RgbDescriptor *rgb) {
    // *rgb is assigned only after a successful read, so a failure leaves the caller's value as it
    // was.
    int32_t code = CSD_OK;
    auto read = readRgbDescriptor(descriptor.record, &code);
    if (!read) {
        if (code == CSD_ERR_NOTRGB)
            return libraryFailure(
                descriptorSource(file) + " is not an RGB one (OneStage, or Cryptic with RGBExp)",
                code);
        return libraryFailure(
            "the primaries and curves of " + descriptorSource(file) + " cannot be read", code);
    }
    *rgb = *read;
    return std::nullopt;
}

}  // namespace ccsd
