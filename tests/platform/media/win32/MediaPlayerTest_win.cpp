// TMediaPlayer's Win32 back end: what it asks of the media control layer
// (through its seam), and real files under Wine.

#include <gtest/gtest.h>
// The media layer's header needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/win32/Calls_win.h"
#include "platform/win32/Text_win.h"

using media::EMCIDeviceError;
using media::TMediaPlayer;

namespace {

// --- The media control layer of our own ---

struct Command {
  UINT message;
  DWORD_PTR flags;
  MCIDEVICEID device;
  std::wstring element;  // MCI_OPEN: the file name
  bool typeGiven;        // MCI_OPEN: a device type named
  DWORD from;            // MCI_PLAY
  DWORD timeFormat;      // MCI_SET
};

struct FakeMci {
  std::vector<Command> commands;
  UINT failing = 0;  // the message that fails
  MCIERROR failure = MCIERR_INTERNAL;
  MCIDEVICEID nextDevice = 7;
  DWORD_PTR length = 850;  // what MCI_STATUS reports

  FakeMci() {
    current = this;
    media::SetMciSendCommand(Send);
  }
  ~FakeMci() {
    media::SetMciSendCommand(nullptr);
    current = nullptr;
  }

  static inline FakeMci* current = nullptr;
  static MCIERROR WINAPI Send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR p) {
    Command c{message, flags, device, L"", false, 0, 0};
    if (message == MCI_OPEN) {
      auto* open = reinterpret_cast<MCI_OPEN_PARMSW*>(p);
      c.element = open->lpstrElementName;
      c.typeGiven = (flags & MCI_OPEN_TYPE) != 0 || open->lpstrDeviceType != nullptr;
    }
    if (message == MCI_PLAY) c.from = reinterpret_cast<MCI_PLAY_PARMS*>(p)->dwFrom;
    if (message == MCI_SET) c.timeFormat = reinterpret_cast<MCI_SET_PARMS*>(p)->dwTimeFormat;
    current->commands.push_back(c);
    if (message == current->failing) return current->failure;
    if (message == MCI_OPEN)
      reinterpret_cast<MCI_OPEN_PARMSW*>(p)->wDeviceID = current->nextDevice++;
    if (message == MCI_STATUS) reinterpret_cast<MCI_STATUS_PARMS*>(p)->dwReturn = current->length;
    return 0;
  }
};

struct Refusal {
  std::string text;
  int kind = -1;  // a MediaErrorKind
};

Refusal OpenFailure(TMediaPlayer& player) {
  try {
    player.Open();
  } catch (const EMCIDeviceError& e) {
    return {e.what(), static_cast<int>(e.Kind())};
  }
  return {};
}

// --- Files of the test's own ---

std::string TempPath(const std::string& name) {
  wchar_t dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  return wintext::Utf8(dir) + "wireprobe-" + std::to_string(::GetCurrentProcessId()) + "-" + name;
}

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}

// A PCM WAV, 8000 Hz mono 16 bit, of `ms` milliseconds of a quiet tone. Its
// header claims `claimed` bytes of data when given, whatever it holds, and
// `before` stands between the format and the data.
std::string Wav(unsigned ms, std::optional<std::uint32_t> claimed = std::nullopt,
                const std::string& before = "") {
  const std::uint32_t frames = 8 * ms;
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) Put16(data, static_cast<std::uint16_t>((i % 16) * 64));
  const std::uint32_t dataSize = claimed.value_or(static_cast<std::uint32_t>(data.size()));
  std::string wav = "RIFF";
  Put32(wav, 36 + static_cast<std::uint32_t>(before.size()) + dataSize);
  wav += "WAVEfmt ";
  Put32(wav, 16);
  Put16(wav, 1);      // PCM
  Put16(wav, 1);      // mono
  Put32(wav, 8000);   // frames per second
  Put32(wav, 16000);  // bytes per second
  Put16(wav, 2);      // bytes per frame
  Put16(wav, 16);     // bits per sample
  wav += before;
  wav += "data";
  Put32(wav, dataSize);
  return wav + data;
}

