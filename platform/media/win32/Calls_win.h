#pragma once

// The media layer's header needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

// The media player's one way to the Windows media control layer, so that
// tests can see each command and fail any of them.
namespace media {

using MciSendCommand = MCIERROR(WINAPI*)(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                         DWORD_PTR parameters);

MciSendCommand CurrentMciSendCommand();
// Replaces the function for the whole process; nullptr goes back to the system's.
void SetMciSendCommand(MciSendCommand function);

}  // namespace media
