// Turns the icon's XPM source into the PNG that the icon theme wants, and
// refuses an image of another size than the theme folder it is meant for.
#include <QImage>
#include <QString>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wp_xpm2png ICON.xpm ICON.png SIZE\n");
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]), "XPM");
  if (image.isNull()) {
    std::fprintf(stderr, "wp_xpm2png: cannot read %s\n", argv[1]);
    return 1;
  }
  const int size = std::stoi(argv[3]);
  if (image.width() != size || image.height() != size) {
    std::fprintf(stderr, "wp_xpm2png: %s is %dx%d, not %dx%d\n", argv[1], image.width(),
                 image.height(), size, size);
    return 1;
  }
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "wp_xpm2png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
