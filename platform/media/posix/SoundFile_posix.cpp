#include "platform/media/posix/SoundFile_posix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/EMCIDeviceError.h"
#include "platform/media/posix/Conversion_posix.h"
#include "platform/media/posix/SndfileLib_posix.h"

namespace media {

namespace {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { LoadSndfile().Close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Ten minutes at 48 kHz: longer claims are read piece by piece, so a header
// that lies about its length cannot make us allocate for it up front.
constexpr sf_count_t kMaxDirectFrames = 10 * 60 * 48000;

std::optional<unsigned> LengthMs(const SF_INFO& info) {
  // libsndfile reports SF_COUNT_MAX frames for a stream whose end it cannot see.
  if (info.samplerate <= 0 || info.frames < 0 || info.frames == SF_COUNT_MAX) return std::nullopt;
  // Whole seconds first, so that frames * 1000 cannot overflow on a huge header.
  const std::int64_t seconds = info.frames / info.samplerate;
  const std::int64_t rest = info.frames % info.samplerate;
  if (seconds > std::numeric_limits<unsigned>::max() / 1000) return std::nullopt;
  const std::int64_t ms = seconds * 1000 + rest * 1000 / info.samplerate;
  if (ms > std::numeric_limits<unsigned>::max()) return std::nullopt;
  return static_cast<unsigned>(ms);
}

MediaErrorKind KindOf(int sndfileError) {
  switch (sndfileError) {
    case SF_ERR_SYSTEM:
      return MediaErrorKind::kUnreadable;
    case SF_ERR_UNSUPPORTED_ENCODING:
      return MediaErrorKind::kUnsupported;
    default:
      // The public codes and the decoder's own finer ones ("No 'data' chunk
      // marker") alike: what it found is not a sound it can read.
      return MediaErrorKind::kNotASound;
  }
}

// A WAV as the spoken numbers come (16-bit mono at 22050 Hz), `frames` of
// silence long.
std::string SilentWav(std::uint32_t frames) {
  constexpr std::uint32_t kRate = 22050;
  const std::uint32_t data = frames * 2;
  std::string wav;
  auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>(value >> (8 * i)));
  };
  wav += "RIFF";
  put(36 + data, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // channels
  put(kRate, 4);
  put(kRate * 2, 4);  // bytes a second
  put(2, 2);          // bytes a frame
  put(16, 2);         // bits a sample
  wav += "data";
  put(data, 4);
  wav.append(data, '\0');
  return wav;
}

}  // namespace

bool PrepareDecoder() {
  const SndfileLib& lib = LoadSndfile();
  if (!lib.Loaded()) return false;
  constexpr sf_count_t kFrames = 256;
  const std::string wav = SilentWav(kFrames);
  // Read from a descriptor, as a file is: the program keeps no files.
  const int fd = memfd_create("wireprobe-decoder", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool decoded = false;
  if (write(fd, wav.data(), wav.size()) == static_cast<ssize_t>(wav.size()) &&
      lseek(fd, 0, SEEK_SET) == 0) {
    SF_INFO info{};
    SndfilePtr file(lib.OpenFd(fd, SFM_READ, &info, SF_FALSE));
    std::vector<float> frames(kFrames);
    decoded = file && lib.ReadFloatFrames(file.get(), frames.data(), kFrames) == kFrames;
  }
  close(fd);
  return decoded;
}

DecodedSound DecodeSoundFile(const std::string& path) {
  // Loaded by the audio device's thread, which began at the player's
  // creation; by the first sound it is long done.
  const SndfileLib& lib = LoadSndfile();
  if (!lib.Loaded()) throw EMCIDeviceError(MediaErrorKind::kNoDecoder, lib.error);
  SF_INFO info{};
  SndfilePtr file(lib.Open(path.c_str(), SFM_READ, &info));
  if (!file) {
    std::string text = lib.StrError(nullptr);
    throw EMCIDeviceError(KindOf(lib.Error(nullptr)), text.empty() ? "Unknown error code" : text);
  }

  DecodedSound sound;
  sound.lengthMs = LengthMs(info);

  // A read that ends early (a damaged stream) is not an error: what was
  // decoded still plays, and the wait goes by the length above.
  // Read straight into place when the header's frame count is believable:
  // the announcement's open is on the way from the number shown to the sound.
  std::vector<float> frames;
  const auto channels = static_cast<std::size_t>(info.channels);
  if (info.frames > 0 && info.frames <= kMaxDirectFrames) {
    frames.resize(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = lib.ReadFloatFrames(file.get(), frames.data(), info.frames);
    frames.resize(static_cast<std::size_t>(got > 0 ? got : 0) * channels);
  } else {
    const sf_count_t chunk = 1 << 16;
    std::vector<float> buffer(static_cast<std::size_t>(chunk) * channels);
    for (;;) {
      const sf_count_t got = lib.ReadFloatFrames(file.get(), buffer.data(), chunk);
      if (got <= 0) break;
      frames.insert(frames.end(), buffer.begin(), buffer.begin() + got * info.channels);
    }
  }
  file.reset();

  CheckDeviceFormat(info.channels, info.samplerate);
  sound.channels = info.channels;
  sound.rate = info.samplerate;
  sound.frames = std::make_shared<const std::vector<float>>(std::move(frames));
  return sound;
}

}  // namespace media
