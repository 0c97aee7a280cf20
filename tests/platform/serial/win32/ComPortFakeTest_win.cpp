// TBComPort's Win32 backend against a system of our own: what it asks of the
// system, in which order, and what it makes of each failure.

#include <gtest/gtest.h>

#include "FakeCalls_win.h"
#include "platform/serial/TBComPort.h"
#include "tests/platform/serial/FailureKinds.h"

using serial::EComPort;
using serial::TBComPort;
using Calls = std::vector<std::string>;
namespace msg = serial::comport_messages;

namespace {

const std::string kOpenCom7 = "CreateFileW(\\\\.\\COM7, 0xc0000000, 0x0, 0x3, 0x0)";
const std::string kPurgeAll = "PurgeComm(0xf)";

// The EComPort's message, its kind checked, or "" when nothing was thrown.
template <typename F>
std::string Failure(F&& f) {
  try {
    f();
  } catch (const EComPort& e) {
    return serial_test::MessageOf(e);
  }
  return "";
}

// Opens COM7 with the system's `call`-th call failing with `error`; the
// EComPort's message, or "".
std::string OpenFailing(TBComPort& port, FakeWin32& system, std::size_t call, DWORD error) {
  system.failingCall = call;
  system.failure = error;
  port.SetPort("COM7");
  return Failure([&] { port.Open(); });
}

struct OpenPort {
  FakeWin32 system;
  TBComPort port;
  OpenPort() {
    port.SetPort("COM7");
    port.Open();
    system.calls.clear();
  }
};

}  // namespace

TEST(ComPortWin, OpenAsksForExclusiveUseReadsTheLinesOnceAndTouchesNothingElse) {
  FakeWin32 system;
  TBComPort port;
  port.SetPort("COM7");
  port.Open();
  EXPECT_TRUE(port.Connected());
  const Calls opened{kOpenCom7, "GetCommModemStatus"};
  EXPECT_EQ(system.calls, opened);
  port.Open();  // already open: nothing
  EXPECT_EQ(system.calls, opened);
}

// A driver that cannot report the lines is refused in the Linux edition's
// words, so the search goes on to the next port; any other failure of the
// reading leaves the port open, for the line calls to report.
TEST(ComPortWin, OpenRefusesADriverThatCannotReportTheLines) {
  const struct {
    DWORD error;
    bool refused;
  } cases[] = {
      {ERROR_NOT_SUPPORTED, true},      // Wine on a pseudo-terminal; drivers that decline
      {ERROR_INVALID_FUNCTION, true},   // drivers without the serial requests
      {ERROR_INVALID_PARAMETER, true},  // Wine on a tty whose driver says EINVAL
      {ERROR_GEN_FAILURE, false},
      {ERROR_ACCESS_DENIED, false},
      {ERROR_OPERATION_ABORTED, false},
      {ERROR_DEVICE_NOT_CONNECTED, false},  // the adapter pulled out: a fault, not a lack
  };
  for (const auto& c : cases) {
    FakeWin32 system;
    TBComPort port;
    const std::string message = OpenFailing(port, system, 2, c.error);
    if (c.refused) {
      EXPECT_EQ(message, "COM7 opened, but it does not report its modem lines") << c.error;
      EXPECT_FALSE(port.Connected()) << c.error;
      EXPECT_EQ(system.calls, (Calls{kOpenCom7, "GetCommModemStatus", "CloseHandle(port)"}))
          << c.error;
      system.calls.clear();
      EXPECT_EQ(Failure([&] { port.Close(); }), "") << "closed: nothing more";
      EXPECT_TRUE(system.calls.empty()) << c.error;
    } else {
      EXPECT_EQ(message, "") << c.error;
      EXPECT_TRUE(port.Connected()) << c.error;
      EXPECT_EQ(system.calls, (Calls{kOpenCom7, "GetCommModemStatus"})) << c.error;
    }
  }
}

TEST(ComPortWin, OpenFailuresLeaveThePortClosed) {
  const struct {
    DWORD error;
    std::string message;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, msg::kNoSuchPort},
      {ERROR_ACCESS_DENIED, msg::kBusy},
  };
  for (const auto& c : cases) {
    FakeWin32 system;
    TBComPort port;
    EXPECT_EQ(OpenFailing(port, system, 1, c.error), c.message) << c.error;
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(system.calls, Calls{kOpenCom7});  // no handle to close
  }
}

