// The port list on Windows: the values of the serial-port device map
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) hold the port names, COM1 and so on;
// the values' own names are the drivers' device names. A map that does not
// exist lists no port.

#include <windows.h>

#include <algorithm>

#include "platform/serial/EComPort.h"
#include "platform/serial/SerialBackend.h"
#include "platform/serial/TBComPort.h"
#include "platform/serial/win32/Calls_win.h"
#include "platform/win32/Text_win.h"

namespace serial {

namespace {

[[noreturn]] void Fail() { throw EComPort(ComPortError::kRegistry, comport_messages::kRegistry); }

class OpenKey {
 public:
  explicit OpenKey(HKEY key) : key_(key) {}
  ~OpenKey() { CurrentWin32Calls().RegCloseKey(key_); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

// The value's data as text, or Fail(). REG_SZ data need not end in a zero.
std::wstring ReadEntry(HKEY key, DWORD index, bool& done) {
  std::wstring name(256, L'\0');
  std::wstring data(64, L'\0');
  for (;;) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LSTATUS status =
        CurrentWin32Calls().RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) {
      done = true;
      return {};
    }
    if (status == ERROR_MORE_DATA && name.size() < 32768 && data.size() < 32768) {
      name.resize(name.size() * 2);
      data.resize(data.size() * 2);
      continue;
    }
    if (status != ERROR_SUCCESS || type != REG_SZ) Fail();
    data.resize(dataSize / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return data;
  }
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_LESS_THAN;
}

}  // namespace

void EnumComPorts(std::vector<std::string>& names, const std::string& root) {
  HKEY handle = nullptr;
  const LSTATUS status = CurrentWin32Calls().RegOpenKeyExW(
      HKEY_LOCAL_MACHINE, wintext::Wide(root).c_str(), 0, KEY_QUERY_VALUE, &handle);
  // The system keeps the map only while a serial port exists: on a machine
  // whose one port is a USB adapter not plugged in yet, no key is no port.
  if (status == ERROR_FILE_NOT_FOUND) {
    names.clear();
    return;
  }
  if (status != ERROR_SUCCESS) Fail();
  const OpenKey key(handle);

  std::vector<std::wstring> ports;
  for (DWORD index = 0;; ++index) {
    bool done = false;
    std::wstring port = ReadEntry(key.get(), index, done);
    if (done) break;
    ports.push_back(std::move(port));
  }
  std::stable_sort(ports.begin(), ports.end(), LessIgnoringCase);
  names.clear();
  for (const std::wstring& port : ports) names.push_back(wintext::Utf8(port));
}

void EnumComPorts(std::vector<std::string>& names) {
  EnumComPorts(names, backend::kDefaultDeviceMapRoot);
}

}  // namespace serial
