// A window on a top-level QWidget.
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "platform/app/Backend.h"
#include "platform/app/TForm.h"
#include "platform/app/qt/Native_qt.h"

namespace app {

namespace {

// The first drawing in a face at a size sets up its engine, reads its glyphs
// from the font file and, for the smaller sizes, fills Qt's glyph cache: for
// the wire number's 467-px digits some 2 ms, which the first number shown
// would pay between its showing and its sound. Paid here instead, digit by
// digit in each control's face, while the window waits for its start timer.
void PrepareFonts(const QWidget& window) {
  for (const QWidget* control : window.findChildren<QWidget*>()) {
    const QFontMetrics metrics(control->font());
    QImage scratch(metrics.boundingRect(QStringLiteral("8")).size().grownBy({2, 2, 2, 2}),
                   QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) continue;
    QPainter painter(&scratch);
    painter.setFont(control->font());
    for (char digit = '0'; digit <= '9'; ++digit)
      painter.drawText(scratch.rect(), Qt::AlignCenter, QString(QChar(digit)));
  }
}

class FormWidget final : public QWidget {
 public:
  explicit FormWidget(TForm& form) : QWidget(nullptr), form_(form) {}
  void DestroySystemWindow() { destroy(); }

 protected:
  // Told once the drawing has reached the screen, after this pass's flush:
  // what wakes then (a sound device and its libraries) must not slow it.
  void paintEvent(QPaintEvent*) override {
    if (drawn_) return;
    drawn_ = true;
    QTimer::singleShot(0, this, [this] {
      backend::FormDrawn();
      PrepareFonts(*this);
    });
  }

  // The window stays until the application takes it down.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    backend::RunHandler([this] { form_.Close(); });
  }

 private:
  TForm& form_;
  bool drawn_ = false;
};

QWidget& Widget(const TForm& form) { return *qt::NativeWidget(form); }

}  // namespace

TForm::TForm() : TControl(nullptr, std::make_unique<Impl>(new FormWidget(*this), true)) {}

TForm::~TForm() { DestroyWindow(); }

void TForm::SetCaption(const std::string& caption) {
  Widget(*this).setWindowTitle(QString::fromStdString(caption));
}

std::string TForm::Caption() const { return Widget(*this).windowTitle().toStdString(); }

void TForm::SetColor(TColor color) {
  QWidget& w = Widget(*this);
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, qt::ToQColor(color));
  w.setPalette(pal);
  w.setAutoFillBackground(true);
}

void TForm::SetBorderIcons(unsigned icons) {
  // Without the system menu and the buttons Qt writes Motif hints that allow
  // move and resize only.
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  if (icons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (icons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (icons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
  Widget(*this).setWindowFlags(flags);
}

void TForm::SetIcon(const TIcon& icon, bool forApplication) {
  QIcon qicon;
  for (const char* const* xpm : icon.Xpm) qicon.addPixmap(QPixmap(xpm));
  Widget(*this).setWindowIcon(qicon);
  if (forApplication) QApplication::setWindowIcon(qicon);
}

void TForm::DestroyWindow() {
  auto& w = static_cast<FormWidget&>(Widget(*this));
  w.hide();
  w.DestroySystemWindow();
}

}  // namespace app
