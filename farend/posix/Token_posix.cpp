/*
 * Fills 16 bytes from getrandom and returns them as 32 hex digits.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "farend/Token.h"

namespace farend {

std::string NewToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, or be interrupted by a signal. The loop asks
  // again for the rest and retries on EINTR; any other error throws.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return Hex(bytes, sizeof bytes);
}

}  // namespace farend
