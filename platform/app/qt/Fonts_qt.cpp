#include <QFontDatabase>
#include <QStringList>

#include "platform/app/Fonts.h"
#include "platform/app/qt/QtNative.h"

namespace app {

namespace {

// Wine's free metric-compatible Tahoma (regular and bold, with Cyrillic),
// outside fontconfig's path; Qt synthesises its italic.
constexpr const char* kWineFonts = "/usr/share/wine/fonts/";

// The machine's families as they were before ours were added: asking Qt again
// after addApplicationFont makes it read the whole font database anew, which
// costs the window's first appearance a few hundred milliseconds.
QStringList& InstalledFamilies() {
  static QStringList families;
  return families;
}

}  // namespace

void InstallStandInFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  InstalledFamilies() = QFontDatabase::families();
  bool haveTahoma = InstalledFamilies().contains("Tahoma");
  if (QFontDatabase::addApplicationFont(QString(kWineFonts) + "tahoma.ttf") >= 0) haveTahoma = true;
  if (!haveTahoma) QFont::insertSubstitution("Tahoma", "DejaVu Sans");
  // Wine's MS Sans Serif is bitmap-only (13, 16, 20 px) and will not scale.
  QFont::insertSubstitutions("MS Sans Serif", {"Tahoma", "DejaVu Sans"});
}

bool FontInstalled(const std::string& family) {
  InstallStandInFonts();
  return InstalledFamilies().contains(QString::fromStdString(family));
}

QFont qt::ToQFont(const TFont& font) {
  QFont q(QString::fromStdString(font.Name));
  q.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
  q.setBold(font.Bold);
  q.setItalic(font.Italic);
  return q;
}

}  // namespace app
