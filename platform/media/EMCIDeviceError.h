#pragma once

#include <stdexcept>
#include <string>

namespace media {

// Why a sound could not be opened, for callers that tell failures apart: the
// message is the system's own text and differs from system to system.
enum class MediaErrorKind {
  kUnreadable,   // missing, not a plain file the system will read, or a read that failed
  kNotASound,    // no sound file the decoder knows, or one too damaged to decode
  kUnsupported,  // a sound file, but of an encoding or layout nothing here plays
  kNoDecoder,    // the decoder, or the device for the file's kind, is not installed
  kOther,
};

// Failures of the media player to open a sound, carrying the system's (or the
// decoder's) own text.
class EMCIDeviceError : public std::runtime_error {
 public:
  EMCIDeviceError(MediaErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  MediaErrorKind Kind() const { return kind_; }

 private:
  MediaErrorKind kind_;
};

}  // namespace media
