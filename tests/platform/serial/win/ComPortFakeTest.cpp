// TBComPort's Win32 backend against a system of our own: what it asks of the
// system, in which order, and what it makes of each failure.

#include <gtest/gtest.h>

#include "FakeWin32.h"
#include "platform/serial/TBComPort.h"

using serial::EComPort;
using serial::TBComPort;
using Calls = std::vector<std::string>;
namespace msg = serial::comport_messages;

namespace {

// The exact record FakeWin32 makes of opening COM7; tests compare whole call lists, so any change
// in the arguments shows up.
const std::string kOpenCom7 = "CreateFileW(\\\\.\\COM7, 0xc0000000, 0x0, 0x3, 0x0)";
const std::string kPurgeAll = "PurgeComm(0xf)";

// The EComPort's message, or "" when nothing was thrown.
template <typename F>
std::string Failure(F&& f) {
  try {
    f();
  } catch (const EComPort& e) {
    return e.what();
  }
  return "";
}

// The system is declared before the port, so the port is destroyed first and its closing calls
// still reach a live fake. Calls are cleared after Open so each test sees only its own calls.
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

TEST(ComPortWin, OpenAsksForExclusiveUseAndTouchesNothingElse) {
  FakeWin32 system;
  TBComPort port;
  port.SetPort("COM7");
  port.Open();
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(system.calls, Calls{kOpenCom7});
  port.Open();  // already open: nothing
  EXPECT_EQ(system.calls, Calls{kOpenCom7});
}

TEST(ComPortWin, OpenFailuresLeaveThePortClosed) {
  const struct {
    DWORD error;
    std::string message;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, msg::kNoSuchPort},
      {ERROR_ACCESS_DENIED, msg::kBusy},
  };
  // A fresh fake and port for each case keep calls and state from carrying over; failing call 1 is
  // the CreateFileW itself.
  for (const auto& c : cases) {
    FakeWin32 system;
    system.failingCall = 1;
    system.failure = c.error;
    TBComPort port;
    port.SetPort("COM7");
    EXPECT_EQ(Failure([&] { port.Open(); }), c.message) << c.error;
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(system.calls, Calls{kOpenCom7});  // no handle to close
  }
}

TEST(ComPortWin, OtherOpenFailuresNameThePortAndTheSystemsReason) {
  FakeWin32 system;
  system.failingCall = 1;
  system.failure = ERROR_GEN_FAILURE;
  TBComPort port;
  port.SetPort("COM7");
  const std::string text = Failure([&] { port.Open(); });
  // rfind at position 0 equal to 0 is a prefix check.
  EXPECT_EQ(text.rfind("Не удалось открыть порт COM7: ", 0), 0u) << text;
  // The code shown is that of the ERROR_GEN_FAILURE set above.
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
    // Call numbers count from the cleared list, so 1 fails the repeated line operation; a failed
    // line operation leaves the port open.
    p.system.failingCall = 1;
    EXPECT_EQ(Failure([&] { (p.port.*c.set)(c.on); }), msg::kEscape) << c.call;
    EXPECT_TRUE(p.port.Connected());
  }
}

TEST(ComPortWin, ModemStatusPassesTheInputBitsOfOneReading) {
  OpenPort p;
  // Each MS_ bit maps to its serial:: counterpart, and any other bit is dropped.
  p.system.modemStatus = MS_CTS_ON | MS_RLSD_ON | 0x0100;  // and a bit that is not an input
  EXPECT_EQ(p.port.ModemStatus(), unsigned{serial::kCtsOn | serial::kRlsdOn});
  p.system.modemStatus = MS_DSR_ON | MS_RING_ON;
  EXPECT_EQ(p.port.ModemStatus(), unsigned{serial::kDsrOn | serial::kRingOn});
  EXPECT_EQ(p.system.calls, (Calls{"GetCommModemStatus", "GetCommModemStatus"}));
  // Two readings have been recorded, so 3 fails the next one.
  p.system.failingCall = 3;
  EXPECT_EQ(Failure([&] { p.port.ModemStatus(); }), msg::kModemStatus);
}

