#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>

#include "WindowFixture.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit PCM wave file of silence.
std::string Wav(unsigned rate, unsigned frames) {
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::uint32_t data = frames * 2;
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0');
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

enum class Outcome { Played, Missing, Error };

struct FileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  Outcome outcome;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class Announce : public WindowTest, public ::testing::WithParamInterface<FileCase> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    dir_ = fs::temp_directory_path() / ("wireprobe-announce-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    WindowTest::TearDown();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  fs::path dir_, old_;
};

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST_P(Announce, ActsOnWhatTheFileIs) {
  const FileCase& c = GetParam();
  c.make("7.wav");
  box.SetProbe(7);
  Create();
  ASSERT_TRUE(state.SoundOn);
  form->Label2->SetCaption("ош.счета");

  struct During {
    std::string status, notice, number;
    bool noticeVisible = false;
  } during;
  std::string statusAfter;
  clock.onSleep = [&](unsigned) {
    during = {form->Label2->Caption(), form->Label1->Caption(), form->Panel2->Caption(),
              form->Label1->isVisible()};
  };
  onCall = [&] {
    // The first port call after the announcement: the next step has begun.
    if (!clock.sleeps.empty() && !state.ExitRequested) {
      statusAfter = form->Label2->Caption();
      EXPECT_FALSE(form->Panel2->isVisible());
      EXPECT_FALSE(form->Label1->isVisible());
      state.ExitRequested = true;
    }
  };
  std::string numberAtError, statusAtError;
  dialogs.onError = [&] {
    numberAtError = form->Panel2->isVisible() ? form->Panel2->Caption() : "";
    statusAtError = form->Label2->Caption();
    PostCloseRequest(form);
  };
  Run();

  switch (c.outcome) {
    case Outcome::Played:
      EXPECT_EQ(clock.sleeps, std::vector<unsigned>{850});
      EXPECT_EQ(during.status, "850  ");
      EXPECT_EQ(during.number, "7");
      EXPECT_EQ(statusAfter, "");
      EXPECT_TRUE(dialogs.errors.empty());
      break;
    case Outcome::Missing:
      EXPECT_EQ(clock.sleeps, std::vector<unsigned>{400});
      EXPECT_TRUE(during.noticeVisible);
      EXPECT_EQ(during.notice, "Отсутствует звуковой файл 7.wav ");
      EXPECT_EQ(statusAfter, "ош.счета");
      EXPECT_TRUE(dialogs.errors.empty());
      break;
    case Outcome::Error:
      ASSERT_EQ(dialogs.errors.size(), 1u);
      EXPECT_FALSE(dialogs.errors[0].text.empty());
      EXPECT_TRUE(clock.sleeps.empty());
      EXPECT_EQ(numberAtError, "7");
      EXPECT_EQ(statusAtError, "ош.счета");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Announce,
    ::testing::Values(
        FileCase{"Wav850ms", [](const fs::path& p) { Write(p, Wav(8000, 6800)); }, Outcome::Played},
        FileCase{"Absent", [](const fs::path&) {}, Outcome::Missing},
        FileCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }, Outcome::Missing},
        FileCase{"Empty", [](const fs::path& p) { Write(p, ""); }, Outcome::Error},
        FileCase{"RandomBytes", [](const fs::path& p) { Write(p, RandomBytes(4096)); },
                 Outcome::Error},
        FileCase{"TruncatedHeader",
                 [](const fs::path& p) { Write(p, Wav(8000, 6800).substr(0, 20)); },
                 Outcome::Error}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
