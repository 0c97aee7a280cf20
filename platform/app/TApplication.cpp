/*
 * Holds the parts of the application object that every system shares. The constructor starts the
 * back end, wraps the screen's boxes in resting ones, makes the design's fonts resolve, marks the
 * program as resting, publishes itself as Application and hands the system's end requests to the
 * back end. Run shows the main window, then lets the program rest and waits for messages until
 * Terminate sets the flag. After that it handles what is still waiting and takes the window down.
 * Dispatch sends every handler's throw to HandleException, which shows it in the error box through
 * the resting dialogs.
 */
#include "platform/app/TApplication.h"

#include "platform/app/Backend.h"
#include "platform/app/Clock.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Fonts.h"
#include "platform/app/Resting.h"
#include "platform/app/Signals.h"
#include "platform/app/TForm.h"

namespace app {

// Set by the constructor and cleared only by that same object. RunHandler calls a handler directly
// while it is null.
TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : impl_(backend::StartApplication(argc, argv)),
      dialogs_(std::make_unique<resting::RestingDialogs>(ScreenDialogs())) {
  InstallStandInFonts();
  // Resets shown to false, so a second application again rests until its window is up.
  resting::ApplicationStarts();
  Application = this;
  backend::WatchSystemEnd(*impl_, *this);
}

TApplication::~TApplication() {
  // Runs in the destructor's body, before the members are destroyed, so impl_ (the toolkit) is
  // still there while the window comes down.
  DestroyMainForm();
  // Only the object that is the current Application clears the global.
  if (Application == this) {
    Application = nullptr;
    SetBeforeWaitEnds(nullptr);
  }
}

void TApplication::Run() {
  // A creation handler that already ended the application leaves the window hidden.
  if (mainForm_ && !terminated_) mainForm_->SetVisible(true);
  while (!terminated_) {
    // Before each wait: with no timer running and no box up, the program rests until the next
    // message.
    resting::LoopWaits();
    backend::WaitAndHandle(*this);
  }
  // One last pass over what is waiting, before the main window is destroyed.
  ProcessMessages();
  DestroyMainForm();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Run may be asleep in the system's wait with nothing else to wake it.
  backend::WakeLoop(*impl_);
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  // Only the first form adopted becomes the main window.
  if (!mainForm_) mainForm_ = std::move(form);
}

void TApplication::EndBySystem() {
  if (mainForm_) {
    // Goes through Dispatch, so a throw from the form's end handler reaches the error box.
    Dispatch([this] { mainForm_->EndBySystem(); });
  } else {
    Terminate();
  }
  // Runs in both branches, after the form or the application has been told to end.
  DismissModalBoxes();
}

void TApplication::DestroyMainForm() { mainForm_.reset(); }

SystemDialogs& TApplication::Dialogs() const { return *dialogs_; }

void TApplication::SetDialogs(SystemDialogs* dialogs) {
  // With nullptr the real boxes are used again. The RestingDialogs wrapper stays, so boxes still
  // make the program rest.
  dialogs_->SetBoxes(dialogs ? *dialogs : ScreenDialogs());
}

std::string TApplication::Title() const { return TitleOf(backend::ProgramFile()); }

// Example: "C:\Apps\REPORT.EXE" gives "REPORT.EXE", is cut to "REPORT", and with the rest lowered
// gives "Report".
std::string TApplication::TitleOf(const std::string& programFile) {
  const std::size_t slash = programFile.find_last_of(backend::DirectorySeparators());
  std::string name = programFile.substr(slash == std::string::npos ? 0 : slash + 1);
  // Cut at the first '.', so "a.b.c" leaves "a". A name with no '.' stays whole.
  name = name.substr(0, name.find('.'));
  // The first character as it is, in as many bytes as UTF-8 gives it.
  std::size_t first = 1;
  while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
  // An empty or one-character name is returned unchanged.
  if (first >= name.size()) return name;
  return name.substr(0, first) + backend::LowerCase(name.substr(first));
}

std::string ErrorBoxText(const std::string& message) {
  // On the last byte: every byte of a multi-byte UTF-8 character sorts after
  // '.', as the character itself does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

void TApplication::HandleException(std::exception_ptr error) {
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // Anything not derived from std::exception gets this fixed text.
    message = "Unknown exception";
  }
  // The caption is the program's title, and the box goes through the resting dialogs, so the
  // program rests while it is up.
  dialogs_->ShowError(Title(), ErrorBoxText(message));
}

void backend::RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  if (Application != nullptr) {
    Application->Dispatch(handler);
  } else {
    // With no application there is no Dispatch: a throw from the handler goes to the caller.
    handler();
  }
}

}  // namespace app
