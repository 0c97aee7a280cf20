// Implemented: the far end linked into the program, started in its process.
#include "farend/FarEnd.h"
#include "farend/Start.h"

namespace farend {

std::unique_ptr<Running> Start(std::optional<unsigned short> port, std::ostream& out,
                               std::ostream& err) {
  if (!port) return nullptr;
  return StartHere(*port, out, err);
}

}  // namespace farend
