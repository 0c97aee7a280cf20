/*
 * Makes a fresh directory for one test and removes it, with all its contents, on destruction.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <string>

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (unsigned n = 0; n < 1000; ++n) {
    const std::filesystem::path dir =
        base /
        ("wireprobe-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n));
    // create_directory returns false if the name exists, so the next counter is tried, up to 1000.
    if (std::filesystem::create_directory(dir)) {
      path_ = dir.generic_string();
      return;
    }
  }
  throw std::runtime_error("no fresh folder under " + base.string());
}
#else
TempDir::TempDir() {
  const char* base = ::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/wireprobe-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}
