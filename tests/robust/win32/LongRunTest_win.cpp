// A shift on the shop floor under Wine: the retry question answered a
// thousand times, a hundred thousand scan steps with a showing and its sound
// every turn. What the process holds (the system's handles, GDI and USER
// objects, memory) must not grow with either: on a real Windows a GDI
// object leaked per showing ends a long session at the system's limit of
// 10,000 a process.

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <set>

#include "tests/support/Files.h"
#include "tests/support/SoundBytes.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"
#include "tests/window/win32/ImportHook_win.h"

namespace {

using sim::Op;
using sim::PortKind;

// The system's first allocations (the sound layer's, the fonts' caches) fall
// into the first rounds; a leak of a few hundred bytes a round over a
// thousand rounds or more is well above this.
constexpr std::size_t kPrivateSlackKb = 512;

// GDI objects (DCs among them) the program's own code made or took and has not
// given back. Wine keeps no count a process can ask for (GetGuiResources is
// not implemented there), so where the system cannot tell, the program's own
// calls are counted instead.
long ownGdiObjects = 0;
std::vector<std::unique_ptr<ImportHook>> gdiHooks;

template <class F>
F Real(const char* name, const wchar_t* dll = L"gdi32.dll") {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(dll), name)));
}

HGDIOBJ Counted(HGDIOBJ object) {
  if (object != nullptr) ++ownGdiObjects;
  return object;
}

HFONT WINAPI CountedCreateFontW(int h, int w, int e, int o, int weight, DWORD i, DWORD u, DWORD s,
                                DWORD charset, DWORD op, DWORD cp, DWORD q, DWORD pf,
                                LPCWSTR face) {
  static const auto real = Real<decltype(&::CreateFontW)>("CreateFontW");
  return static_cast<HFONT>(
      Counted(real(h, w, e, o, weight, i, u, s, charset, op, cp, q, pf, face)));
}
HBRUSH WINAPI CountedCreateSolidBrush(COLORREF c) {
  static const auto real = Real<decltype(&::CreateSolidBrush)>("CreateSolidBrush");
  return static_cast<HBRUSH>(Counted(real(c)));
}
HPEN WINAPI CountedCreatePen(int style, int width, COLORREF c) {
  static const auto real = Real<decltype(&::CreatePen)>("CreatePen");
  return static_cast<HPEN>(Counted(real(style, width, c)));
}
HBITMAP WINAPI CountedCreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
  static const auto real = Real<decltype(&::CreateBitmap)>("CreateBitmap");
  return static_cast<HBITMAP>(Counted(real(w, h, planes, bits, data)));
}
HBITMAP WINAPI CountedCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                       HANDLE section, DWORD offset) {
  static const auto real = Real<decltype(&::CreateDIBSection)>("CreateDIBSection");
  return static_cast<HBITMAP>(Counted(real(dc, info, usage, bits, section, offset)));
}
BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
  static const auto real = Real<decltype(&::DeleteObject)>("DeleteObject");
  const BOOL deleted = real(object);
  if (deleted) --ownGdiObjects;
  return deleted;
}
HDC WINAPI CountedGetDC(HWND hwnd) {
  static const auto real = Real<decltype(&::GetDC)>("GetDC", L"user32.dll");
  return static_cast<HDC>(Counted(real(hwnd)));
}
int WINAPI CountedReleaseDC(HWND hwnd, HDC dc) {
  static const auto real = Real<decltype(&::ReleaseDC)>("ReleaseDC", L"user32.dll");
  const int released = real(hwnd, dc);
  if (released) --ownGdiObjects;
  return released;
}
// The icon's bitmaps it hands out are the caller's to delete.
BOOL WINAPI CountedGetIconInfo(HICON icon, PICONINFO info) {
  static const auto real = Real<decltype(&::GetIconInfo)>("GetIconInfo", L"user32.dll");
  const BOOL got = real(icon, info);
  if (got) {
    Counted(info->hbmColor);
    Counted(info->hbmMask);
  }
  return got;
}

