#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/SoundBytes.h"
#include "tests/support/TempDir.h"

// A WAV file of `frames` frames holding a sine per channel (the last frequency
// repeats for further channels; none means silence). subtype is one of
// libsndfile's SF_FORMAT_PCM_U8, _PCM_16, _PCM_24, _PCM_32, _FLOAT, _DOUBLE.
void WriteWav(const std::string& path, int subtype, int channels, int rate, sf_count_t frames,
              const std::vector<double>& hz = {}, double amplitude = 0.5);
