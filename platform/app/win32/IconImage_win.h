#pragma once

// A window's icon as the system's icons, from the pictures the design gives.

#include <windows.h>

#include "platform/app/Graphics.h"

namespace app::win32 {

// The pictures nearest in size to the ones the system draws in a caption
// (small) and in the task switcher (big); both null when none could be made.
// Made once for a run and kept: a window shows them after its form is gone.
struct IconImages {
  HICON smallIcon = nullptr;
  HICON bigIcon = nullptr;
};

IconImages ImagesOf(const TIcon& icon);

// The id of the icon a program of the Windows edition carries, made at build
// time from the same pictures as its window's (install/windows/resources).
constexpr WORD kProgramIconId = 1;

// The same two sizes of `module`'s own icon, as the system reads them from
// its resources; both null when the module carries none.
IconImages ModuleImages(HMODULE module);

// The running program's own icon (ModuleImages), read once. The classes of
// the top-level windows carry it, so that each window is made with it.
const IconImages& ProgramImages();

// The answer to WM_GETICON: the icon set on the window, or else the one its
// class carries.
LRESULT WindowIcon(HWND hwnd, WPARAM type, LPARAM dpi);

}  // namespace app::win32
