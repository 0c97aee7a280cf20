/*
 * Builds sound-file bytes by hand: a WAVE header followed by zeroed samples, or seeded random
 * bytes.
 */
#include "tests/support/SoundBytes.h"

#include <random>

namespace {

std::string U32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(std::uint16_t v) { return {char(v), char(v >> 8)}; }

}  // namespace

std::string WavBytes(std::uint16_t formatTag, unsigned rate, unsigned frames,
                     std::uint32_t claimedDataBytes) {
  const unsigned bits = 16, channels = 1, block = channels * bits / 8;
  const std::string data(frames * block, '\0');
  // 36 counts the header bytes after the RIFF size field up to the data: 4 + 8 + 16 + 8. The data
  // holds frames*2 zero bytes whatever claimedDataBytes says.
  return "RIFF" + U32(36 + claimedDataBytes) + "WAVEfmt " + U32(16) + U16(formatTag) +
         U16(channels) + U32(rate) + U32(rate * block) + U16(block) + U16(bits) + "data" +
         U32(claimedDataBytes) + data;
}

std::string RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(gen());
  return bytes;
}
