#include "platform/app/TApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileInfo>

#include "platform/app/Dialogs.h"
#include "platform/app/Fonts.h"
#include "platform/app/Resting.h"
#include "platform/app/Signals.h"
#include "platform/app/TForm.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : dialogs_(std::make_unique<resting::RestingDialogs>(ScreenDialogs())) {
  if (QCoreApplication::instance() == nullptr) ownApp_ = std::make_unique<QApplication>(argc, argv);
  // Closing windows is ours to act on, not Qt's.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallStandInFonts();
  resting::ApplicationStarts();
  Application = this;
  endWatch_ = std::make_unique<SystemEndWatch>([this] { EndBySystem(); });
}

TApplication::~TApplication() {
  DestroyMainForm();
  if (Application == this) Application = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  if (!mainForm_) mainForm_ = std::move(form);
}

void TApplication::Run() {
  if (mainForm_ && !terminated_) mainForm_->show();
  while (!terminated_) {
    resting::LoopWaits();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // deleteLater() from outside any handler is only carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ProcessMessages();
  DestroyMainForm();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Showing a widget posts its paint during the pass, and Qt leaves events
  // posted meanwhile for the next one; the scan sleeps right after its pump,
  // so without this the number shown for 400 ms never reached the screen.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void TApplication::Terminate() {
  terminated_ = true;
  // Run may be asleep in the event dispatcher with nothing else to wake it.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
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

std::string TApplication::Title() const {
  QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  if (name.isEmpty() && QCoreApplication::arguments().size() > 0) {
    name = QFileInfo(QCoreApplication::arguments().first()).fileName();
  }
  name = name.section('.', 0, 0);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name.toStdString();
}

SystemDialogs& TApplication::Dialogs() const { return *dialogs_; }

void TApplication::SetDialogs(SystemDialogs* dialogs) {
  dialogs_->SetBoxes(dialogs ? *dialogs : ScreenDialogs());
}

std::string ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  if (!text.isEmpty() && text.back() > QChar('.')) text += '.';
  return text.toStdString();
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
