/*
 * Answers whether a path names an existing file, from its attributes read through the
 * wide-character call.
 */
#include <windows.h>

#include "platform/app/Files.h"
#include "platform/win32/Text_win.h"

namespace app {

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wintext::Wide(path).c_str());
  // Directories, devices and paths whose attributes cannot be read all give false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

}  // namespace app
