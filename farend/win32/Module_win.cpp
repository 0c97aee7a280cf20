// Implemented: the far end's DLL, whose one entry starts the page.
#include "farend/win32/Module_win.h"

#include <type_traits>

#include "farend/FarEnd.h"

extern "C" __declspec(dllexport) farend::Running* WireprobeFarEndStart1(unsigned short port,
                                                                        farend::Say say) {
  static_assert(std::is_same_v<decltype(&WireprobeFarEndStart1), farend::ModuleStart>);
  return farend::StartHere(port, say).release();
}
