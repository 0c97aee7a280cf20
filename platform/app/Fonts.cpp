#include "platform/app/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

constexpr const char* kWineFonts = "/usr/share/wine/fonts/";
// Wine's Tahoma Bold is barely heavier than its regular, and the wire number
// must read from across a bench. DejaVu Sans Condensed Bold is as heavy as the
// real Tahoma Bold and nearly as wide, so the digits keep their designed size.
constexpr const char* kHeavyBold = "DejaVu Sans Condensed";
bool haveHeavyBold = false;

}  // namespace

void InstallStandInFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  const QStringList families = QFontDatabase::families();
  haveHeavyBold = families.contains(kHeavyBold);
  bool haveTahoma = families.contains("Tahoma");
  if (QFontDatabase::addApplicationFont(QString(kWineFonts) + "tahoma.ttf") >= 0) haveTahoma = true;
  if (!haveTahoma) QFont::insertSubstitution("Tahoma", "DejaVu Sans");
  QFont::insertSubstitutions("MS Sans Serif", {"Tahoma", "DejaVu Sans"});
}

QFont DesignFont(const char* family, int height, bool bold, bool italic) {
  const bool heavy = bold && haveHeavyBold && QString(family) == "Tahoma";
  QFont font(heavy ? kHeavyBold : family);
  font.setPixelSize(height < 0 ? -height : height);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}
