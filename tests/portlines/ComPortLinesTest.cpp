// The port's modem-status bits as the tester reads them: a swapped pair here
// would have the scan take the probe for the home marker.
#include <gtest/gtest.h>

#include "portlines/ComPortLines.h"

namespace {

struct BitsCase {
  const char* name;
  unsigned modemStatus;
  tester::ModemSignals signals;
};

TEST(ComPortLines, EachInputBitBecomesTheTestersOwn) {
  using namespace serial;
  const BitsCase cases[] = {
      {"none", 0, 0},
      {"cts", kCtsOn, tester::kCTS},
      {"dsr", kDsrOn, tester::kDSR},
      {"ring", kRingOn, tester::kRING},
      {"dcd", kRlsdOn, tester::kDCD},
      {"home", kDsrOn | kRlsdOn, tester::kDSR | tester::kDCD},
      {"all", kCtsOn | kDsrOn | kRingOn | kRlsdOn,
       tester::kCTS | tester::kDSR | tester::kRING | tester::kDCD},
      {"other bits", 0x0F | 0x100, 0},
  };
  for (const BitsCase& c : cases)
    EXPECT_EQ(portlines::SignalsOf(c.modemStatus), c.signals) << c.name;
}

}  // namespace
