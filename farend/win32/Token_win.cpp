/*
 * Fills 16 bytes from the system's preferred random generator and returns them as 32 hex digits.
 */
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <stdexcept>
#include <string>

#include "farend/Token.h"

namespace farend {

std::string NewToken() {
  unsigned char bytes[16];
  const NTSTATUS status =
      BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A negative NTSTATUS is a failure. Its code goes into the exception's text as an unsigned
  // number.
  if (status < 0) {
    throw std::runtime_error("BCryptGenRandom failed: " +
                             std::to_string(static_cast<unsigned long>(status)));
  }
  return Hex(bytes, sizeof bytes);
}

}  // namespace farend
