#pragma once

namespace serial {

// The port's inputs as one reading returns them. The values are the Windows
// modem-status bits, so that the Win32 back end passes its reading through
// and every back end reports the same set.
enum ModemStatus : unsigned {
  kCtsOn = 0x0010,
  kDsrOn = 0x0020,
  kRingOn = 0x0040,
  kRlsdOn = 0x0080,  // DCD
};

}  // namespace serial