// What a writer that never went back to fill in the sizes leaves.
constexpr std::uint32_t kLyingSize = 0x7FFFFFF0;
// What the media layer makes of that at 16000 bytes a second.
constexpr DWORD_PTR kLyingMs = 134217727;

// A chunk of an odd size, padded, as a LIST chunk of tags might be.
std::string OddChunk() {
  std::string chunk = "LIST";
  Put32(chunk, 5);
  return chunk + "INFOx" + '\0';
}

class File {
 public:
  File(const std::string& name, const std::string& content) : path_(TempPath(name)) {
    std::ofstream(std::filesystem::path(wintext::Wide(path_)), std::ios::binary) << content;
  }
  ~File() { ::DeleteFileW(wintext::Wide(path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(1234);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(random() & 0xff);
  return s;
}

std::string SystemText(MCIERROR error) {
  wchar_t text[MAXERRORLENGTH] = {};
  ::mciGetErrorStringW(error, text, MAXERRORLENGTH);
  return wintext::Utf8(text);
}

}  // namespace

TEST(MediaPlayerMci, OpensByNameAloneCountsMillisecondsAndPlaysFromTheStartWithoutWaiting) {
  FakeMci mci;
  TMediaPlayer player;
  player.FileName = "7.wav";
  player.Open();
  EXPECT_EQ(player.Length(), 850u);
  player.Play();
  player.Close();
  player.Close();  // closed: nothing more

  ASSERT_EQ(mci.commands.size(), 5u);
  const Command& open = mci.commands[0];
  EXPECT_EQ(open.message, UINT{MCI_OPEN});
  EXPECT_EQ(open.element, L"7.wav");
  EXPECT_FALSE(open.typeGiven);  // the extension picks the device
  EXPECT_TRUE(open.flags & MCI_OPEN_ELEMENT);
  EXPECT_EQ(mci.commands[1].message, UINT{MCI_SET});
  EXPECT_EQ(mci.commands[1].timeFormat, DWORD{MCI_FORMAT_MILLISECONDS});
  EXPECT_EQ(mci.commands[1].device, 7u);
  EXPECT_EQ(mci.commands[2].message, UINT{MCI_STATUS});
  const Command& play = mci.commands[3];
  EXPECT_EQ(play.message, UINT{MCI_PLAY});
  EXPECT_EQ(play.from, 0u);
  EXPECT_TRUE(play.flags & MCI_FROM);
  EXPECT_FALSE(play.flags & (MCI_WAIT | MCI_NOTIFY));
  EXPECT_EQ(mci.commands[4].message, UINT{MCI_CLOSE});
  EXPECT_EQ(mci.commands[4].device, 7u);
}

TEST(MediaPlayerMci, OpeningAgainClosesTheFileStillOpen) {
  FakeMci mci;
  TMediaPlayer player;
  player.Open();
  player.Open();
  ASSERT_EQ(mci.commands.size(), 5u);
  EXPECT_EQ(mci.commands[2].message, UINT{MCI_CLOSE});
  EXPECT_EQ(mci.commands[2].device, 7u);
  EXPECT_EQ(mci.commands[3].message, UINT{MCI_OPEN});
}

TEST(MediaPlayerMci, AFailedOpenRaisesTheSystemsTextAndLeavesThePlayerClosed) {
  using media::MediaErrorKind;
  const struct {
    MCIERROR error;
    std::string text;
    MediaErrorKind kind;
  } cases[] = {
      {MCIERR_INVALID_FILE, SystemText(MCIERR_INVALID_FILE), MediaErrorKind::kNotASound},
      {MCIERR_FILE_NOT_FOUND, SystemText(MCIERR_FILE_NOT_FOUND), MediaErrorKind::kUnreadable},
      {MCIERR_FILE_READ, SystemText(MCIERR_FILE_READ), MediaErrorKind::kUnreadable},
      {MCIERR_UNSUPPORTED_FUNCTION, SystemText(MCIERR_UNSUPPORTED_FUNCTION),
       MediaErrorKind::kUnsupported},
      {MCIERR_EXTENSION_NOT_FOUND, SystemText(MCIERR_EXTENSION_NOT_FOUND),
       MediaErrorKind::kNoDecoder},
      {MCIERR_CANNOT_LOAD_DRIVER, SystemText(MCIERR_CANNOT_LOAD_DRIVER),
       MediaErrorKind::kNoDecoder},
      {MCIERR_OUT_OF_MEMORY, SystemText(MCIERR_OUT_OF_MEMORY), MediaErrorKind::kOther},
      {0x7ff0, "Unknown error code", MediaErrorKind::kOther},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.text.empty());
    FakeMci mci;
    mci.failing = MCI_OPEN;
    mci.failure = c.error;
    TMediaPlayer player;
    const Refusal refusal = OpenFailure(player);
    EXPECT_EQ(refusal.text, c.text) << c.error;
    EXPECT_EQ(refusal.kind, static_cast<int>(c.kind)) << c.error;
    EXPECT_EQ(player.Length(), std::nullopt);
    player.Play();
    player.Close();
    EXPECT_EQ(mci.commands.size(), 1u) << "a closed player asks nothing more";
  }
}

TEST(MediaPlayerMci, FailuresToReadTheLengthOrToPlayRaiseNothing) {
  for (const UINT failing : {UINT{MCI_SET}, UINT{MCI_STATUS}, UINT{MCI_PLAY}}) {
    FakeMci mci;
    mci.failing = failing;
    TMediaPlayer player;
    EXPECT_NO_THROW(player.Open());
    if (failing == MCI_STATUS) {
      EXPECT_EQ(player.Length(), std::nullopt);
    } else {
      EXPECT_EQ(player.Length(), 850u);
    }
    EXPECT_NO_THROW(player.Play());
    player.Close();
    EXPECT_EQ(mci.commands.back().message, UINT{MCI_CLOSE}) << failing;
  }
}

// The media layer reports the length that a wave file's header claims; the
// player holds it to what the file's data lasts at its byte rate, and leaves
// every other length as the layer reports it.
TEST(MediaPlayerMci, AWaveFilesLengthIsNoMoreThanItsDataLasts) {
  std::string noRate = Wav(850, kLyingSize);
  noRate[28] = noRate[29] = noRate[30] = noRate[31] = '\0';
  const struct {
    const char* what;
    std::string content;
    DWORD_PTR reported;
    unsigned length;
  } cases[] = {
      {"a header that claims 0x7FFFFFF0 bytes", Wav(850, kLyingSize), kLyingMs, 850},
      {"a file cut short", Wav(850, 16000), 1000, 850},
      {"a chunk of an odd size before the data", Wav(850, kLyingSize, OddChunk()), kLyingMs, 850},
      {"a header that claims what is there", Wav(850), 850, 850},
      {"the layer's own rounding of a true header", Wav(850), 851, 851},
      {"data beyond what the header claims", Wav(850, 8000), 500, 500},
      {"the layer's length shorter still", Wav(850, kLyingSize), 300, 300},
      {"no byte rate to count by", noRate, kLyingMs, unsigned{kLyingMs}},
      {"no wave file", "MThd" + RandomBytes(100), 4000, 4000},
      {"a wave file without its data chunk", Wav(850).substr(0, 36), 700, 700},
  };
  for (const auto& c : cases) {
    const File file("held.wav", c.content);
    FakeMci mci;
    mci.length = c.reported;
    TMediaPlayer player;
    player.FileName = file.path();
    player.Open();
    EXPECT_EQ(player.Length(), c.length) << c.what;
    player.Close();
    EXPECT_EQ(player.Length(), std::nullopt) << c.what;
  }
}

TEST(MediaPlayerMci, AFileGoneAfterOpeningKeepsTheLayersLength) {
  FakeMci mci;
  mci.length = kLyingMs;
  TMediaPlayer player;
  player.FileName = TempPath("never-written.wav");
  player.Open();
  EXPECT_EQ(player.Length(), unsigned{kLyingMs});
}

// The layer's DLL, loaded by the player itself: a DLL that is not there, or
// that is no media control layer, is a device that is not installed, in the
// system's own words.
TEST(MediaPlayerMci, ALayerThatCannotBeLoadedIsRefusedInTheSystemsWords) {
  wchar_t folder[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(folder, MAX_PATH), 0u);
  const std::wstring system = folder;
  const struct {
    std::wstring path;
    DWORD error;
  } cases[] = {
      {system + L"\\wireprobe-no-such-layer.dll", ERROR_MOD_NOT_FOUND},
      {system + L"\\kernel32.dll", ERROR_PROC_NOT_FOUND},
  };
  for (const auto& c : cases) {
    const std::string path = wintext::Utf8(c.path);
    try {
      media::LoadMci(c.path);
      ADD_FAILURE() << path << " was taken for the media control layer";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.what(), wintext::SystemErrorText(c.error)) << path;
      EXPECT_FALSE(std::string(e.what()).empty()) << path;
      EXPECT_EQ(e.Kind(), media::MediaErrorKind::kNoDecoder) << path;
    }
  }
  const media::MciEntries& layer = media::SystemMci();
  const HMODULE winmm = ::GetModuleHandleW(L"winmm.dll");
  ASSERT_NE(winmm, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(layer.sendCommand),
            reinterpret_cast<void*>(::GetProcAddress(winmm, "mciSendCommandW")));
  EXPECT_EQ(reinterpret_cast<void*>(layer.errorString),
            reinterpret_cast<void*>(::GetProcAddress(winmm, "mciGetErrorStringW")));
}

