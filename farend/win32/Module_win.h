#pragma once

#include "farend/Start.h"

namespace farend {

// The far end's DLL, beside the program. Linking the page in would have
// every start load Winsock, the IP helper and CNG, and run Winsock's start
// from a static object before main: the page's cost, paid without it.
inline constexpr wchar_t kModuleFile[] = L"wireprobe-farend.dll";

// The DLL's one entry, looked up by name. No exception and no stream cross
// it: the two sides each link their own copy of the C++ runtime, so what
// crosses is plain values, the texts to print (through the program's `Say`,
// whose C streams are the program's), and objects used only through their
// virtual functions. The name carries the contract's version, so that a DLL
// of another build is not mistaken for this one.
inline constexpr char kModuleEntry[] = "WireprobeFarEndStart1";
using ModuleStart = Running* (*)(unsigned short port, Say say);

}  // namespace farend
