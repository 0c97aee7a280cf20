/*
 * Builds the environment and argument arrays that posix_spawn takes.
 */
#include "tests/support/Environment.h"

extern char** environ;

std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& change : changes) replaced = replaced || nameOf(change) == nameOf(entry);
    if (!replaced) result.push_back(entry);
  }
  for (const auto& change : changes) {
    // Matching entries were dropped above whether a change sets or unsets; only "NAME=value" comes
    // back, at the end: with HOME=/h present, "HOME=/x" gives HOME=/x and "HOME" gives none.
    if (change.find('=') != std::string::npos) result.push_back(change);
  }
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
