/*
 * Turns bytes into lower-case hex, two digits per byte with the high nibble first: 0xA5 gives
 * "a5", and n of zero gives an empty string.
 */
#include "farend/Token.h"

namespace farend {

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace farend
