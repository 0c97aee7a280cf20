/*
 * Builds a WAV test file with libsndfile by filling a buffer of interleaved doubles, one sine per
 * channel, then writing all frames in one call.
 */
#include "tests/platform/media/SoundFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>

void WriteWav(const std::string& path, int subtype, int channels, int rate, sf_count_t frames,
              const std::vector<double>& hz, double amplitude) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // With no handle yet, sf_strerror(nullptr) gives the error of the failed open.
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<double> samples(static_cast<std::size_t>(frames) * channels);
  for (sf_count_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Channels past the list reuse its last frequency: with {440, 660}, channel 0 gets 440 and
      // channels 1 to 5 get 660.
      const double f = hz.empty() ? 0.0 : hz[std::min<std::size_t>(c, hz.size() - 1)];
      samples[i * channels + c] =
          amplitude * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / rate);
    }
  }
  sf_writef_double(file, samples.data(), frames);
  sf_close(file);
}
