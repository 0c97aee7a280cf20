#include "platform/app/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

constexpr const char* kWineFonts = "/usr/share/wine/fonts/";

}  // namespace

void InstallStandInFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  bool haveTahoma = QFontDatabase::families().contains("Tahoma");
  for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
    if (QFontDatabase::addApplicationFont(QString(kWineFonts) + file) >= 0) haveTahoma = true;
  }
  if (!haveTahoma) QFont::insertSubstitution("Tahoma", "DejaVu Sans");
  QFont::insertSubstitutions("MS Sans Serif", {"Tahoma", "DejaVu Sans"});
}

QFont DesignFont(const char* family, int height, bool bold, bool italic) {
  QFont font(family);
  font.setPixelSize(height < 0 ? -height : height);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}
