/*
 * Gives the panel, label, combo box and timer their Qt widgets. Clicks and timer ticks go through
 * Application->Dispatch when an application exists, or run directly without one. Each start and
 * stop of the timer is reported to resting, and a panel draws its own bevel and caption.
 */
#include "platform/app/Controls.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/app/Resting.h"
#include "platform/app/TApplication.h"

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colors::kBtnFace);
  pal.setColor(QPalette::WindowText, colors::kWindowText);
  setPalette(pal);
  setAutoFillBackground(true);
}

void TPanel::SetCaption(const std::string& caption) {
  // An unchanged caption does not repaint.
  if (caption == caption_) return;
  caption_ = caption;
  text_ = QString::fromStdString(caption);
  update();
}

void TPanel::SetFontColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

// Light lines on the top and left and dark lines on the bottom and right give the raised look. The
// caption is clipped to the rectangle inside that one-pixel bevel.
void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.setPen(colors::kBtnHighlight);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(colors::kBtnShadow);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  if (text_.isEmpty()) return;
  const QRect inner = r.adjusted(1, 1, -1, -1);
  p.setClipRect(inner);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press that began on the panel and a release that is still inside it.
  // Dragging out before releasing cancels the click.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (!rect().contains(event->position().toPoint()) || !OnClick) return;
  if (Application != nullptr) {
    Application->Dispatch(OnClick);
  } else {
    OnClick();
  }
}

// Qt sends the second press of a double click as this event, so clearing pressed_ keeps the
// release that follows from running OnClick.
void TPanel::mouseDoubleClickEvent(QMouseEvent*) {
  // The second press of a double click is not a click.
  pressed_ = false;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const std::string& caption) {
  QString text = QString::fromStdString(caption);
  setText(text);
  const QFontMetrics fm(font());
  // The label is resized to the caption's single-line width and the font's height.
  resize(fm.horizontalAdvance(text), fm.height());
}

void TLabel::SetFontColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) { setEditable(true); }

TTimer::TTimer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (!OnTimer) return;
    if (Application != nullptr) {
      Application->Dispatch(OnTimer);
    } else {
      OnTimer();
    }
  });
}

// Disabling reports a running timer's stop before the timer goes.
TTimer::~TTimer() { SetEnabled(false); }

void TTimer::SetEnabled(bool enabled) {
  // Returning when the state is unchanged keeps each TimerStarted paired with exactly one
  // TimerStopped.
  if (enabled == timer_.isActive()) return;
  if (enabled) {
    timer_.start();
    resting::TimerStarted();
  } else {
    timer_.stop();
    resting::TimerStopped();
  }
}

void TTimer::SetInterval(unsigned ms) { timer_.setInterval(static_cast<int>(ms)); }
