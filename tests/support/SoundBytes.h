#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Sound files' bytes made by hand, with no sound library, for the tests of
// every system.

// A mono 16-bit RIFF/WAVE file of silence, so that its header can lie: about
// the format (formatTag 1 is PCM) and about how many bytes of data follow.
std::string WavBytes(std::uint16_t formatTag, unsigned rate, unsigned frames,
                     std::uint32_t claimedDataBytes);

// Bytes no decoder makes sense of, the same for the same seed on every run.
std::string RandomBytes(std::size_t n, std::uint32_t seed);
