#pragma once

// Small-file reading for the posix backend (sysfs attributes, lock files).
// These go to the system directly, not through PosixSyscalls: that seam is
// for the port device itself.

#include <string>

namespace serial::backend {

// Reads up to `limit` bytes of the file at `path` into `content`. Returns 0,
// or the errno of the failure.
int ReadSmallFile(const std::string& path, std::string& content, std::size_t limit = 4096);

// `text` without trailing blanks and line ends (sysfs values end in '\n').
std::string TrimEnd(std::string text);

}  // namespace serial::backend
