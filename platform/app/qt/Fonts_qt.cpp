#include <QFontDatabase>
#include <QStringList>

#include "platform/app/Fonts.h"
#include "platform/app/qt/Native_qt.h"

namespace app {

namespace {

// Wine's free metric-compatible Tahoma (regular and bold, with Cyrillic),
// outside fontconfig's path; Qt synthesises its italic.
constexpr const char* kWineFonts = "/usr/share/wine/fonts/";

// The families once ours are added. Asked once: every addApplicationFont
// after the first question makes Qt read the whole font database anew.
QStringList& InstalledFamilies() {
  static QStringList families;
  return families;
}

}  // namespace

void InstallStandInFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  // Only the regular face: it stands in for "MS Sans Serif" too, and the
  // bold digits are drawn in whatever face the window picks. Added before
  // anything asks the database, so that fontconfig's fonts are read once.
  QFontDatabase::addApplicationFont(QString(kWineFonts) + "tahoma.ttf");
  InstalledFamilies() = QFontDatabase::families();
  if (!InstalledFamilies().contains("Tahoma")) QFont::insertSubstitution("Tahoma", "DejaVu Sans");
  // Wine's MS Sans Serif is bitmap-only (13, 16, 20 px) and will not scale.
  QFont::insertSubstitutions("MS Sans Serif", {"Tahoma", "DejaVu Sans"});
}

bool FontInstalled(const std::string& family) {
  InstallStandInFonts();
  return InstalledFamilies().contains(QString::fromStdString(family));
}

// Neither face is free: both are drawn in stand-ins (InstallStandInFonts).
bool FontIsStandIn(const std::string& family) {
  return family == "Tahoma" || family == "MS Sans Serif";
}

QFont qt::ToQFont(const TFont& font) {
  QFont q(QString::fromStdString(font.Name));
  q.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
  q.setBold(font.Bold);
  q.setItalic(font.Italic);
  return q;
}

}  // namespace app
