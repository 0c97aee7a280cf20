#include <windows.h>

#include "platform/app/Fonts.h"
#include "platform/win32/Text_win.h"

namespace app {

namespace {

int CALLBACK FoundOne(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

}  // namespace

// The design's faces are the system's own: "Tahoma" and "MS Sans Serif" need
// no stand-in here (under Wine they come from its fonts folder).
void InstallStandInFonts() {}

bool FontIsStandIn(const std::string&) { return false; }

bool FontInstalled(const std::string& family) {
  const std::wstring name = wintext::Wide(family);
  if (name.empty() || name.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  name.copy(wanted.lfFaceName, name.size());
  bool found = false;
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(dc, &wanted, FoundOne, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

}  // namespace app
