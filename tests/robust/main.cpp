#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Never the machine's own display or sound.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