// The real media control layer, under Wine.

TEST(MediaPlayerReal, AWaveFileTellsItsLengthInMilliseconds) {
  const File wav("850.wav", Wav(850));
  TMediaPlayer player;
  player.FileName = wav.path();
  player.Open();
  EXPECT_EQ(player.Length(), 850u);
  player.Play();  // with or without a sound device: nothing raised
  player.Close();
  EXPECT_EQ(player.Length(), std::nullopt);
}

TEST(MediaPlayerReal, AWaveFileWhoseHeaderClaimsMoreLastsWhatItHolds) {
  const File wav("lying.wav", Wav(850, kLyingSize));
  TMediaPlayer player;
  player.FileName = wav.path();
  player.Open();
  EXPECT_EQ(player.Length(), 850u);
  player.Close();
}

TEST(MediaPlayerReal, FilesThatCannotBeOpenedRaiseTheSystemsText) {
  const File garbage("garbage.wav", RandomBytes(4096));
  const File empty("empty.wav", "");
  using media::MediaErrorKind;
  const struct {
    std::string path;
    std::string text;
    MediaErrorKind kind;
  } cases[] = {
      {garbage.path(), SystemText(MCIERR_INVALID_FILE), MediaErrorKind::kNotASound},
      {empty.path(), SystemText(MCIERR_INVALID_FILE), MediaErrorKind::kNotASound},
      {TempPath("missing.wav"), SystemText(MCIERR_FILE_NOT_FOUND), MediaErrorKind::kUnreadable},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.text.empty());
    TMediaPlayer player;
    player.FileName = c.path;
    const Refusal refusal = OpenFailure(player);
    EXPECT_EQ(refusal.text, c.text) << c.path;
    EXPECT_EQ(refusal.kind, static_cast<int>(c.kind)) << c.path;
    EXPECT_EQ(player.Length(), std::nullopt);
  }
}
