#pragma once

#include <string>

// Our texts are UTF-8; Windows takes and gives UTF-16.
namespace wintext {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide, std::size_t length);

// The system's own text for an error code (GetLastError's), in the user's
// language, without the line end and full stop it usually ends with; empty
// when the system has none.
std::string SystemErrorText(unsigned long error);

}  // namespace wintext
