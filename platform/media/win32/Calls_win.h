#pragma once

// The media layer's header needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <string>

// The media player's one way to the Windows media control layer, so that
// tests can see each command and fail any of them.
//
// The layer's DLL (winmm, which brings the audio compression manager along)
// is loaded at the first sound, not with the program: the window's first
// showing does not wait for it, and a run that announces nothing never loads
// it.
namespace media {

using MciSendCommand = MCIERROR(WINAPI*)(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                         DWORD_PTR parameters);
using MciGetErrorString = BOOL(WINAPI*)(MCIERROR error, LPWSTR text, UINT length);

struct MciEntries {
  MciSendCommand sendCommand;
  MciGetErrorString errorString;
};

// The media control layer's entries from the DLL at `path` (a full path, so
// that no other folder is searched). A DLL that cannot be loaded, or that
// lacks an entry, raises EMCIDeviceError (kNoDecoder) with the system's text.
MciEntries LoadMci(const std::wstring& path);

// The system's media control layer, loaded from the system folder at the
// first call; it raises as LoadMci does, and the next call tries again.
const MciEntries& SystemMci();

// The function of the seam: the system's, loaded now if it is not yet, unless
// replaced.
MciSendCommand CurrentMciSendCommand();
// Replaces the function for the whole process; nullptr goes back to the system's.
void SetMciSendCommand(MciSendCommand function);

}  // namespace media
