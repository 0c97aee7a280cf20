#pragma once

#include <filesystem>

#include "tests/support/TempDir.h"

// A TempDir that is the working directory while the object lives, for code
// that opens its files by bare name. The old working directory comes back
// before the folder goes.
class WorkingDir : public TempDir {
 public:
  WorkingDir();
  ~WorkingDir();

 private:
  std::filesystem::path old_;
};
