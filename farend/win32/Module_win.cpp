// Implemented: the far end's DLL, whose one entry starts the page.
#include "farend/win32/Module_win.h"

#include <memory>
#include <sstream>
#include <type_traits>

#include "farend/FarEnd.h"

extern "C" __declspec(dllexport) farend::Running* WireprobeFarEndStart1(unsigned short port,
                                                                        farend::ModuleSay say,
                                                                        void* context) {
  static_assert(std::is_same_v<decltype(&WireprobeFarEndStart1), farend::ModuleStart>);
  std::ostringstream out, err;
  std::unique_ptr<farend::Running> running;
  try {
    running = farend::StartHere(port, out, err);
  } catch (const std::exception& e) {
    err << "far end: not started: " << e.what() << "\n";
  }
  if (!out.str().empty()) say(context, false, out.str().c_str());
  if (!err.str().empty()) say(context, true, err.str().c_str());
  return running.release();
}
