// TMediaPlayer on Windows: the media control layer, one device per open
// file. The device is picked by the file name's extension (no device type is
// given), the way the system's own player does it.

// The media layer's header needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include "platform/media/MciCalls.h"
#include "platform/media/TMediaPlayer.h"
#include "platform/win32/Text.h"

namespace {

MCIERROR Send(MCIDEVICEID device, UINT message, DWORD_PTR flags, void* parameters) {
  return media::CurrentMciSendCommand()(device, message, flags,
                                        reinterpret_cast<DWORD_PTR>(parameters));
}

std::string ErrorText(MCIERROR error) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (!::mciGetErrorStringW(error, text, MAXERRORLENGTH) || text[0] == L'\0')
    return "Unknown error code";
  return win32::Utf8(text);
}

}  // namespace

namespace media {

TMediaPlayer::TMediaPlayer() = default;

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  Close();
  const std::wstring name = win32::Wide(FileName);
  MCI_OPEN_PARMSW open = {};
  open.lpstrElementName = name.c_str();
  if (const MCIERROR error = Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, &open))
    throw EMCIDeviceError(ErrorText(error));
  device_ = open.wDeviceID;
  // Wave audio counts in milliseconds by default; other devices may not.
  MCI_SET_PARMS format = {};
  format.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  Send(device_, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &format);
}

std::optional<unsigned> TMediaPlayer::Length() const {
  if (device_ == 0) return std::nullopt;
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_LENGTH;
  if (Send(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) != 0) return std::nullopt;
  return static_cast<unsigned>(status.dwReturn);
}

void TMediaPlayer::Play() {
  if (device_ == 0) return;
  // Without MCI_WAIT the call returns at once and the sound plays on.
  MCI_PLAY_PARMS play = {};
  play.dwFrom = 0;
  Send(device_, MCI_PLAY, MCI_FROM, &play);
}

void TMediaPlayer::Close() {
  if (device_ == 0) return;
  const MCIDEVICEID device = device_;
  device_ = 0;
  Send(device, MCI_CLOSE, MCI_WAIT, nullptr);
}

}  // namespace media