void CountOwnGdiObjects() {
  const std::pair<const char*, FARPROC> replacements[] = {
      {"CreateFontW", reinterpret_cast<FARPROC>(CountedCreateFontW)},
      {"CreateSolidBrush", reinterpret_cast<FARPROC>(CountedCreateSolidBrush)},
      {"CreatePen", reinterpret_cast<FARPROC>(CountedCreatePen)},
      {"CreateBitmap", reinterpret_cast<FARPROC>(CountedCreateBitmap)},
      {"CreateDIBSection", reinterpret_cast<FARPROC>(CountedCreateDIBSection)},
      {"DeleteObject", reinterpret_cast<FARPROC>(CountedDeleteObject)},
  };
  for (auto [name, replacement] : replacements)
    gdiHooks.push_back(std::make_unique<ImportHook>(
        ::GetProcAddress(::GetModuleHandleW(L"gdi32.dll"), name), replacement));
  const std::pair<const char*, FARPROC> userReplacements[] = {
      {"GetDC", reinterpret_cast<FARPROC>(CountedGetDC)},
      {"ReleaseDC", reinterpret_cast<FARPROC>(CountedReleaseDC)},
      {"GetIconInfo", reinterpret_cast<FARPROC>(CountedGetIconInfo)},
  };
  for (auto [name, replacement] : userReplacements)
    gdiHooks.push_back(std::make_unique<ImportHook>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name), replacement));
}

// The windows of this thread, children included: the USER objects the
// program makes again and again, if any.
BOOL CALLBACK CountWindow(HWND hwnd, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  ::EnumChildWindows(hwnd, CountWindow, count);
  return TRUE;
}

// The handles the process holds, found one by one where the system does not
// count them (Wine answers GetProcessHandleCount with 0). Handles are given
// out lowest value first, so a leak shows among the first few thousand.
DWORD HandlesFoundOneByOne() {
  DWORD n = 0;
  for (ULONG_PTR value = 4; value < 4 * 8192; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++n;
  }
  return n;
}

struct Holdings {
  DWORD handles = 0;
  long gdi = 0, user = 0;
  std::size_t privateKb = 0;
  bool handlesFromSystem = true, gdiFromSystem = false, userFromSystem = false;
};

Holdings Read() {
  Holdings h;
  const HANDLE self = ::GetCurrentProcess();
  if (!::GetProcessHandleCount(self, &h.handles) || h.handles == 0) {
    // The media layer's player thread of the last sound may still be on its
    // way out, its handle with it: a handle that goes is no leak.
    h.handles = HandlesFoundOneByOne();
    for (int look = 0; look < 4; ++look) {
      ::Sleep(20);
      h.handles = std::min(h.handles, HandlesFoundOneByOne());
    }
    h.handlesFromSystem = false;
  }
  ::SetLastError(ERROR_SUCCESS);
  h.gdi = static_cast<long>(::GetGuiResources(self, GR_GDIOBJECTS));
  h.gdiFromSystem = h.gdi != 0;
  if (!h.gdiFromSystem) h.gdi = ownGdiObjects;
  h.user = static_cast<long>(::GetGuiResources(self, GR_USEROBJECTS));
  h.userFromSystem = h.user != 0;
  if (!h.userFromSystem) {
    h.user = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&h.user));
  }
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  ::GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  // Wine leaves PrivateUsage at 0; PagefileUsage is the same count on Windows.
  h.privateKb = memory.PagefileUsage / 1024;
  return h;
}

void Report(const char* what, const Holdings& first, const Holdings& last) {
  std::printf(
      "%s: handles %lu -> %lu (%s), GDI objects %ld -> %ld (%s), USER objects %ld -> %ld (%s), "
      "private memory %zu kB -> %zu kB\n",
      what, first.handles, last.handles,
      first.handlesFromSystem ? "the system's count" : "found one by one", first.gdi, last.gdi,
      first.gdiFromSystem ? "the system's count" : "the program's own calls", first.user, last.user,
      first.userFromSystem ? "the system's count" : "the thread's windows", first.privateKb,
      last.privateKb);
}

void ExpectSameHoldings(const Holdings& first, const Holdings& last) {
  // The first look may still see a handle of the sound before it on its way
  // out; a handle that goes is no leak.
  EXPECT_LE(last.handles, first.handles);
  EXPECT_EQ(last.gdi, first.gdi);
  EXPECT_EQ(last.user, first.user);
  EXPECT_LE(last.privateKb, first.privateKb + kPrivateSlackKb);
}

