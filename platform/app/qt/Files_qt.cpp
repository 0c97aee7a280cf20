/*
 * stat follows symlinks, and a failed stat gives false.
 */
#include <sys/stat.h>

#include "platform/app/Files.h"

namespace app {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace app
