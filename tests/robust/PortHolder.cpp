// A second program on the port: opens it with our own port component, says
// "held" on stdout, and keeps it until its stdin closes. The port is a pty, so
// its modem lines are answered here.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "PtyModemLines.h"
#include "platform/serial/TBComPort.h"

using serial::EComPort;
using serial::TBComPort;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: robust_port_holder MAP_ROOT DEVICE_DIR NAME\n";
    return 2;
  }
  PtyModemLines lines;
  TBComPort port;
  port.SetDeviceMapRoot(argv[1]);
  port.SetDeviceDir(argv[2]);
  port.SetLockDir(argv[2]);
  port.SetPort(argv[3]);
  try {
    port.Open();
  } catch (const EComPort& e) {
    std::cout << "failed: " << e.what() << std::endl;
    return 1;
  }
  std::cout << "held" << std::endl;
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
