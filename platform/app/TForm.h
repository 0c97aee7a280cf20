#pragma once

#include <QWidget>
#include <functional>
#include <string>

// A top-level window. Closing the main window ends the application (at the
// next return to its message loop) instead of hiding it.
class TForm : public QWidget {
 public:
  TForm();
  ~TForm() override;

  // The creation handler; the application calls it once the whole design is
  // built, before the window is first shown.
  virtual void DoCreate() {}

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // Position and size of the outer frame, as the design stores them.
  void SetBounds(int left, int top, int width, int height);
  void Close();

  // What the window does when the system ends the program; Close() unless set.
  std::function<void()> OnSystemEnd;
  void EndBySystem();

  // What a sizeable frame takes from the stored size on the design's system.
  static constexpr int kFrameBorder = 4;
  static constexpr int kCaptionHeight = 26;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
