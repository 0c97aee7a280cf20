// The system's serial-port device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM)
// taken away or given a port, as the system does when the last port goes or
// a USB adapter is plugged in. The system keeps the map in the volatile part
// of the registry, where reg.exe cannot create a key.
//   serial-device-map remove
//   serial-device-map add DEVICE PORT      e.g. add \Device\Serial4 COM5
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t kMap[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

int Fail(const char* what, LSTATUS status) {
  std::fprintf(stderr, "serial-device-map: %s: error %ld\n", what, static_cast<long>(status));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"remove" && argc == 2) {
    const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMap);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : Fail("remove", status);
  }
  if (command == L"add" && argc == 4) {
    HKEY key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, nullptr, REG_OPTION_VOLATILE,
                                       KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return Fail("create", status);
    const std::wstring port = argv[3];
    status = ::RegSetValueExW(key, argv[2], 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                              static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : Fail("add", status);
  }
  std::fprintf(stderr, "usage: serial-device-map remove | add DEVICE PORT\n");
  return 2;
}
