// The adapter over the real port component, on a fake device that answers
// the TIOCM* requests as a real UART would: each primitive costs the calls
// the tester logic counts on, and no more.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "portlines/ComPortLines.h"
#include "tests/platform/serial/posix/SerialTestSupport_posix.h"

namespace {

using serial_test::FakeUart;

// The home marker needs both inputs; DSR alone (DCD dropped as the selector
// leaves home) is no marker, found out with the second reading.
TEST_F(FakeUart, HomeMarkerWithDsrAloneIsFalseAfterTwoReadings) {
  os.modem_inputs = TIOCM_DSR;
  portlines::ComPortLines lines(port);
  EXPECT_FALSE(tester::HomeMarker(lines));
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 2);
  EXPECT_EQ(os.calls().size(), 2u);
}

TEST_F(FakeUart, PrimitivesCostOneCallPerLineOperation) {
  os.modem_inputs = TIOCM_CTS;  // probe on the wire, selector away from home
  portlines::ComPortLines lines(port);
  tester::PulseSelector(lines);
  EXPECT_FALSE(tester::HomeMarker(lines));
  EXPECT_TRUE(tester::ProbeContact(lines));
  ASSERT_EQ(os.calls().size(), 4u);
  EXPECT_EQ(os.calls()[0].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(os.calls()[1].request, static_cast<unsigned long>(TIOCMBIS));
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 2);
}

}  // namespace
