// The controls on Qt widgets.
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "platform/app/Backend.h"
#include "platform/app/Controls.h"
#include "platform/app/qt/Native_qt.h"

namespace app {

namespace {

// Only the WindowText role is set. A system colour is read from the desktop palette at the time of
// the call.
void SetTextColor(QWidget& widget, TColor color) {
  QPalette pal = widget.palette();
  pal.setColor(QPalette::WindowText, qt::ToQColor(color));
  widget.setPalette(pal);
}

// Panel drawn with a light top and left edge and a dark bottom and right edge, with its caption
// centred on one line. A click is a left press followed by a release inside the panel.
class PanelWidget final : public QWidget {
 public:
  // `onClick` is the panel's own handler, read at each click.
  PanelWidget(QWidget* parent, const std::function<void()>& onClick)
      : QWidget(parent), onClick_(onClick) {
    // Button face and window text are read from the desktop palette once, when the panel is built.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qt::ToQColor(clBtnFace));
    pal.setColor(QPalette::WindowText, qt::ToQColor(clWindowText));
    setPalette(pal);
    // Fills the background in the Window colour set above before paintEvent draws.
    setAutoFillBackground(true);
  }

  void SetText(const QString& text) {
    // An unchanged caption does not cause a repaint.
    if (text == text_) return;
    text_ = text;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    p.setPen(qt::ToQColor(clBtnHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(qt::ToQColor(clBtnShadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (text_.isEmpty()) return;
    // The text is clipped one pixel inside the edges, so it never draws over them.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    p.setClipRect(inner);
    p.setFont(font());
    // Uses the palette's text colour, which SetFont changes through SetTextColor.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text_);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = true;
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release only counts if the left press began on this panel. A release outside the panel
    // cancels the click.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // Through RunHandler, so a throw from the handler reaches the error box.
    if (rect().contains(event->position().toPoint())) backend::RunHandler(onClick_);
  }

  // The second press of a double click arrives here, and is not a click.
  void mouseDoubleClickEvent(QMouseEvent*) override { pressed_ = false; }

 private:
  // A reference to the owning TPanel's OnClick, so a handler assigned after construction is the
  // one called.
  const std::function<void()>& onClick_;
  QString text_;
  bool pressed_ = false;
};

}  // namespace

// System colours follow the desktop's current palette at each call; for example, clBtnFace gives
// the palette's Button colour, not F0F0F0. Only kNone uses r, g, b.
QColor qt::ToQColor(TColor c) {
  const QPalette desktop = QGuiApplication::palette();
  switch (c.system) {
    case TSystemColor::kBtnFace:
      return desktop.color(QPalette::Button);
    case TSystemColor::kBtnHighlight:
      return desktop.color(QPalette::Light);
    case TSystemColor::kBtnShadow:
      return desktop.color(QPalette::Dark);
    case TSystemColor::kWindowText:
      return desktop.color(QPalette::WindowText);
    case TSystemColor::kNone:
      break;
  }
  return QColor(c.r, c.g, c.b);
}

namespace {

QWidget* ParentWidget(TControl& parent) { return qt::NativeWidget(parent); }

QLabel* NewLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // A translucent background lets the parent's colour show behind the label. Plain text keeps a
  // caption from being read as rich text.
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Editable, as the design's drop-down is, from its first showing on: the
// line edit of an editable box lays out its text at once, which loads a font
// of its own (a few ms of the program's start), for a list never shown.
class ComboWidget final : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Before the first showing the text is only stored. After it, the text goes into the edit field.
  void SetText(const QString& text) {
    if (isEditable()) {
      setEditText(text);
    } else {
      text_ = text;
    }
  }
  // Reads back from wherever SetText last put the text.
  QString Text() const { return isEditable() ? currentText() : text_; }

 protected:
  void showEvent(QShowEvent* event) override {
    if (!isEditable()) {
      // The box becomes editable on its first showing and takes over the stored text. Later
      // showings find it editable already.
      setEditable(true);
      setEditText(text_);
    }
    QComboBox::showEvent(event);
  }

 private:
  QString text_;
};

}  // namespace

// A control starts with its parent's design font. One without a parent starts with the default
// TFont ("MS Sans Serif", -11).
TControl::TControl(TControl* parent, std::unique_ptr<Impl> impl)
    : parent_(parent), impl_(std::move(impl)), font_(parent ? parent->font_ : TFont{}) {}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
  QWidget& w = *impl_->widget;
  // A window's stored bounds are its outer frame, and the widget holds only the client area. The
  // width loses two frame borders, and the height loses two borders and the caption.
  if (impl_->isWindow) {
    w.move(left, top);
    w.resize(width - 2 * qt::kFrameBorder, height - 2 * qt::kFrameBorder - qt::kCaptionHeight);
  } else {
    w.setGeometry(left, top, width, height);
  }
}

TBounds TControl::Bounds() const {
  const QWidget& w = *impl_->widget;
  if (impl_->isWindow)
    return {w.x(), w.y(), w.width() + 2 * qt::kFrameBorder,
            w.height() + 2 * qt::kFrameBorder + qt::kCaptionHeight};
  return {w.x(), w.y(), w.width(), w.height()};
}

void TControl::SetVisible(bool visible) { impl_->widget->setVisible(visible); }

bool TControl::Visible() const {
  // A window counts as visible only when it is actually on screen. A control counts by its own
  // flag, even while its window is hidden.
  return impl_->isWindow ? impl_->widget->isVisible() : !impl_->widget->isHidden();
}

void TControl::SetFont(const TFont& font) {
  // The design value is kept as given, and the widget gets the Qt font plus the text colour from
  // font.Color.
  font_ = font;
  impl_->widget->setFont(qt::ToQFont(font));
  SetTextColor(*impl_->widget, font.Color);
}

TPanel::TPanel(TControl& parent)
    : TControl(&parent,
               std::make_unique<Impl>(new PanelWidget(ParentWidget(parent), OnClick), false)) {}

void TPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  // caption_ keeps the text as given. The widget repaints only when the text changed.
  static_cast<PanelWidget*>(qt::NativeWidget(*this))->SetText(QString::fromStdString(caption));
}

TLabel::TLabel(TControl& parent)
    : TControl(&parent, std::make_unique<Impl>(NewLabel(ParentWidget(parent)), false)) {}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  auto* label = static_cast<QLabel*>(qt::NativeWidget(*this));
  const QString text = QString::fromStdString(caption);
  label->setText(text);
  // The label is sized from the font it has at this moment: exactly the text's advance wide and
  // one line high. A later SetFont does not resize it.
  const QFontMetrics fm(label->font());
  label->resize(fm.horizontalAdvance(text), fm.height());
}

TComboBox::TComboBox(TControl& parent)
    : TControl(&parent, std::make_unique<Impl>(new ComboWidget(ParentWidget(parent)), false)) {}

void TComboBox::SetText(const std::string& text) {
  // Before the box is first shown, this is stored and appears at that showing.
  static_cast<ComboWidget*>(qt::NativeWidget(*this))->SetText(QString::fromStdString(text));
}

std::string TComboBox::Text() const {
  return static_cast<ComboWidget*>(qt::NativeWidget(*this))->Text().toStdString();
}

}  // namespace app
