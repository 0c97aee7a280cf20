/*
 * Checks that an address window, while its object exists, shows one visible top-level widget with
 * the addresses one per line and a square picture of the first address's code, and that the widget
 * is gone once the object is destroyed. A second test checks the encoder's output directly for a
 * QR size and the three finder squares.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "farend/AddressWindow.h"

namespace {

const std::vector<std::string> kAddresses = {"http://127.0.0.2:8057/00ff/",
                                             "http://127.0.0.1:8057/00ff/"};

// Looks only among visible top-level widgets with the window's title, so a hidden or closed window
// counts as absent.
QWidget* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QString::fromUtf8(farend::kAddressWindowTitle))
      return w;
  return nullptr;
}

TEST(AddressWindow, ShowsTheAddressesAndTheFirstOnesCodeUntilItGoes) {
  {
    farend::AddressWindow window(kAddresses);
    QWidget* w = Shown();
    ASSERT_NE(w, nullptr);
    const auto* text = w->findChild<QLabel*>("addresses");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), kAddresses[0] + "\n" + kAddresses[1]);
    const auto* qr = w->findChild<QLabel*>("qr");
    ASSERT_NE(qr, nullptr);
    const QImage picture = qr->pixmap().toImage();
    EXPECT_EQ(picture.width(), picture.height());
    EXPECT_GT(picture.width(), 100) << "big enough for a phone's camera";
  }
  // The scope above has ended, so the window's destructor has run and nothing with the title may
  // still be visible.
  EXPECT_EQ(Shown(), nullptr);
}

// The three finder squares that every reader looks for first, at the
// corners where the standard puts them: the code is a QR code of its size.
TEST(AddressWindow, TheCodeHasItsFinderSquares) {
  const farend::QrCode code = farend::EncodeQr(kAddresses[0]);
  ASSERT_GE(code.size, 21);
  // QR sizes run 21, 25, 29 and so on, 17 plus four per version, so size minus 17 is a multiple of
  // four; for example, 25 - 17 = 8.
  EXPECT_EQ((code.size - 17) % 4, 0);
  // Modules are stored row by row, so module (x, y) is at y * size + x.
  auto dark = [&](int x, int y) { return code.dark[static_cast<std::size_t>(y) * code.size + x]; };
  for (auto [x0, y0] : {std::pair{0, 0}, {code.size - 7, 0}, {0, code.size - 7}}) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_TRUE(dark(x0 + i, y0) && dark(x0 + i, y0 + 6) && dark(x0, y0 + i) &&
                  dark(x0 + 6, y0 + i));
    }
    // Inside each 7 by 7 square, the ring one module in is light and the centre module at offset 3
    // is dark.
    EXPECT_FALSE(dark(x0 + 1, y0 + 1));
    EXPECT_TRUE(dark(x0 + 3, y0 + 3));
  }
  // A different address is a different code.
  EXPECT_NE(farend::EncodeQr(kAddresses[1]).dark, code.dark);
}

}  // namespace
