#pragma once

#include <cstddef>
#include <string>

namespace farend {

// 128 bits from the system's generator, as 32 lower-case hex digits; throws
// std::runtime_error when the generator fails.
std::string NewToken();

// Hex digits of the bytes.
std::string Hex(const unsigned char* bytes, std::size_t n);

}  // namespace farend
