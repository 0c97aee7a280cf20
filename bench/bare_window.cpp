// The start-up baseline: the least a Qt Widgets program does to show a window
// of the tester window's size with the design's texts in it, "57" in the big
// face and "exit" in the small one, so that fontconfig and a font engine load
// here as they do in the program. Built with BARE_WINDOW_EMPTY, an empty
// window of the same size: what the texts themselves cost.
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QWidget>

namespace {

class TextsWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
#ifndef BARE_WINDOW_EMPTY
    QPainter painter(this);
    QFont big("Tahoma");
    big.setPixelSize(467);
    big.setBold(true);
    big.setItalic(true);
    painter.setFont(big);
    painter.setPen(Qt::red);
    painter.drawText(QRect(8, 40, 801, 425), Qt::AlignCenter, "57");
    QFont small("MS Sans Serif");
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(Qt::black);
    painter.drawText(QRect(664, 0, 137, 33), Qt::AlignCenter, "exit");
#endif
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TextsWindow window;
  // The tester window's frame at 190,146 and its client area of 813 x 470.
  window.move(190, 146);
  window.resize(813, 470);
  window.setWindowTitle("bare");
  window.show();
  return app.exec();
}
