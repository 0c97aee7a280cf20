#pragma once

#include <cstddef>
#include <string>

// What this process holds, as the kernel counts it.
struct ProcessHoldings {
  std::size_t descriptors = 0;
  std::size_t threads = 0;
  std::size_t residentKb = 0;
};

ProcessHoldings ReadProcessHoldings();
// The descriptors' targets, one a line, to show what was left open.
std::string DescribeDescriptors();
