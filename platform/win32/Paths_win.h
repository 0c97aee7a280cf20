#pragma once

#include <string>

// Paths the system gives, whole however long they are.
namespace winpath {

// The running program's own file; empty when the system gives none.
std::wstring ProgramFile();
// The system folder (System32), without a separator at its end; empty when
// the system gives none, GetLastError telling why.
std::wstring SystemFolder();

}  // namespace winpath
