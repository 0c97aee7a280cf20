// Modem lines through the syscall seam, on a fake device that answers the
// TIOCM* requests as a real UART would.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "SerialTestSupport.h"
#include "platform/serial/TBComPort.h"
#include "window/ComPortLines.h"

namespace {

using namespace serial_test;
namespace msg = comport_messages;
using Kind = SyscallRecorder::Kind;
using Mode = SyscallRecorder::Mode;
using Call = SyscallRecorder::Call;

// Fixture with one port already open on the fake device "ttyUSB0". Members are built in
// declaration order and destroyed in reverse, so `machine` and `os` exist before `port` opens and
// outlive its destructor's release.
class FakeUart : public testing::Test {
 protected:
  // Remembers the descriptor that the first recorded call used (the open's), then clears the
  // record so that each test sees and counts only the calls it makes itself.
  FakeUart() : os(Mode::kFakeDevice) {
    machine.Configure(port, "ttyUSB0");
    port.Open();
    fd = os.calls().front().fd;
    os.Clear();
  }
  FakeMachine machine;
  SyscallRecorder os;
  TBComPort port;
  // Stays -1 only until the constructor copies the opened descriptor into it; the tests compare
  // every call's descriptor with it.
  int fd = -1;
};

// One raising or clearing of DTR or RTS. `request` is the ioctl expected: TIOCMBIS to raise,
// TIOCMBIC to clear. `bits` is the single line's mask that is passed as its value.
struct SetCase {
  const char* label;
  bool dtr;  // else RTS
  bool on;
  unsigned long request;
  int bits;
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.label; }

class FakeUartSet : public FakeUart, public testing::WithParamInterface<SetCase> {};

// The outputs start opposite to the wanted state: both off before a raise, both on before a clear.
// A single call with no TIOCMGET before it must therefore change exactly one line. For rts_off,
// DTR|RTS minus TIOCM_RTS leaves TIOCM_DTR, which is `other`.
TEST_P(FakeUartSet, OneIoctlPerSetNeverReadModifyWrite) {
  const SetCase& c = GetParam();
  os.modem_outputs = c.on ? 0 : TIOCM_DTR | TIOCM_RTS;
  if (c.dtr)
    port.SetDTR(c.on);
  else
    port.SetRTS(c.on);
  ASSERT_EQ(os.calls().size(), 1u);
  EXPECT_EQ(os.calls()[0].kind, Kind::kIoctl);
  EXPECT_EQ(os.calls()[0].fd, fd);
  EXPECT_EQ(os.calls()[0].request, c.request);
  EXPECT_EQ(os.calls()[0].value, c.bits);
  const int other = c.dtr ? TIOCM_RTS : TIOCM_DTR;
  EXPECT_EQ(os.modem_outputs, c.on ? c.bits : other);
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeUartSet,
                         testing::Values(SetCase{"dtr_on", true, true, TIOCMBIS, TIOCM_DTR},
                                         SetCase{"dtr_off", true, false, TIOCMBIC, TIOCM_DTR},
                                         SetCase{"rts_on", false, true, TIOCMBIS, TIOCM_RTS},
                                         SetCase{"rts_off", false, false, TIOCMBIC, TIOCM_RTS}),
                         [](const testing::TestParamInfo<SetCase>& info) {
                           // The case's label becomes the test's name.
                           return info.param.label;
                         });

// `tiocm` is the TIOCM bits that the fake reports as its inputs, and `expected` is the mask that
// ModemStatus must return, built from the k*On constants.
struct SignalCase {
  const char* label;
  int tiocm;
  unsigned expected;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.label; }

class FakeUartSignals : public FakeUart, public testing::WithParamInterface<SignalCase> {};

// Each ModemStatus is exactly one TIOCMGET on the port's descriptor, with nothing read ahead or
// afterwards.
TEST_P(FakeUartSignals, OneReadingMapsTheFourInputs) {
  os.modem_inputs = GetParam().tiocm;
  EXPECT_EQ(port.ModemStatus(), GetParam().expected);
  ASSERT_EQ(os.calls().size(), 1u);
  EXPECT_EQ(os.calls()[0].request, static_cast<unsigned long>(TIOCMGET));
  EXPECT_EQ(os.calls()[0].fd, fd);
}

// TIOCM_CAR maps to kRlsdOn. Output bits and other status bits are dropped, so only CTS, DSR, RNG
// and CAR shape the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeUartSignals,
    testing::Values(SignalCase{"none", 0, 0}, SignalCase{"cts", TIOCM_CTS, kCtsOn},
                    SignalCase{"dsr", TIOCM_DSR, kDsrOn}, SignalCase{"ring", TIOCM_RNG, kRingOn},
                    SignalCase{"dcd", TIOCM_CAR, kRlsdOn},
                    SignalCase{"home", TIOCM_DSR | TIOCM_CAR, kDsrOn | kRlsdOn},
                    SignalCase{"all", TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR,
                               kCtsOn | kDsrOn | kRingOn | kRlsdOn},
                    SignalCase{"outputs_and_others_ignored",
                               TIOCM_DTR | TIOCM_RTS | TIOCM_LE | TIOCM_ST | TIOCM_SR, 0},
                    SignalCase{"cts_among_others", TIOCM_CTS | TIOCM_DTR | TIOCM_LE, kCtsOn}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.label; });

