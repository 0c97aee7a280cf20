#pragma once

#include <string>
#include <vector>

// This process's environment with `changes` made: "NAME=value" sets NAME,
// replacing what the process has, "NAME" unsets it. A child's getenv takes
// the first of two entries of a name, so a variable is never just appended.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes);

// The strings as the null-terminated array exec and posix_spawn take, made
// before a fork because the child of a threaded process must not allocate.
// Valid while `strings` lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings);
