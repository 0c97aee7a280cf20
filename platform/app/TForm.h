#pragma once

// A top-level window. The back end defines the members not defined here (and
// in TForm.cpp) in its TForm_<system>.cpp.

#include <functional>
#include <string>

#include "platform/app/Controls.h"

namespace app {

// The buttons of the title bar; none at all leaves a caption and a frame
// that moves and resizes, with no system menu.
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// Closing the main window ends the application (at the next return to its
// message loop) instead of hiding it. The stored bounds are the outer frame's.
class TForm : public TControl {
 public:
  TForm();
  ~TForm() override;

  // The creation handler; the application calls it once the whole design is
  // built, before the window is first shown.
  virtual void DoCreate() {}

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetColor(TColor color);
  void SetBorderIcons(unsigned icons);
  // The window's icon; the application's as well when `forApplication`.
  void SetIcon(const TIcon& icon, bool forApplication);
  void Close();
  // Hides the window and destroys its system window; the controls stay until
  // they are destroyed themselves.
  void DestroyWindow();

  // What the window does when the system ends the program; Close() unless set.
  std::function<void()> OnSystemEnd;
  void EndBySystem();
};

}  // namespace app
