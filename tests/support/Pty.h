#pragma once

#include <string>

// A pseudo-terminal pair; the slave stands in for a serial port (it has no
// modem lines).
class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const std::string& slave() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};
