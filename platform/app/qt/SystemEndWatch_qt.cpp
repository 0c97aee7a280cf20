#include "platform/app/qt/SystemEndWatch_qt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/app/Signals.h"

namespace app {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, which may run on any of the process's threads.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);  // else no handler may touch it
int pipeFds[2] = {-1, -1};
struct sigaction previous[std::size(kEndSignals)];

void OnEndSignal(int signal) {
  const int savedErrno = errno;
  int expected = 0;
  received.compare_exchange_strong(expected, signal);
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = savedErrno;
}

void DismissLater(QWidget* box) {
  QMetaObject::invokeMethod(
      box,
      [guard = QPointer<QWidget>(box)] {
        if (!guard || !guard->isVisible()) return;
        // close() is the Escape answer; a box that refuses it is rejected.
        if (!guard->close())
          if (auto* dialog = qobject_cast<QDialog*>(guard.data())) dialog->reject();
      },
      Qt::QueuedConnection);
}

bool IsModalBox(QObject* object) {
  auto* dialog = qobject_cast<QDialog*>(object);
  return dialog != nullptr && dialog->isWindow() &&
         (dialog->isModal() || dialog->windowModality() != Qt::NonModal);
}

// A box shown after the end was asked for has nobody to answer it; answered
// from its own loop, since closing it during show() would leave exec() waiting.
class LateBoxCloser final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && EndSignal() != 0 && IsModalBox(watched))
      DismissLater(static_cast<QWidget*>(watched));
    return false;
  }
};

}  // namespace

int EndSignal() { return received.load(); }

void WaitForEndSignal(std::chrono::nanoseconds time) {
  pollfd pipe{pipeFds[0], POLLIN, 0};  // a negative fd is ignored: a plain sleep
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>((time - seconds).count())};
  ::ppoll(&pipe, 1, &timeout, nullptr);
}

void DismissModalBoxes() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && IsModalBox(widget)) DismissLater(widget);
}

qt::SystemEndWatch::SystemEndWatch(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {
  received.store(0);
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;  // then the signals keep their default: the kernel still drops the lines
  }
  notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Arrived(); });
  boxCloser_ = std::make_unique<LateBoxCloser>();
  QCoreApplication::instance()->installEventFilter(boxCloser_.get());

  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Restarted, so that no read or wait elsewhere in the program fails with
  // EINTR; the pipe is what wakes the loop.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    ::sigaction(kEndSignals[i], nullptr, &previous[i]);
    // Started under nohup, or in the background by a script: whoever did that
    // wants the program to outlive the terminal, so the signal stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kEndSignals[i], &action, nullptr);
  }
}

qt::SystemEndWatch::~SystemEndWatch() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    ::sigaction(kEndSignals[i], &previous[i], nullptr);
  notifier_.reset();
  boxCloser_.reset();
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

void qt::SystemEndWatch::Arrived() {
  char sink[64];
  while (::read(pipeFds[0], sink, sizeof sink) > 0) {
  }
  onEnd_();
}

}  // namespace app
