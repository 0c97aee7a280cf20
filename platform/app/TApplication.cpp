#include "platform/app/TApplication.h"

#include "platform/app/Dialogs.h"
#include "platform/app/Resting.h"
#include "platform/app/Signals.h"
#include "platform/app/TForm.h"

namespace app {

TApplication* Application = nullptr;

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  if (!mainForm_) mainForm_ = std::move(form);
}

void TApplication::EndBySystem() {
  if (mainForm_) {
    Dispatch([this] { mainForm_->EndBySystem(); });
  } else {
    Terminate();
  }
  DismissModalBoxes();
}

void TApplication::DestroyMainForm() { mainForm_.reset(); }

SystemDialogs& TApplication::Dialogs() const { return *dialogs_; }

void TApplication::SetDialogs(SystemDialogs* dialogs) {
  dialogs_->SetBoxes(dialogs ? *dialogs : ScreenDialogs());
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
    message = "Unknown exception";
  }
  dialogs_->ShowError(Title(), ErrorBoxText(message));
}

}  // namespace app
