#pragma once

// The controls of a window, in the design's terms. A back end (qt/ on Linux,
// win32/ on Windows) defines every member of the controls declared here but
// not defined, and the type TControl::Impl, in its Controls_<system>.cpp; the
// timer's rules are TTimer.cpp's, its system timer the back end's
// Timer_<system>.cpp.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Graphics.h"

namespace app {

// What every visible control has: its place in the parent, whether it shows,
// and its font (a control without a font of its own takes its parent's).
class TControl {
 public:
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  void SetBounds(int left, int top, int width, int height);
  TBounds Bounds() const;
  // The control's own Visible: a shown control in a hidden window is Visible.
  void SetVisible(bool visible);
  bool Visible() const;
  void SetFont(const TFont& font);
  const TFont& Font() const { return font_; }
  TControl* Parent() const { return parent_; }

  // The back end's side of the control (its native window or widget).
  class Impl;
  Impl& Native() const { return *impl_; }

 protected:
  TControl(TControl* parent, std::unique_ptr<Impl> impl);

 private:
  TControl* parent_;
  std::unique_ptr<Impl> impl_;
  TFont font_;
};

// A panel: button-face surface, a one-pixel raised bevel and its caption
// centred. Panels with a click handler serve as push buttons.
class TPanel : public TControl {
 public:
  explicit TPanel(TControl& parent);
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }

  // A press and release of the left button inside the panel; the second
  // press of a double click is not one.
  std::function<void()> OnClick;

 private:
  std::string caption_;
};

// A label on a transparent background that sizes itself to each caption it
// is given.
class TLabel : public TControl {
 public:
  explicit TLabel(TControl& parent);
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }

 private:
  std::string caption_;
};

// A drop-down list; the program only keeps text items in it.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TControl& parent);
  void SetText(const std::string& text);
  std::string Text() const;
  std::vector<std::string> Items;
};

// A repeating timer whose tick runs a handler under the application's error
// box.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetInterval(unsigned ms);
  unsigned Interval() const;

  std::function<void()> OnTimer;

  class Impl;
  // Defined where Impl is.
  struct ImplEnd {
    void operator()(Impl* impl) const;
  };

 private:
  std::unique_ptr<Impl, ImplEnd> impl_;
  bool enabled_ = false;
  unsigned interval_ = 1000;
};

}  // namespace app
