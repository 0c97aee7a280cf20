#pragma once

#include <string>

namespace app {

// What the operator pressed in a question box; None when it could not be
// shown at all.
enum class MessageAnswer { None, Ok, Cancel };

// The system's message boxes. The program asks through this so tests can
// answer for the operator.
class SystemDialogs {
 public:
  virtual ~SystemDialogs() = default;
  // OK/Cancel question without icon and without owner window.
  virtual MessageAnswer AskOkCancel(const std::string& text, const std::string& title) = 0;
  // Application-modal error box with an error icon and a single OK.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

// Real message boxes on the screen.
SystemDialogs& ScreenDialogs();

}  // namespace app
