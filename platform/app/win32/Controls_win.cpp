// The controls on Win32 child windows, drawn by us with GDI.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/app/Backend.h"
#include "platform/app/Controls.h"
#include "platform/app/win32/Native_win.h"
#include "platform/win32/Text_win.h"

namespace app {

namespace {

using win32::ToColorRef;

// The Impl that a control's window carries in GWLP_USERDATA; null before an Impl attaches itself,
// and after WM_NCDESTROY or the Impl's destructor clears it.
TControl::Impl* ImplOf(HWND hwnd) {
  return reinterpret_cast<TControl::Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A control drawn on a transparent background shows what its parent draws
// beneath it: a change to it is a change to that part of the parent.
void InvalidateUnder(HWND hwnd) {
  const HWND parent = ::GetParent(hwnd);
  // A window without a parent has nothing to redraw beneath it.
  if (parent == nullptr) return;
  // The window's screen rectangle is mapped, both corners, into the parent's client coordinates;
  // RDW_ALLCHILDREN repaints any sibling controls that overlap it as well.
  RECT r;
  ::GetWindowRect(hwnd, &r);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  ::RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// In this file only labels are created with WS_EX_TRANSPARENT, so this tells a label from a panel
// or a combo box.
bool IsTransparent(HWND hwnd) {
  return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
}

// A transparent control's pixels are its parent's, so the parent area beneath it is redrawn; an
// opaque control is invalidated and erased in place.
void Repaint(HWND hwnd) {
  if (IsTransparent(hwnd)) {
    InvalidateUnder(hwnd);
  } else {
    ::InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// Draws a one-pixel raised edge in r, taking its left and top as zero. LineTo leaves out its end
// point, which is why the top runs to w and the right edge to -1: on a 10x5 panel the light pen
// covers column 0 and row 0, and the dark pen covers row 4 and column 9 from row 4 up to row 0.
void DrawBevel(HDC dc, const RECT& r) {
  const int w = r.right, h = r.bottom;
  HPEN light = ::CreatePen(PS_SOLID, 1, ToColorRef(clBtnHighlight));
  HPEN dark = ::CreatePen(PS_SOLID, 1, ToColorRef(clBtnShadow));
  // Each pen is selected out again before DeleteObject, because GDI does not free an object that
  // is still selected into a DC.
  HGDIOBJ old = ::SelectObject(dc, light);
  ::MoveToEx(dc, 0, h - 1, nullptr);
  ::LineTo(dc, 0, 0);
  ::LineTo(dc, w, 0);
  ::SelectObject(dc, dark);
  ::MoveToEx(dc, 0, h - 1, nullptr);
  ::LineTo(dc, w - 1, h - 1);
  ::LineTo(dc, w - 1, -1);
  ::SelectObject(dc, old);
  ::DeleteObject(light);
  ::DeleteObject(dark);
}

// WM_PAINT and WM_PRINTCLIENT both draw through this: the face colour over the whole client area,
// then the bevel, then the caption centred on one line.
void DrawPanel(HDC dc, HWND hwnd, const TControl::Impl& impl) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  HBRUSH face = ::CreateSolidBrush(ToColorRef(impl.background));
  ::FillRect(dc, &r, face);
  ::DeleteObject(face);
  DrawBevel(dc, r);
  // The caption is clipped to the area inside the bevel, so long text stops short of the edge;
  // SaveDC/RestoreDC give the caller's DC back its clip, font, mode and colour.
  if (!impl.text.empty()) {
    RECT inner = r;
    ::InflateRect(&inner, -1, -1);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
    ::SelectObject(dc, impl.font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ToColorRef(impl.textColor));
    ::DrawTextW(dc, impl.text.c_str(), static_cast<int>(impl.text.size()), &inner,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::RestoreDC(dc, saved);
  }
}

void PaintPanel(HWND hwnd, const TControl::Impl& impl) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  DrawPanel(dc, hwnd, impl);
  ::EndPaint(hwnd, &ps);
}

// The text is drawn at the origin with no background, so the parent shows through; the window's
// size comes from TLabel::SetCaption, which measures the text in the same font.
void PaintLabel(HWND hwnd, TControl::Impl& impl) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, impl.font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ToColorRef(impl.textColor));
  ::TextOutW(dc, 0, 0, impl.text.c_str(), static_cast<int>(impl.text.size()));
  ::RestoreDC(dc, saved);
  ::EndPaint(hwnd, &ps);
}

// What the panels and labels have in common: the window goes, the control
// stays until it is destroyed itself.
LRESULT CommonMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCDESTROY is a window's last message. The Impl's handle is cleared so later calls see a
  // control without a window, and the user data is cleared so ImplOf returns null from here on.
  if (message == WM_NCDESTROY) {
    if (TControl::Impl* impl = ImplOf(hwnd)) impl->hwnd = nullptr;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// A panel acts as a button: a click is a press and a release, both inside it. The mouse is
// captured in between, so the release arrives even when it happens outside the panel.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TControl::Impl* impl = ImplOf(hwnd);
  // Messages sent during CreateWindowExW, before the Impl attaches itself, and messages after it
  // detaches get only the default handling.
  if (impl == nullptr) return CommonMessage(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills it all
    case WM_PAINT:
      PaintPanel(hwnd, *impl);
      return 0;
    // What PrintWindow and the system's magnifiers ask for.
    case WM_PRINTCLIENT:
      DrawPanel(reinterpret_cast<HDC>(wParam), hwnd, *impl);
      return 0;
    case WM_LBUTTONDOWN:
      impl->pressed = true;
      ::SetCapture(hwnd);
      return 0;
    // With CS_DBLCLKS the second press of a double click comes as this, and
    // is not a click.
    case WM_LBUTTONDBLCLK:
      impl->pressed = false;
      return 0;
    case WM_LBUTTONUP: {
      const bool wasPressed = impl->pressed;
      impl->pressed = false;
      if (::GetCapture() == hwnd) ::ReleaseCapture();
      RECT r;
      ::GetClientRect(hwnd, &r);
      // The coordinates are signed 16-bit values. With the mouse captured, a release left of or
      // above the panel gives negative values, which PtInRect then rejects.
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (wasPressed && ::PtInRect(&r, at))
        if (auto* panel = dynamic_cast<TPanel*>(impl->control)) backend::RunHandler(panel->OnClick);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam names the window that gains capture. If it is any other window, or none, the press
      // is cancelled, so a later release here is not a click.
      if (reinterpret_cast<HWND>(lParam) != hwnd) impl->pressed = false;
      return 0;
  }
  return CommonMessage(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK LabelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TControl::Impl* impl = ImplOf(hwnd);
  if (impl == nullptr) return CommonMessage(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the parent's drawing shows through
    case WM_PAINT:
      PaintLabel(hwnd, *impl);
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // clicks go to what is beneath, as they do on a label
  }
  return CommonMessage(hwnd, message, wParam, lParam);
}

// Creates the child at zero size under the window that win32::MadeWindow gives for the parent, and
// records it as the parent's last child.
HWND NewChild(const wchar_t* windowClass, DWORD exStyle, DWORD style, const TControl& parent) {
  const HWND hwnd =
      ::CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                        win32::MadeWindow(parent), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // A control built later through the Maker constructor reads this as its madeAfter, which
  // PlaceAfter uses to order it among its siblings.
  parent.Native().lastChild = hwnd;
  return hwnd;
}

// The controls whose windows are still to be made, in the order they were
// built.
std::vector<TControl::Impl*>& Waiting() {
  // A function-local static, so the list exists before any control's constructor pushes to it.
  static std::vector<TControl::Impl*> waiting;
  return waiting;
}

// A window made late goes where it would have gone had it been made with its
// control: beside the sibling made just before, on the side on which the
// system puts each new child among its siblings.
void PlaceAfter(HWND hwnd, HWND madeAfter) {
  // A sibling that has since been destroyed counts as no sibling at all.
  if (madeAfter != nullptr && !::IsWindow(madeAfter)) madeAfter = nullptr;
  // If nothing lies below the new window, the system put it at the bottom, so it goes directly
  // below madeAfter. Otherwise it goes directly above madeAfter: with A above B and madeAfter B,
  // it is inserted after A; with B topmost it goes to HWND_TOP.
  const bool newChildrenLast = ::GetWindow(hwnd, GW_HWNDNEXT) == nullptr;
  HWND insertAfter = HWND_TOP;
  if (newChildrenLast) {
    if (madeAfter != nullptr) insertAfter = madeAfter;
  } else if (madeAfter == nullptr) {
    insertAfter = HWND_BOTTOM;
  } else if (const HWND above = ::GetWindow(madeAfter, GW_HWNDPREV); above != nullptr) {
    insertAfter = above;
  }
  // If the window above madeAfter is the new window itself, it already sits in place.
  if (insertAfter == hwnd) return;
  ::SetWindowPos(hwnd, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A drop-down list is a window of its own with an edit field in it: made
// only for a combo box that shows, which this program's never does.
HWND MakeComboBox(const TControl::Impl& impl, HWND parent) {
  // Created at the stored bounds and without WS_VISIBLE; Make shows it only if the control is
  // visible.
  const TBounds& b = impl.bounds;
  const HWND hwnd =
      ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWN | WS_VSCROLL, b.Left, b.Top,
                        b.Width, b.Height, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // The text goes to the edit field, which the name given at creation does not.
  if (hwnd != nullptr) ::SetWindowTextW(hwnd, impl.text.c_str());
  return hwnd;
}

// The window is switched to the new font before the old one is deleted. Without a window, the font
// waits in impl.font until Make sends it.
void SetFontOf(TControl::Impl& impl, const TFont& font) {
  HFONT old = impl.font;
  impl.font = win32::NewFont(font);
  impl.textColor = font.Color;
  if (impl.hwnd != nullptr) {
    ::SendMessageW(impl.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(impl.font), FALSE);
    Repaint(impl.hwnd);
  }
  if (old != nullptr) ::DeleteObject(old);
}

}  // namespace

// A system colour is looked up on each call, so a theme change shows at the next paint; kNone
// means the colour is the r, g, b it carries.
COLORREF win32::ToColorRef(TColor c) {
  switch (c.system) {
    case TSystemColor::kBtnFace:
      return ::GetSysColor(COLOR_BTNFACE);
    case TSystemColor::kBtnHighlight:
      return ::GetSysColor(COLOR_BTNHIGHLIGHT);
    case TSystemColor::kBtnShadow:
      return ::GetSysColor(COLOR_BTNSHADOW);
    case TSystemColor::kWindowText:
      return ::GetSysColor(COLOR_WINDOWTEXT);
    case TSystemColor::kNone:
      break;
  }
  return RGB(c.r, c.g, c.b);
}

// Returns name even when RegisterClassExW fails, for instance when the class already exists. The
// background brush is left null, so each window procedure handles WM_ERASEBKGND itself.
const wchar_t* win32::RegisterWindowClass(const wchar_t* name, WNDPROC proc, UINT style,
                                          HICON bigIcon, HICON smallIcon) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = bigIcon;
  wc.hIconSm = smallIcon;
  ::RegisterClassExW(&wc);
  return name;
}

// Registered once, on first use, through a function-local static. CS_DBLCLKS makes a quick second
// press arrive as WM_LBUTTONDBLCLK, which PanelProc does not count as a click.
const wchar_t* win32::PanelClass() {
  static const wchar_t* name =
      win32::RegisterWindowClass(L"wireprobe.Panel", PanelProc, CS_DBLCLKS);
  return name;
}

const wchar_t* win32::LabelClass() {
  static const wchar_t* name = win32::RegisterWindowClass(L"wireprobe.Label", LabelProc);
  return name;
}

// The height goes to CreateFontW unchanged, so by GDI's rule a negative value asks for the
// character height and a positive one for the cell height. Only the Russian charset is passed on;
// any other becomes DEFAULT_CHARSET. The caller owns the HFONT.
HFONT win32::NewFont(const TFont& font) {
  const BYTE charset = font.Charset == TFontCharset::kRussian ? RUSSIAN_CHARSET : DEFAULT_CHARSET;
  return ::CreateFontW(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, font.Italic, FALSE,
                       FALSE, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, wintext::Wide(font.Name).c_str());
}

TControl::Impl::Impl(HWND hwnd, bool isWindow) : hwnd(hwnd), isWindow(isWindow) {
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// For a control whose window is made only when needed. It waits in Waiting() and remembers the
// parent's last child as it stands now, for PlaceAfter.
TControl::Impl::Impl(Maker make, const TControl& parent)
    : hwnd(nullptr), isWindow(false), make(make), madeAfter(parent.Native().lastChild) {
  Waiting().push_back(this);
}

// Makes the window at most once. If the window already exists, there is no maker, there is no
// bound control, or the control has no parent, it returns whatever hwnd holds.
HWND TControl::Impl::Make() {
  if (hwnd != nullptr || make == nullptr || control == nullptr || control->Parent() == nullptr)
    return hwnd;
  // A parent whose window is gone takes its controls' with it.
  const HWND parent = win32::MadeWindow(*control->Parent());
  // With no parent window, nothing is made and the control stays in Waiting(), so a later call can
  // try again.
  if (parent == nullptr) return nullptr;
  // The maker is cleared before it runs, so a failed creation is not retried, and the control
  // leaves Waiting() whether creation succeeded or failed.
  hwnd = std::exchange(make, nullptr)(*this, parent);
  std::erase(Waiting(), this);
  if (hwnd == nullptr) return nullptr;
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  PlaceAfter(hwnd, madeAfter);
  if (visible) ::ShowWindow(hwnd, SW_SHOWNA);
  return hwnd;
}

// Works on a copy, because Make erases from Waiting() during the loop. Only visible controls whose
// topmost ancestor is form are made; hidden ones wait until SetVisible(true).
void win32::MakeShownControls(const TControl& form) {
  const std::vector<TControl::Impl*> waiting = Waiting();
  for (TControl::Impl* impl : waiting) {
    if (!impl->visible || impl->control == nullptr) continue;
    const TControl* top = impl->control;
    while (top->Parent() != nullptr) top = top->Parent();
    if (top == &form) impl->Make();
  }
}

// The user data is cleared before DestroyWindow, so the WM_NCDESTROY that follows finds no Impl to
// write to. A window that is already gone is left alone.
TControl::Impl::~Impl() {
  std::erase(Waiting(), this);
  if (hwnd != nullptr && ::IsWindow(hwnd)) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd);
  }
  if (font != nullptr) ::DeleteObject(font);
}

TControl::TControl(TControl* parent, std::unique_ptr<Impl> impl)
    : parent_(parent), impl_(std::move(impl)), font_(parent ? parent->font_ : TFont{}) {
  // Make and MakeShownControls reach the control through this back pointer, so it is set before
  // SetFontOf or anything else can make the window.
  impl_->control = this;
  SetFontOf(*impl_, font_);
}

TControl::~TControl() = default;

// The bounds are always stored, so a maker such as MakeComboBox creates the window at them. For a
// transparent control the parent is redrawn under both the old place and the new one.
void TControl::SetBounds(int left, int top, int width, int height) {
  impl_->bounds = {left, top, width, height};
  const HWND hwnd = impl_->hwnd;
  if (hwnd == nullptr) return;
  const bool transparent = IsTransparent(hwnd);
  if (transparent) InvalidateUnder(hwnd);
  ::SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (transparent) InvalidateUnder(hwnd);
}

// Without a window, the stored bounds are returned. Otherwise the real rectangle is returned: in
// screen coordinates for a top-level window, in parent client coordinates for a child. For
// example, a child at client (10, 20) of a parent whose client area starts at screen (300, 200)
// reads back as 10, 20.
TBounds TControl::Bounds() const {
  if (impl_->hwnd == nullptr) return impl_->bounds;
  RECT r;
  ::GetWindowRect(impl_->hwnd, &r);
  if (!impl_->isWindow)
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(impl_->hwnd), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Showing a control asks win32::MadeWindow for its window. Hiding one touches the window only if
// it exists, so a hidden control that is still waiting stays unmade.
void TControl::SetVisible(bool visible) {
  if (impl_->isWindow) {
    win32::ShowTopLevel(*this, visible);
  } else {
    impl_->visible = visible;
    const HWND hwnd = visible ? win32::MadeWindow(*this) : impl_->hwnd;
    if (hwnd != nullptr) ::ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  }
}

// For a child this is its own WS_VISIBLE style, whether or not its parents show; before it has a
// window, it is the recorded flag.
bool TControl::Visible() const {
  if (impl_->isWindow) return ::IsWindowVisible(impl_->hwnd) != FALSE;
  if (impl_->hwnd == nullptr) return impl_->visible;
  return (::GetWindowLongW(impl_->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

// font_ is kept because children built later start from their parent's font_.
void TControl::SetFont(const TFont& font) {
  font_ = font;
  SetFontOf(*impl_, font);
}

TPanel::TPanel(TControl& parent)
    : TControl(&parent,
               std::make_unique<Impl>(NewChild(win32::PanelClass(), 0, 0, parent), false)) {}

// caption_ is always stored, but an unchanged text costs no repaint.
void TPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  Impl& impl = Native();
  std::wstring text = wintext::Wide(caption);
  if (text == impl.text) return;
  impl.text = std::move(text);
  ::InvalidateRect(impl.hwnd, nullptr, TRUE);
}

TLabel::TLabel(TControl& parent)
    : TControl(&parent, std::make_unique<Impl>(
                            NewChild(win32::LabelClass(), WS_EX_TRANSPARENT, 0, parent), false)) {}

// The label is sized to its text: the width from the text's extent, the height from the font's
// full height, so an empty caption gets zero width and one line's height. The parent is redrawn
// under both the old size and the new, so a shorter caption leaves no old text behind.
void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  Impl& impl = Native();
  impl.text = wintext::Wide(caption);
  HDC dc = ::GetDC(impl.hwnd);
  HGDIOBJ old = ::SelectObject(dc, impl.font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, impl.text.c_str(), static_cast<int>(impl.text.size()), &size);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(impl.hwnd, dc);
  InvalidateUnder(impl.hwnd);
  ::SetWindowPos(impl.hwnd, nullptr, 0, 0, size.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateUnder(impl.hwnd);
}

TComboBox::TComboBox(TControl& parent)
    : TControl(&parent, std::make_unique<Impl>(MakeComboBox, parent)) {}

// Before the window exists the text is only stored; MakeComboBox puts it into the window when it
// is made.
void TComboBox::SetText(const std::string& text) {
  Impl& impl = Native();
  impl.text = wintext::Wide(text);
  if (impl.hwnd != nullptr) ::SetWindowTextW(impl.hwnd, impl.text.c_str());
}

// What the user typed into a window once it is made.
std::string TComboBox::Text() const {
  const HWND hwnd = Native().hwnd;
  if (hwnd == nullptr) return wintext::Utf8(Native().text);
  // GetWindowTextLengthW gives the length without the terminator, hence the +1; the string is then
  // cut to the count that GetWindowTextW actually copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return wintext::Utf8(text);
}

}  // namespace app
