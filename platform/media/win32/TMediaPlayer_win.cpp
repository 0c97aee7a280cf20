// TMediaPlayer on Windows: the media control layer, one device per open
// file, loaded with the first sound (win32/Calls_win.h). The device is picked by the file name's
// extension (no device type is given), the way the system's own player does it. A wave file's
// length is held to what the file really holds.

// The media layer's header needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/media/SoundDevice.h"
#include "platform/media/TMediaPlayer.h"
#include "platform/media/win32/Calls_win.h"
#include "platform/win32/Text_win.h"

namespace media {
namespace {

MCIERROR Send(MCIDEVICEID device, UINT message, DWORD_PTR flags, void* parameters) {
  return CurrentMciSendCommand()(device, message, flags, reinterpret_cast<DWORD_PTR>(parameters));
}

std::string ErrorText(MCIERROR error) {
  wchar_t text[MAXERRORLENGTH] = {};
  MciGetErrorString errorString = nullptr;
  try {
    errorString = SystemMci().errorString;
  } catch (const EMCIDeviceError&) {
    // A layer of a test's own failed, and the system's is not there to say why.
  }
  if (errorString == nullptr || !errorString(error, text, MAXERRORLENGTH) || text[0] == L'\0')
    return "Unknown error code";
  return wintext::Utf8(text);
}

MediaErrorKind KindOf(MCIERROR error) {
  switch (error) {
    case MCIERR_FILE_NOT_FOUND:
    case MCIERR_FILE_READ:
    case MCIERR_FILENAME_REQUIRED:
      return MediaErrorKind::kUnreadable;
    case MCIERR_INVALID_FILE:
      return MediaErrorKind::kNotASound;
    case MCIERR_UNSUPPORTED_FUNCTION:
    case MCIERR_WAVE_OUTPUTSUNSUITABLE:
      return MediaErrorKind::kUnsupported;
    // No device takes the file's kind: the name's extension has none, or its
    // driver is not there.
    case MCIERR_EXTENSION_NOT_FOUND:
    case MCIERR_CANNOT_LOAD_DRIVER:
    case MCIERR_DEVICE_NOT_INSTALLED:
      return MediaErrorKind::kNoDecoder;
    default:
      return MediaErrorKind::kOther;
  }
}

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::wstring& name)
      : handle_(::CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ReadOnlyFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  std::optional<std::uint64_t> Size() const {
    LARGE_INTEGER size;
    if (handle_ == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle_, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }
  // Exactly `count` bytes from `offset`, or false.
  bool ReadAt(std::uint64_t offset, void* bytes, DWORD count) const {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return ::ReadFile(handle_, bytes, count, &read, &at) && read == count;
  }

 private:
  HANDLE handle_;
};

std::uint32_t Le32(const unsigned char* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The wave device reports the length that the data chunk's header claims,
// however much of it the file holds: a file cut short, or one whose writer
// never went back to fill in the sizes, would hold the window for hours.
// Returns the milliseconds the data that is there lasts at the format's byte
// rate, when the header claims more than that; nothing when the file is no
// wave file, claims no more than it holds, or cannot be read.
std::optional<unsigned> MsOfWaveDataHeld(const std::wstring& name) {
  const ReadOnlyFile file(name);
  const std::optional<std::uint64_t> size = file.Size();
  unsigned char riff[12];
  if (!size || !file.ReadAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return std::nullopt;
  std::uint32_t bytesPerSecond = 0;
  for (std::uint64_t chunk = sizeof riff; chunk + 8 <= *size;) {
    unsigned char header[8];
    if (!file.ReadAt(chunk, header, sizeof header)) return std::nullopt;
    const std::uint64_t body = chunk + sizeof header;
    const std::uint32_t claimed = Le32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned char format[16];
      if (claimed < sizeof format || !file.ReadAt(body, format, sizeof format)) return std::nullopt;
      bytesPerSecond = Le32(format + 8);
    } else if (std::memcmp(header, "data", 4) == 0) {
      const std::uint64_t held = *size - body;
      if (bytesPerSecond == 0 || claimed <= held) return std::nullopt;
      return static_cast<unsigned>(std::min<std::uint64_t>(held * 1000 / bytesPerSecond, UINT_MAX));
    }
    chunk = body + claimed + (claimed & 1);  // chunks start on even offsets
  }
  return std::nullopt;
}

}  // namespace

struct TMediaPlayer::Impl {
  unsigned device = 0;  // the media control layer's device for the file; 0 when closed
  // What the wave data in the file lasts, when its header claims more.
  std::optional<unsigned> heldMs;
};

TMediaPlayer::TMediaPlayer() : impl_(std::make_unique<Impl>()) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  Close();
  const std::wstring name = wintext::Wide(FileName);
  MCI_OPEN_PARMSW open = {};
  open.lpstrElementName = name.c_str();
  if (const MCIERROR error = Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, &open))
    throw EMCIDeviceError(KindOf(error), ErrorText(error));
  impl_->device = open.wDeviceID;
  // Wave audio counts in milliseconds by default; other devices may not.
  MCI_SET_PARMS format = {};
  format.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  Send(impl_->device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &format);
  impl_->heldMs = MsOfWaveDataHeld(name);
}

std::optional<unsigned> TMediaPlayer::Length() const {
  if (impl_->device == 0) return std::nullopt;
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_LENGTH;
  if (Send(impl_->device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) != 0)
    return std::nullopt;
  const auto reported = static_cast<unsigned>(status.dwReturn);
  return impl_->heldMs ? std::min(reported, *impl_->heldMs) : reported;
}

void TMediaPlayer::Play() {
  if (impl_->device == 0) return;
  // Without MCI_WAIT the call returns at once and the sound plays on.
  MCI_PLAY_PARMS play = {};
  play.dwFrom = 0;
  Send(impl_->device, MCI_PLAY, MCI_FROM, &play);
}

void TMediaPlayer::Close() {
  if (impl_->device == 0) return;
  const MCIDEVICEID device = impl_->device;
  impl_->device = 0;
  Send(device, MCI_CLOSE, MCI_WAIT, nullptr);
}

// Each sound opens the device itself: nothing runs between sounds.
void RestSoundDevice() {}
void ReadySoundDevice() {}

}  // namespace media
