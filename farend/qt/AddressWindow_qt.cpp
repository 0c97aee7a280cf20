// Implemented: the address window as a Qt top-level widget.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include "farend/AddressWindow.h"

namespace farend {

struct AddressWindow::Impl {
  QWidget window;
};

// Builds the window and shows it at once: a hint, then the QR code of the first address when it
// encodes, then every address, one per line. The labels and the layout are parented to the widget
// in Impl, so they go when Impl does.
AddressWindow::AddressWindow(const std::vector<std::string>& addresses)
    : impl_(std::make_unique<Impl>()) {
  QWidget& w = impl_->window;
  w.setWindowTitle(QString::fromUtf8(kAddressWindowTitle));
  // Closing this window does not count toward Qt quitting when the application's last window
  // closes.
  w.setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(&w);
  auto* hint = new QLabel(QString::fromUtf8("Откройте на телефоне (та же сеть):"), &w);
  layout->addWidget(hint);
  const std::string& first = addresses.front();
  const QrCode code = EncodeQr(first);
  // A size of zero means no code: the picture is left out and only the text shows.
  if (code.size > 0) {
    constexpr int kQuiet = kQrQuietModules, kScale = kQrModulePixels;
    // The image is built at one pixel per module, with a quiet border of kQuiet modules on each
    // side, and then scaled by kScale. A 25-module code with a 4-module border is 33 pixels square
    // before scaling.
    const int side = code.size + 2 * kQuiet;
    QImage image(side, side, QImage::Format_Mono);
    image.fill(1);
    for (int y = 0; y < code.size; ++y)
      for (int x = 0; x < code.size; ++x)
        if (code.dark[static_cast<std::size_t>(y) * code.size + x])
          image.setPixel(x + kQuiet, y + kQuiet, 0);
    auto* picture = new QLabel(&w);
    picture->setObjectName("qr");
    picture->setPixmap(QPixmap::fromImage(image.scaled(side * kScale, side * kScale)));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
  }
  QString text;
  // Each address ends in a newline, and trimmed drops the last one.
  for (const std::string& a : addresses) text += QString::fromStdString(a) + "\n";
  auto* where = new QLabel(text.trimmed(), &w);
  where->setObjectName("addresses");
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(where);
  w.show();
}

AddressWindow::~AddressWindow() = default;

}  // namespace farend
