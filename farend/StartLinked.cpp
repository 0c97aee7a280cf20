// Implemented: the far end linked into the program, started in its process.
#include "farend/FarEnd.h"
#include "farend/Start.h"

namespace farend {

std::unique_ptr<Running> Start(std::optional<unsigned short> port) {
  return port ? StartHere(*port, SayOnStandardStreams) : nullptr;
}

}  // namespace farend