TEST(ComPortWin, LineOperationsOnAClosedPortFailWithoutAsking) {
  FakeWin32 system;
  TBComPort port;
  EXPECT_EQ(Failure([&] { port.SetDTR(true); }), msg::kEscape);
  EXPECT_EQ(Failure([&] { port.SetRTS(false); }), msg::kEscape);
  EXPECT_EQ(Failure([&] { port.ModemStatus(); }), msg::kModemStatus);
  // Closing a port that is not open is silent and makes no call.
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
    // After any failure the port is closed, accepts a new name and opens again.
    p.port.SetPort("COM8");  // and it may be selected and opened again
    p.port.Open();
    EXPECT_TRUE(p.port.Connected());
  }
}

TEST(ComPortWin, PortNameCannotChangeWhileOpen) {
  OpenPort p;
  // Even the current name is refused while the port is open.
  EXPECT_EQ(Failure([&] { p.port.SetPort("COM7"); }), msg::kPortOpen);
  EXPECT_EQ(p.port.Port(), "COM7");
  EXPECT_TRUE(p.system.calls.empty());
}

TEST(ComPortWin, DestructionClosesThePort) {
  FakeWin32 system;
  {
    TBComPort port;
    port.Open();
    system.failingCall = 2;  // a failing DTR clear is swallowed here
  }
  // With no SetPort, the port opened is COM2 as recorded. The failed DTR clear stops the close
  // sequence before CloseHandle, and no exception leaves the destructor.
  EXPECT_EQ(system.calls, (Calls{"CreateFileW(\\\\.\\COM2, 0xc0000000, 0x0, 0x3, 0x0)",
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
  // The stale entry shows that listing replaces the vector's contents rather than appending to
  // them.
  std::vector<std::string> names{"left over"};
  TBComPort port;
  port.ListPorts(names);
  // The sort ignores case, so COM10 comes before COM2 and com3 sorts among the upper-case names.
  EXPECT_EQ(names,
            (std::vector<std::string>{"COM1", "COM10", "COM2", "com3", std::string(100, 'Z')}));
  EXPECT_EQ(system.calls.front(), "RegOpenKeyExW(HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM)");
  EXPECT_EQ(system.calls.back(), "RegCloseKey(map)");
}

TEST(PortListWin, AnEmptyMapListsNothing) {
  FakeWin32 system;
  std::vector<std::string> names{"left over"};
  serial::EnumComPorts(names);
  EXPECT_TRUE(names.empty());
}

TEST(PortListWin, AMapThatCannotBeReadFails) {
  const struct {
    const char* what;
    bool exists;
    std::size_t failingCall;
    DWORD type;
  } cases[] = {
      {"no map", false, 0, REG_SZ},
      {"open refused", true, 1, REG_SZ},
      {"first entry unreadable", true, 2, REG_SZ},
      {"second entry unreadable", true, 3, REG_SZ},
      {"an entry that is not text", true, 0, REG_DWORD},
  };
  for (const auto& c : cases) {
    FakeWin32 system;
    system.mapExists = c.exists;
    system.failingCall = c.failingCall;
    system.failure = ERROR_ACCESS_DENIED;
    system.mapType = c.type;
    system.map = {{L"\\Device\\Serial0", L"COM1"}, {L"\\Device\\Serial1", L"COM2"}};
    std::vector<std::string> names{"left over"};
    EXPECT_EQ(Failure([&] { serial::EnumComPorts(names); }), msg::kRegistry) << c.what;
    // The key is closed only if it was opened; failures in reading the entries after a successful
    // open still close it.
    const bool opened = c.exists && c.failingCall != 1;
    EXPECT_EQ(system.calls.back() == "RegCloseKey(map)", opened) << c.what;
  }
}
