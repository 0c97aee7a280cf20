#pragma once

#include <string>

namespace app {

// True for a regular file (through symlinks). Directories, FIFOs and devices
// do not count: opening a FIFO could block for ever.
bool FileExists(const std::string& path);

}  // namespace app
