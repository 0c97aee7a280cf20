#include "platform/app/TForm.h"

#include <QCloseEvent>

#include "platform/app/TApplication.h"

TForm::TForm() : QWidget(nullptr) {}

TForm::~TForm() {
  hide();
  destroy();
}

void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetBounds(int left, int top, int width, int height) {
  move(left, top);
  resize(width - 2 * kFrameBorder, height - 2 * kFrameBorder - kCaptionHeight);
}

void TForm::Close() {
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    hide();
  }
}

void TForm::EndBySystem() {
  if (OnSystemEnd) {
    OnSystemEnd();
  } else {
    Close();
  }
}

void TForm::closeEvent(QCloseEvent* event) {
  // The window stays until the application takes it down.
  event->ignore();
  if (Application != nullptr) {
    Application->Dispatch([this] { Close(); });
  } else {
    Close();
  }
}
