#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// A panel: button-face surface, a one-pixel raised bevel and its caption
// centred. Panels with a click handler serve as push buttons.
class TPanel : public QWidget {
 public:
  explicit TPanel(QWidget* parent);

  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  void SetFontColor(const QColor& color);

  // A press and release of the left button inside the panel.
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::string caption_;
  QString text_;
  bool pressed_ = false;
};

// A label that sizes itself to its text, on a transparent background.
class TLabel : public QLabel {
 public:
  explicit TLabel(QWidget* parent);
  void SetCaption(const std::string& caption);
  std::string Caption() const { return text().toStdString(); }
  void SetFontColor(const QColor& color);
};

// A drop-down list; the program only keeps text items in it.
class TComboBox : public QComboBox {
 public:
  explicit TComboBox(QWidget* parent);
  std::vector<std::string> Items;
};

// A repeating timer whose tick runs a handler under the application's
// error box.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  void SetEnabled(bool enabled);
  bool Enabled() const { return timer_.isActive(); }
  void SetInterval(unsigned ms);
  unsigned Interval() const { return static_cast<unsigned>(timer_.interval()); }

  std::function<void()> OnTimer;

 private:
  QTimer timer_;
};

// Colours of the design's system palette.
namespace colors {
inline const QColor kBtnFace{0xF0, 0xF0, 0xF0};
inline const QColor kBtnHighlight{0xFF, 0xFF, 0xFF};
inline const QColor kBtnShadow{0xA0, 0xA0, 0xA0};
inline const QColor kWindowText{0x00, 0x00, 0x00};
inline const QColor kRed{0xFF, 0x00, 0x00};
inline const QColor kBlue{0x00, 0x00, 0xFF};
}  // namespace colors
