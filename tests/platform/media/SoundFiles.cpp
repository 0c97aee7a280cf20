#include "tests/platform/media/SoundFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <stdexcept>

void WriteWav(const std::string& path, int subtype, int channels, int rate, sf_count_t frames,
              const std::vector<double>& hz, double amplitude) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<double> samples(static_cast<std::size_t>(frames) * channels);
  for (sf_count_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double f = hz.empty() ? 0.0 : hz[std::min<std::size_t>(c, hz.size() - 1)];
      samples[i * channels + c] =
          amplitude * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / rate);
    }
  }
  sf_writef_double(file, samples.data(), frames);
  sf_close(file);
}

namespace {

std::string U32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(std::uint16_t v) { return {char(v), char(v >> 8)}; }

}  // namespace

std::string WavBytes(std::uint16_t formatTag, unsigned rate, unsigned frames,
                     std::uint32_t claimedDataBytes) {
  const unsigned bits = 16, channels = 1, block = channels * bits / 8;
  const std::string data(frames * block, '\0');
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
