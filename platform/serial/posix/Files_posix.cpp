/*
 * Reads small files such as sysfs attributes and lock files straight from the system, and trims
 * their trailing blanks, line ends and NULs.
 */
#include "platform/serial/posix/Files_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace serial::backend {

int ReadSmallFile(const std::string& path, std::string& content, std::size_t limit) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  int error = 0;
  char buffer[512];
  // Reads in 512-byte chunks, so content can pass the limit by up to 511 bytes: a limit of 64 and
  // one read of 100 bytes leaves 100 here, cut to 64 below.
  while (content.size() < limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (content.size() > limit) content.resize(limit);
  return error;
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t' || text.back() == '\0'))
    text.pop_back();
  return text;
}

}  // namespace serial::backend