TEST(ComPortWin, OtherOpenFailuresNameThePortAndTheSystemsReason) {
  FakeWin32 system;
  TBComPort port;
  const std::string text = OpenFailing(port, system, 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(text.rfind("Не удалось открыть порт COM7: ", 0), 0u) << text;
  EXPECT_NE(text.find("(код 31)"), std::string::npos) << text;
  // The system's own words stand between the two.
  EXPECT_GT(text.size(), std::string("Не удалось открыть порт COM7:  (код 31)").size()) << text;
  EXPECT_FALSE(port.Connected());
}

TEST(ComPortWin, EachLineOperationIsOneCall) {
  const struct {
    void (TBComPort::*set)(bool);
    bool on;
    std::string call;
  } cases[] = {
      {&TBComPort::SetDTR, true, "EscapeCommFunction(SETDTR)"},
      {&TBComPort::SetDTR, false, "EscapeCommFunction(CLRDTR)"},
      {&TBComPort::SetRTS, true, "EscapeCommFunction(SETRTS)"},
      {&TBComPort::SetRTS, false, "EscapeCommFunction(CLRRTS)"},
  };
  for (const auto& c : cases) {
    OpenPort p;
    (p.port.*c.set)(c.on);
    EXPECT_EQ(p.system.calls, Calls{c.call});
    p.system.calls.clear();
    p.system.failingCall = 1;
    EXPECT_EQ(Failure([&] { (p.port.*c.set)(c.on); }), msg::kEscape) << c.call;
    EXPECT_TRUE(p.port.Connected());
  }
}

TEST(ComPortWin, ModemStatusPassesTheInputBitsOfOneReading) {
  OpenPort p;
  p.system.modemStatus = MS_CTS_ON | MS_RLSD_ON | 0x0100;  // and a bit that is not an input
  EXPECT_EQ(p.port.ModemStatus(), unsigned{serial::kCtsOn | serial::kRlsdOn});
  p.system.modemStatus = MS_DSR_ON | MS_RING_ON;
  EXPECT_EQ(p.port.ModemStatus(), unsigned{serial::kDsrOn | serial::kRingOn});
  EXPECT_EQ(p.system.calls, (Calls{"GetCommModemStatus", "GetCommModemStatus"}));
  p.system.failingCall = 3;
  EXPECT_EQ(Failure([&] { p.port.ModemStatus(); }), msg::kModemStatus);
}

TEST(ComPortWin, LineOperationsOnAClosedPortFailWithoutAsking) {
  FakeWin32 system;
  TBComPort port;
  EXPECT_EQ(Failure([&] { port.SetDTR(true); }), msg::kEscape);
  EXPECT_EQ(Failure([&] { port.SetRTS(false); }), msg::kEscape);
  EXPECT_EQ(Failure([&] { port.ModemStatus(); }), msg::kModemStatus);
  EXPECT_EQ(Failure([&] { port.Close(); }), "");
  EXPECT_TRUE(system.calls.empty());
}

// Close clears DTR, clears RTS and purges, stopping at the first failure, and
// releases the port in any case (the adapter pulled out fails them all).
TEST(ComPortWin, CloseClearsTheLinesPurgesAndAlwaysReleases) {
  const std::string clearDtr = "EscapeCommFunction(CLRDTR)";
  const std::string clearRts = "EscapeCommFunction(CLRRTS)";
  const std::string release = "CloseHandle(port)";
  const struct {
    std::size_t failingCall;
    Calls calls;
    std::string message;
  } cases[] = {
      {0, {clearDtr, clearRts, kPurgeAll, release}, ""},
      {1, {clearDtr, release}, msg::kEscape},
      {2, {clearDtr, clearRts, release}, msg::kEscape},
      {3, {clearDtr, clearRts, kPurgeAll, release}, msg::kPurge},
      {4, {clearDtr, clearRts, kPurgeAll, release}, ""},  // the handle is gone all the same
  };
  for (const auto& c : cases) {
    OpenPort p;
    p.system.failingCall = c.failingCall;
    EXPECT_EQ(Failure([&] { p.port.Close(); }), c.message) << "failing call " << c.failingCall;
    EXPECT_EQ(p.system.calls, c.calls) << "failing call " << c.failingCall;
    EXPECT_FALSE(p.port.Connected());
    p.system.calls.clear();
    p.system.failingCall = 0;
    p.port.Close();  // closed: nothing more
    EXPECT_TRUE(p.system.calls.empty());
    p.port.SetPort("COM8");  // and it may be selected and opened again
    p.port.Open();
    EXPECT_TRUE(p.port.Connected());
  }
}

TEST(ComPortWin, PortNameCannotChangeWhileOpen) {
  OpenPort p;
  EXPECT_EQ(Failure([&] { p.port.SetPort("COM7"); }), msg::kPortOpen);
  EXPECT_EQ(p.port.Port(), "COM7");
  EXPECT_TRUE(p.system.calls.empty());
}

TEST(ComPortWin, DestructionClosesThePort) {
  FakeWin32 system;
  {
    TBComPort port;
    port.Open();
    system.failingCall = 3;  // a failing DTR clear is swallowed here
  }
  EXPECT_EQ(system.calls,
            (Calls{"CreateFileW(\\\\.\\COM2, 0xc0000000, 0x0, 0x3, 0x0)", "GetCommModemStatus",
                   "EscapeCommFunction(CLRDTR)", "CloseHandle(port)"}));
}

// The list holds the values' data, sorted as text without regard to case.
TEST(PortListWin, ListsTheMapsDataSortedIgnoringCase) {
  FakeWin32 system;
  system.map = {{L"\\Device\\Serial1", L"COM2"},
                {L"\\Device\\Serial9", L"COM10"},
                {L"\\Device\\VCP0", L"com3"},
                {L"\\Device\\Serial0", L"COM1"},
                // a name too long for the first guess of a buffer
                {std::wstring(300, L'x'), std::wstring(100, L'Z')}};
  std::vector<std::string> names{"left over"};
  TBComPort port;
  port.ListPorts(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"COM1", "COM10", "COM2", "com3", std::string(100, 'Z')}));
  EXPECT_EQ(system.calls.front(), "RegOpenKeyExW(HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM)");
  EXPECT_EQ(system.calls.back(), "RegCloseKey(map)");
}

