#pragma once

// The Win32 back end's side of a control, for the back end's own files and
// for tests that read back what the system was told (HWNDs, fonts, styles).

#include <windows.h>

#include <string>

#include "platform/app/Controls.h"
#include "platform/app/Graphics.h"

namespace app {

class TControl::Impl {
 public:
  // How a control's window is made once it is first needed, from what the
  // control holds until then, in its parent's window.
  using Maker = HWND (*)(const Impl& impl, HWND parent);

  Impl(HWND hwnd, bool isWindow);
  // A child control whose window waits until it is first shown, or until
  // something needs the window itself.
  Impl(Maker make, const TControl& parent);
  // A window its parent has already taken down is not destroyed again.
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  HWND hwnd;
  const bool isWindow;
  HFONT font = nullptr;
  // Resolved at each painting, so that a change of the user's colours shows
  // at the repainting the system asks for.
  TColor textColor = clWindowText;
  TColor background = clBtnFace;
  std::wstring text;            // what a panel or label draws; a combo box's own
  bool pressed = false;         // a panel's: the left button went down inside
  TControl* control = nullptr;  // set once the control is built
  HWND lastChild = nullptr;     // a parent's: the child window made last

  // A control's window made now if it is still to be made; null while its
  // parent has no window.
  HWND Make();
  Maker make = nullptr;      // set until the window is made
  TBounds bounds;            // what a window still to be made is given
  bool visible = true;       // likewise
  HWND madeAfter = nullptr;  // the sibling window made just before the control
};

namespace win32 {

inline HWND NativeWindow(const TControl& control) { return control.Native().hwnd; }

// The control's window, made now if it has waited for its first showing.
inline HWND MadeWindow(const TControl& control) { return control.Native().Make(); }

// Makes the windows still to be made of the shown controls on a form.
void MakeShownControls(const TControl& form);

// A colour by value as it is; one of the desktop's as the system has it now.
COLORREF ToColorRef(TColor c);

// The design's font as the system's: height as stored, weight and italic,
// the character set, the face by name.
HFONT NewFont(const TFont& font);

// The hidden application window: it owns every form, carries the task-bar
// button with the application's title and receives the session's end.
HWND ApplicationWindow();

// Shows or hides a form; the main form's task-bar button goes with it.
void ShowTopLevel(TControl& form, bool visible);

// The window whose WM_TIMER messages tick the timers, and a timer's id there.
HWND TimerWindow();
UINT_PTR TimerId(const TTimer& timer);

// Registers a window class of ours with the arrow cursor, and the icons given
// for its windows; returns its name.
const wchar_t* RegisterWindowClass(const wchar_t* name, WNDPROC proc, UINT style = 0,
                                   HICON bigIcon = nullptr, HICON smallIcon = nullptr);

// The window classes of the back end, registered on first use.
const wchar_t* PanelClass();
const wchar_t* LabelClass();
const wchar_t* FormClass();

}  // namespace win32
}  // namespace app
