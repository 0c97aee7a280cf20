// The message loop on Qt's: processEvents, not exec(), so that Terminate and
// ProcessMessages mean what the framework says.
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>

#include "platform/app/Backend.h"
#include "platform/app/Clock.h"
#include "platform/app/TApplication.h"
#include "platform/app/qt/Native_qt.h"
#include "platform/app/qt/SystemEndWatch_qt.h"

namespace app {

namespace {

// The X server and Qt's thread reading its answers sleep through a long wait,
// and waking them cost the first drawing after it about a millisecond, with
// the number still up. A request they must answer, sent and not waited for,
// wakes them while the wait still runs; its answer is dropped when it comes.
void WakeDisplay() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
  xcb_flush(connection);
}

// Qt goes native on Wayland whenever its plugin is installed, and there the
// compositor places the window and Qt draws a title bar with buttons of its
// own: the stored design holds only on X, which a Wayland desktop gives
// through XWayland. Without XWayland, Wayland still gets a window. A choice
// the user made stands.
void PreferX() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

}  // namespace

class TApplication::Impl {
 public:
  std::unique_ptr<QApplication> ownApp;
  std::unique_ptr<qt::SystemEndWatch> endWatch;
};

void TApplication::ImplEnd::operator()(Impl* impl) const { delete impl; }

TApplication::Impl* backend::StartApplication(int& argc, char** argv) {
  auto impl = std::make_unique<TApplication::Impl>();
  if (QCoreApplication::instance() == nullptr) {
    PreferX();
    impl->ownApp = std::make_unique<QApplication>(argc, argv);
  }
  // Closing windows is ours to act on, not Qt's.
  QApplication::setQuitOnLastWindowClosed(false);
  SetBeforeWaitEnds(&WakeDisplay);
  return impl.release();
}

void backend::WatchSystemEnd(TApplication::Impl& impl, TApplication& application) {
  impl.endWatch =
      std::make_unique<qt::SystemEndWatch>([&application] { application.EndBySystem(); });
}

void backend::WaitAndHandle(TApplication&) {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // deleteLater() from outside any handler is only carried out here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void backend::WakeLoop(TApplication::Impl&) {
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Showing a widget posts its paint during the pass, and Qt leaves events
  // posted meanwhile for the next one; the scan sleeps right after its pump,
  // so without this the number shown for 400 ms never reached the screen.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

std::string backend::ProgramFile() {
  QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty() && QCoreApplication::arguments().size() > 0)
    path = QCoreApplication::arguments().first();
  return path.toStdString();
}

const char* backend::DirectorySeparators() { return "/"; }

std::string backend::LowerCase(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace app
