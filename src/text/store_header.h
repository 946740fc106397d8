// The three header lines of a store file: the signature with the format version, the
// creator and the description, each ended by a line feed.
#pragma once

#include <cstdint>

inline constexpr char kStoreSignature[] = "% Velmo-Current-Color-Space-Descriptor ";
inline constexpr char kStoreVersion[] = "0.006";
inline constexpr char kCreatorTag[] = "% creator: ";
inline constexpr char kDescriptionTag[] = "% description: ";

// Longest header text a reader copies into a caller's buffer (which holds it and a zero),
// and so the longest creator or description an update stores.
inline constexpr int32_t kHeaderTextMaxLength = 255;
