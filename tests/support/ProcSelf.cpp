/*
 * Reads what this process holds from /proc/self: descriptors and threads by counting directory
 * entries, resident memory from the status file, and each descriptor's link target for a listing.
 */
#include "tests/support/ProcSelf.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::size_t Entries(const char* dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

ProcessHoldings ReadProcessHoldings() {
  ProcessHoldings h;
  // The iterator's own descriptor is open while it counts.
  h.descriptors = Entries("/proc/self/fd") - 1;
  h.threads = Entries("/proc/self/task");
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // From "VmRSS:   1234 kB" the number 1234 is read; without that line residentKb stays 0.
    if (line.rfind("VmRSS:", 0) == 0) std::istringstream(line.substr(6)) >> h.residentKb;
  }
  return h;
}

std::string DescribeDescriptors() {
  std::string out;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The error_code keeps a descriptor that vanishes mid-listing from throwing.
    out += entry.path().filename().string() + " -> " + fs::read_symlink(entry.path(), ec).string() +
           "\n";
  }
  return out;
}
