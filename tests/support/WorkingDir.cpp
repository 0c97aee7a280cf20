/*
 * Makes the temporary folder the working directory while the object lives, then returns to the one
 * saved at construction.
 */
#include "tests/support/WorkingDir.h"

WorkingDir::WorkingDir() : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(path());
}

WorkingDir::~WorkingDir() {
  // The error_code overload cannot throw, so a failed return to the old directory never escapes
  // the destructor.
  std::error_code ignored;
  std::filesystem::current_path(old_, ignored);
}
