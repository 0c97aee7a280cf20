/*
 * Moves whole files into and out of strings in binary mode; a missing file reads as empty.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <sstream>

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
