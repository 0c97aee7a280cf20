/*
 * Checks three things. The far-end option is taken out of the arguments with its port, or the
 * default port when bare. Port values that are empty, out of 1 to 65535 or not plain digits throw.
 * Each new token is 32 lowercase hex digits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "farend/Start.h"
#include "farend/Token.h"

namespace {

struct OptionCase {
  std::vector<std::string> args;
  std::optional<unsigned short> port;
  std::vector<std::string> left;
};

TEST(FarEndOption, TakenOutWithItsPort) {
  // --far-endless must not be taken for the option and stays in the arguments.
  const std::vector<OptionCase> cases = {
      {{}, std::nullopt, {}},
      {{"--wires", "20"}, std::nullopt, {"--wires", "20"}},
      {{"--far-end"}, farend::kDefaultPort, {}},
      {{"--wires", "20", "--far-end=9001", "--probe", "7"},
       9001,
       {"--wires", "20", "--probe", "7"}},
      {{"--far-endless"}, std::nullopt, {"--far-endless"}},
  };
  // Each case is copied so TakeOption can change its args before they are compared with what
  // should be left.
  for (OptionCase c : cases) {
    EXPECT_EQ(farend::TakeOption(c.args), c.port);
    EXPECT_EQ(c.args, c.left);
  }
}

TEST(FarEndOption, RefusesWhatIsNoPort) {
  for (const char* bad : {"--far-end=", "--far-end=0", "--far-end=65536", "--far-end=x",
                          "--far-end=80x", "--far-end=-1"}) {
    std::vector<std::string> args{bad};
    EXPECT_THROW(farend::TakeOption(args), std::invalid_argument) << bad;
  }
}

TEST(FarEndToken, ThirtyTwoHexDigitsNewEachTime) {
  const std::string a = farend::NewToken(), b = farend::NewToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

}  // namespace
