#pragma once

#include <string>

// A whole file as bytes, written or read in one go; reading a file that is
// not there gives nothing.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
