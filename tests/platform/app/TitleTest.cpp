// The error box's caption, as each back end makes it from the program's file.
#include <gtest/gtest.h>

#include <utility>

#include "platform/app/TApplication.h"

namespace {

// Each case pairs a program path with the caption TitleOf must give; the backslash paths are
// checked on Windows only.
TEST(ErrorBoxCaption, IsTheProgramFileNameCutAtItsFirstFullStop) {
  // Only the last path part counts, cut at its first full stop, first letter upper case and the
  // rest lower, Cyrillic too; a leading full stop leaves nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/wireprobe", "wireprobe"},
      {"WIREPROBE.EXE", "Wireprobe"},
      {"/usr/bin/Wire.Probe.exe", "Wire"},
      {"/opt/My.Tools/WireProbe-Demo", "Wireprobe-demo"},
      {"/home/op/ПРОЗВОНКА.exe", "Прозвонка"},
      {"w.exe", "w"},
      {"/usr/bin/.hidden", ""},
#ifdef _WIN32
      {"C:\\Program Files\\Wire.Probe\\WIREPROBE.EXE", "Wireprobe"},
      {"\\\\?\\D:\\Цех\\ПРОЗВОНКА-2.Exe", "Прозвонка-2"},
#endif
  };
  for (auto [path, caption] : cases) EXPECT_EQ(app::TApplication::TitleOf(path), caption) << path;
}

}  // namespace
