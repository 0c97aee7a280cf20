/*
 * The main window's Close ends the application, and any other window's Close only hides it. A
 * system end runs OnSystemEnd, or Close when it is unset.
 */
#include "platform/app/TForm.h"

#include "platform/app/Backend.h"
#include "platform/app/Resting.h"
#include "platform/app/TApplication.h"

namespace app {

void TForm::Close() {
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    SetVisible(false);
  }
}

void TForm::EndBySystem() {
  if (OnSystemEnd) {
    OnSystemEnd();
  } else {
    Close();
  }
}

void backend::FormDrawn() { resting::WindowShown(); }

}  // namespace app