// Over a long run Wine's heap and the media layer's threads move a little
// either way (a player thread on its way out, a heap grown once), by a step
// that comes once; a leak grows in every stretch of the run. So the run is
// looked at in two halves, and what is counted exactly stays exact.
void ExpectNoGrowthInEitherHalf(const Holdings& first, const Holdings& mid, const Holdings& last) {
  EXPECT_EQ(mid.gdi, first.gdi);
  EXPECT_EQ(last.gdi, first.gdi);
  EXPECT_EQ(mid.user, first.user);
  EXPECT_EQ(last.user, first.user);
  EXPECT_TRUE(mid.handles <= first.handles || last.handles <= mid.handles)
      << "handles " << first.handles << " -> " << mid.handles << " -> " << last.handles;
  EXPECT_TRUE(mid.privateKb <= first.privateKb + kPrivateSlackKb ||
              last.privateKb <= mid.privateKb + kPrivateSlackKb)
      << "private memory " << first.privateKb << " kB -> " << mid.privateKb << " kB -> "
      << last.privateKb << " kB";
}

class LongRunWin : public ::testing::Test, protected SimulatedProgram {
 protected:
  using SimulatedProgram::Run;  // not testing::Test's

  LongRunWin() : SimulatedProgram("robust_win_tests") {
    ownGdiObjects = 0;
    CountOwnGdiObjects();
  }
  ~LongRunWin() override { gdiHooks.clear(); }
  WorkingDir dir_;
};

TEST_F(LongRunWin, ThousandRetriesOfTheSearchHoldNothingMore) {
  constexpr std::size_t kRetries = 1000;
  // Each search lists, skips the busy port, and steps the silent one round.
  box.SetPorts({{"COM3", PortKind::Busy}, {"COM4", PortKind::Silent}});
  dialogs.answers.assign(kRetries, MessageAnswer::Ok);
  dialogs.answers.push_back(MessageAnswer::Cancel);
  Holdings first, last;
  std::size_t asked = 0;
  dialogs.onAsk = [&] {
    // The script's own record of the questions would grow with them.
    EXPECT_EQ(dialogs.questions.back().text, unit1::kRetryText);
    dialogs.questions.clear();
    ++asked;
    if (asked == 1) first = Read();
    if (asked == kRetries + 1) last = Read();
  };
  Create();
  ASSERT_EQ(asked, kRetries + 1);
  EXPECT_EQ(box.Calls(Op::List), kRetries + 1);
  EXPECT_TRUE(dialogs.errors.empty());
  Report("1000 retries", first, last);
  ExpectSameHoldings(first, last);
  Run();  // Cancel: the first tick ends it
}

TEST_F(LongRunWin, HundredThousandScanStepsWithShowingsHoldNothingMore) {
  constexpr std::uint64_t kSteps = 100'000, kWarmSteps = 10'000;
  constexpr unsigned kWires = 100;
  // The probe on one wire: its number shows and is spoken (a real sound file,
  // opened by the media layer every time) once a turn.
  box = sim::SimBox(kWires);
  box.SetProbe(7);
  WriteBytes("7.wav", WavBytes(1, 8000, 80, 160));
  Holdings first, mid, last;
  box.OnCall = [&](Op op) {
    if (op != Op::SetDTR || box.Calls(Op::SetDTR) % 2 != 0) return;
    const std::uint64_t steps = box.Calls(Op::SetDTR) / 2;
    if (steps == kWarmSteps) first = Read();
    if (steps == (kWarmSteps + kSteps) / 2) mid = Read();
    if (steps == kSteps) {
      last = Read();
      state.ExitRequested = true;
    }
  };
  Create();
  ASSERT_EQ(state.WireCount, kWires);
  Run();
  EXPECT_TRUE(dialogs.errors.empty());
  // A showing a turn, each as long as its sound.
  EXPECT_NEAR(static_cast<double>(clock.sleeps.size()), static_cast<double>(kSteps) / kWires, 3.0);
  for (unsigned ms : clock.sleeps) ASSERT_EQ(ms, 10u);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
  Report("10^5 scan steps, first half", first, mid);
  Report("10^5 scan steps, second half", mid, last);
  ExpectNoGrowthInEitherHalf(first, mid, last);
}

}  // namespace