// Nothing is cached. Changing the fake's inputs between the calls changes the answer, and each
// answer costs its own TIOCMGET.
TEST_F(FakeUart, EachReadingIsItsOwnCall) {
  os.modem_inputs = TIOCM_DSR;
  EXPECT_EQ(port.ModemStatus(), kDsrOn);
  os.modem_inputs = TIOCM_CTS;
  EXPECT_EQ(port.ModemStatus(), kCtsOn);
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 2);
  EXPECT_EQ(os.calls().size(), 2u);
}

// Five calls, all on the open descriptor: clear DTR, clear RTS, flush both queues, drop the
// exclusive flag, close. Both outputs end low, and no fake descriptor is left open.
TEST_F(FakeUart, ClosesInOrderDtrRtsFlushExclusiveFlagRelease) {
  os.modem_outputs = TIOCM_DTR | TIOCM_RTS;
  port.Close();
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.modem_outputs, 0);
  ASSERT_EQ(os.calls().size(), 5u);
  const auto& c = os.calls();
  EXPECT_EQ(c[0].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(c[0].value, TIOCM_DTR);
  EXPECT_EQ(c[1].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(c[1].value, TIOCM_RTS);
  EXPECT_EQ(c[2].request, static_cast<unsigned long>(TCFLSH));
  EXPECT_EQ(c[2].value, TCIOFLUSH);
  EXPECT_EQ(c[3].request, static_cast<unsigned long>(TIOCNXCL));
  EXPECT_EQ(c[4].kind, Kind::kClose);
  for (const Call& call : c) EXPECT_EQ(call.fd, fd);
  EXPECT_EQ(os.open_fakes(), 0);
}

// A second Close finds nothing open, so it makes no call and raises nothing.
TEST_F(FakeUart, CloseTwiceIsSilent) {
  EXPECT_NO_THROW(port.Close());
  os.Clear();
  EXPECT_NO_THROW(port.Close());
  EXPECT_TRUE(os.calls().empty());
}

// The failing ioctl is counted from the fixture's Clear. Ordinals 1 to 3 are the close's DTR
// clear, RTS clear and flush.
struct CloseFailure {
  const char* label;
  int failing;  // which ioctl of the close fails, 1-based
  const char* error;
};

void PrintTo(const CloseFailure& c, std::ostream* out) { *out << c.label; }

class FakeUartCloseFailure : public FakeUart, public testing::WithParamInterface<CloseFailure> {};

// With failing = 2 (rts_clear), the calls are the DTR clear, the failing RTS clear, TIOCNXCL and
// close. That is 4 calls = failing + 2, of which 3 are ioctls = failing + 1. The flush is skipped,
// and the kEscape error surfaces only after the release.
TEST_P(FakeUartCloseFailure, SkipsTheRestReleasesThenRaises) {
  const int failing = GetParam().failing;
  os.fail = [&](const Call& c) { return c.kind == Kind::kIoctl && c.ordinal == failing ? EIO : 0; };
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), GetParam().error);
  EXPECT_FALSE(port.Connected());
  // The rest of the three skipped; the exclusive flag cleared all the same.
  ASSERT_EQ(os.calls().size(), static_cast<size_t>(failing) + 2);
  EXPECT_EQ(os.Count(Kind::kIoctl), failing + 1);
  // end()[-2] is the call just before the close of the descriptor.
  EXPECT_EQ(os.calls().end()[-2].request, static_cast<unsigned long>(TIOCNXCL));
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
  EXPECT_EQ(os.calls().back().fd, fd);
  EXPECT_EQ(os.open_fakes(), 0);

  os.fail = nullptr;
  os.Clear();
  // The failed close left the port wholly closed: a second Close asks nothing, and a fresh Open
  // succeeds.
  EXPECT_NO_THROW(port.Close());  // closed now: nothing happens
  EXPECT_TRUE(os.calls().empty());
  EXPECT_NO_THROW(port.Open());
  EXPECT_TRUE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeUartCloseFailure,
                         testing::Values(CloseFailure{"dtr_clear", 1, msg::kEscape},
                                         CloseFailure{"rts_clear", 2, msg::kEscape},
                                         CloseFailure{"flush", 3, msg::kPurge}),
                         [](const testing::TestParamInfo<CloseFailure>& info) {
                           return info.param.label;
                         });

// A failing close() of the descriptor raises nothing, and the port still counts as disconnected.
TEST_F(FakeUart, FailingCloseOfTheDescriptorItselfIsNotAnError) {
  os.fail = [](const Call& c) { return c.kind == Kind::kClose ? EIO : 0; };
  EXPECT_NO_THROW(port.Close());
  EXPECT_FALSE(port.Connected());
}

