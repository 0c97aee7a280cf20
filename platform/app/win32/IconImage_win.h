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

}  // namespace app::win32
