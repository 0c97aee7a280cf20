// TBComPort's Win32 backend on the system it runs on (Wine, in the project's
// sandbox): the registry and the opening of ports. The lines of a Wine port
// backed by a pseudo-terminal cannot be read or driven (ERROR_NOT_SUPPORTED),
// so they are tried only against the fake.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/serial/TBComPort.h"
#include "tests/platform/serial/FailureKinds.h"

using serial::EComPort;
using serial::TBComPort;
namespace msg = serial::comport_messages;

namespace {

const wchar_t kTestKey[] = L"Software\\wireprobe-tests\\SERIALCOMM";

// A device map of the test's own under HKLM, removed again at the end.
class OwnDeviceMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\wireprobe-tests");
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\wireprobe-tests");
  }
  void Add(const wchar_t* name, const std::wstring& data) {
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  std::vector<std::string> List() {
    TBComPort port;
    port.SetDeviceMapRoot("Software\\wireprobe-tests\\SERIALCOMM");
    std::vector<std::string> names{"left over"};
    port.ListPorts(names);
    return names;
  }

  HKEY key_ = nullptr;
};

// The port a test run may open: set by the script that points it at a
// pseudo-terminal of its own; unset otherwise.
const char* TestPort() { return std::getenv("WIREPROBE_TEST_COM_PORT"); }

}  // namespace

TEST_F(OwnDeviceMap, ListsItsDataInTextOrder) {
  Add(L"\\Device\\Serial1", L"COM2");
  Add(L"\\Device\\Serial9", L"COM10");
  Add(L"\\Device\\VCP0", L"com3");
  Add(L"\\Device\\Serial0", L"COM1");
  EXPECT_EQ(List(), (std::vector<std::string>{"COM1", "COM10", "COM2", "com3"}));
}

// The system's map exists only while a serial port does: no key, no port.
TEST_F(OwnDeviceMap, EmptyAndMissingListNothing) {
  EXPECT_TRUE(List().empty());
  TBComPort port;
  port.SetDeviceMapRoot("Software\\wireprobe-tests\\no such map");
  std::vector<std::string> names{"left over"};
  port.ListPorts(names);
  EXPECT_TRUE(names.empty());
}

// The sandbox shows Wine no serial line of this machine: the system's map
// holds the test's own port at most.
TEST(SystemDeviceMap, HoldsNoPortOfThisMachine) {
  std::vector<std::string> names;
  serial::EnumComPorts(names);
  const std::vector<std::string> expected =
      TestPort() != nullptr ? std::vector<std::string>{TestPort()} : std::vector<std::string>{};
  EXPECT_EQ(names, expected);
}

TEST(OpenReal, APortThatDoesNotExistIsNamedSo) {
  TBComPort port;
  port.SetPort("COM199");
  try {
    port.Open();
    ADD_FAILURE() << "COM199 opened";
  } catch (const EComPort& e) {
    EXPECT_EQ(serial_test::MessageOf(e), msg::kNoSuchPort);
  }
  EXPECT_FALSE(port.Connected());
}

// Wine cannot read the lines of a port led to a pseudo-terminal: Open refuses
// it as it refuses any driver without modem lines, leaves it closed, and
// refuses it the same way when tried again. CTest runs this one only through
// com-port-on-pty, which gives it its port.
TEST(OpenReal, APortWithoutModemLinesIsRefusedAndLeftClosed) {
  ASSERT_NE(TestPort(), nullptr)
      << "no test port: run through tests/platform/serial/win32/com-port-on-pty";
  TBComPort port;
  port.SetPort(TestPort());
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      port.Open();
      ADD_FAILURE() << TestPort() << " opened, attempt " << attempt;
    } catch (const EComPort& e) {
      EXPECT_EQ(serial_test::MessageOf(e), msg::NoModemLines(TestPort())) << "attempt " << attempt;
    }
    EXPECT_FALSE(port.Connected());
  }
}