// The open reads the settings and writes them once, with only CLOCAL added to c_cflag. The input,
// output and local flag words are left as found, and no modem output is touched. This close has no
// settings call, so the fake keeps CLOCAL for the second open.
TEST(FakeUartOpen, SetsClocalAloneWhenItIsClear) {
  FakeMachine machine;
  SyscallRecorder os(Mode::kFakeDevice);
  const termios before = os.settings;
  ASSERT_FALSE(before.c_cflag & CLOCAL);
  TBComPort port;
  machine.Configure(port, "ttyUSB0");
  port.Open();
  ASSERT_EQ(os.Count(Kind::kTcsetattr), 1);
  EXPECT_EQ(os.calls().back().kind, Kind::kTcsetattr);
  EXPECT_EQ(static_cast<tcflag_t>(os.calls().back().value), before.c_cflag | CLOCAL);
  EXPECT_EQ(os.settings.c_iflag, before.c_iflag);
  EXPECT_EQ(os.settings.c_oflag, before.c_oflag);
  EXPECT_EQ(os.settings.c_lflag, before.c_lflag);
  EXPECT_EQ(os.CountIoctl(TIOCMBIS) + os.CountIoctl(TIOCMBIC), 0);  // open sets no line

  port.Close();
  os.Clear();
  port.Open();  // already set: nothing to write
  EXPECT_EQ(os.Count(Kind::kTcgetattr), 1);
  EXPECT_EQ(os.Count(Kind::kTcsetattr), 0);
}

// TIOCMGET is refused here as ENOTTY or EINVAL. The open raises the port's own message and frees
// the descriptor after one TIOCNXCL. Because no settings write was made, the lines are checked
// before CLOCAL is written.
TEST(FakeUartOpen, ADriverWithoutModemLinesIsRefusedAndReleased) {
  for (const int error : {ENOTTY, EINVAL}) {
    SCOPED_TRACE(error);
    FakeMachine machine;
    SyscallRecorder os(Mode::kFakeDevice);
    os.fail = [&](const Call& c) { return c.request == TIOCMGET ? error : 0; };
    TBComPort port;
    machine.Configure(port, "ttyUSB0");
    EXPECT_EQ(ErrorOf([&] { port.Open(); }),
              "ttyUSB0 opened, but it does not report its modem lines");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(os.open_fakes(), 0);
    EXPECT_EQ(os.CountIoctl(TIOCNXCL), 1);
    EXPECT_EQ(os.Count(Kind::kTcsetattr), 0);
  }
}

// The adapter pulled out: from some call on, every ioctl fails.
TEST_F(FakeUart, UnpluggedAdapterFailsEachCallAndStaysOpenUntilClosed) {
  // The RTS raise is the first ioctl and succeeds; from the next ioctl on, each one fails. The
  // failures raise errors but leave the port connected. Close then raises kEscape from its DTR
  // clear and still frees the descriptor.
  port.SetRTS(true);
  os.fail = [](const Call& c) { return c.kind == Kind::kIoctl && c.ordinal >= 2 ? EIO : 0; };
  EXPECT_EQ(ErrorOf([&] { port.SetDTR(false); }), msg::kEscape);
  EXPECT_EQ(ErrorOf([&] { port.ModemStatus(); }), msg::kModemStatus);
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), msg::kEscape);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.open_fakes(), 0);
}

// The second port, on ttyUSB1, is destroyed at the brace while every ioctl fails. One fake left
// open shows that its descriptor was released all the same.
TEST_F(FakeUart, DestructorReleasesEvenWhenClearingFails) {
  {
    TBComPort other;
    machine.Configure(other, "ttyUSB1");
    other.Open();
    os.fail = [](const Call& c) { return c.kind == Kind::kIoctl ? EIO : 0; };
  }
  EXPECT_EQ(os.open_fakes(), 1);  // only the fixture's port
}

// The home marker needs both inputs; DSR alone (DCD dropped as the selector
// leaves home) is no marker, found out with the second reading.
TEST_F(FakeUart, HomeMarkerWithDsrAloneIsFalseAfterTwoReadings) {
  // The two TIOCMGETs and nothing else: the marker costs no line changes, only readings.
  os.modem_inputs = TIOCM_DSR;
  window::ComPortLines lines(port);
  EXPECT_FALSE(tester::HomeMarker(lines));
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 2);
  EXPECT_EQ(os.calls().size(), 2u);
}

// Four calls in all. The selector pulse is one TIOCMBIC followed by one TIOCMBIS, and the marker
// and the contact share two TIOCMGET readings between them.
TEST_F(FakeUart, PrimitivesCostOneCallPerLineOperation) {
  os.modem_inputs = TIOCM_CTS;  // probe on the wire, selector away from home
  window::ComPortLines lines(port);
  tester::PulseSelector(lines);
  EXPECT_FALSE(tester::HomeMarker(lines));
  EXPECT_TRUE(tester::ProbeContact(lines));
  ASSERT_EQ(os.calls().size(), 4u);
  EXPECT_EQ(os.calls()[0].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(os.calls()[1].request, static_cast<unsigned long>(TIOCMBIS));
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 2);
}

}  // namespace