// An empty map, and no map at all: the system keeps the key only while a
// serial port exists (a laptop whose one port is a USB adapter not plugged in).
TEST(PortListWin, AnEmptyOrMissingMapListsNothing) {
  for (const bool exists : {true, false}) {
    FakeWin32 system;
    system.mapExists = exists;
    std::vector<std::string> names{"left over"};
    EXPECT_EQ(Failure([&] { serial::EnumComPorts(names); }), "") << exists;
    EXPECT_TRUE(names.empty()) << exists;
    const Calls opened{"RegOpenKeyExW(HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM)", "RegEnumValueW(0)",
                       "RegCloseKey(map)"};
    EXPECT_EQ(system.calls, exists ? opened : Calls{opened.front()}) << exists;
  }
}

TEST(PortListWin, AMapThatCannotBeReadFails) {
  const struct {
    const char* what;
    std::size_t failingCall;
    DWORD failure;
    DWORD type;
  } cases[] = {
      {"open refused", 1, ERROR_ACCESS_DENIED, REG_SZ},
      {"open failed otherwise", 1, ERROR_OUTOFMEMORY, REG_SZ},
      {"the map's path unreadable", 1, ERROR_PATH_NOT_FOUND, REG_SZ},
      {"first entry unreadable", 2, ERROR_ACCESS_DENIED, REG_SZ},
      // only the key's own absence is no port; an entry gone is a fault
      {"first entry gone", 2, ERROR_FILE_NOT_FOUND, REG_SZ},
      {"second entry unreadable", 3, ERROR_ACCESS_DENIED, REG_SZ},
      {"the map deleted meanwhile", 3, ERROR_KEY_DELETED, REG_SZ},
      {"an entry that is not text", 0, ERROR_ACCESS_DENIED, REG_DWORD},
  };
  for (const auto& c : cases) {
    FakeWin32 system;
    system.failingCall = c.failingCall;
    system.failure = c.failure;
    system.mapType = c.type;
    system.map = {{L"\\Device\\Serial0", L"COM1"}, {L"\\Device\\Serial1", L"COM2"}};
    std::vector<std::string> names{"left over"};
    EXPECT_EQ(Failure([&] { serial::EnumComPorts(names); }), msg::kRegistry) << c.what;
    const bool opened = c.failingCall != 1;
    EXPECT_EQ(system.calls.back() == "RegCloseKey(map)", opened) << c.what;
  }
}
