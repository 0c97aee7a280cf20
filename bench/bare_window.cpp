// The start-up baseline: the least a Qt Widgets program does to show an empty
// window of the tester window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  // The tester window's frame at 190,146 and its client area of 813 x 470.
  window.move(190, 146);
  window.resize(813, 470);
  window.setWindowTitle("bare");
  window.show();
  return app.exec();
}
