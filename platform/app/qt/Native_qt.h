#pragma once

// The Qt back end's side of a control, for the back end's own files and for
// tests that look at what Qt was told (geometry, fonts, palette, pixels).

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/app/Controls.h"
#include "platform/app/Graphics.h"

namespace app {

class TControl::Impl {
 public:
  Impl(QWidget* widget, bool isWindow) : widget(widget), isWindow(isWindow) {}
  // A widget its parent has already taken down is not deleted again.
  ~Impl() { delete widget.data(); }
  QPointer<QWidget> widget;
  const bool isWindow;
};

namespace qt {

// What a sizeable frame takes from the stored size on the design's system:
// Qt places the frame by move() but sizes the client area by resize().
inline constexpr int kFrameBorder = 4;
inline constexpr int kCaptionHeight = 26;

inline QWidget* NativeWidget(const TControl& control) { return control.Native().widget; }

// A colour by value as it is; one of the desktop's from the application's
// palette, which the desktop's theme gives.
QColor ToQColor(TColor c);

// Pixel size = -height; the name goes through the substitutions that
// InstallStandInFonts made. Qt draws Unicode, so the charset has no say.
QFont ToQFont(const TFont& font);

}  // namespace qt
}  // namespace app
