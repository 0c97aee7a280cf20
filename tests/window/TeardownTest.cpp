// The order the window is taken down in at the end: the port last, so that
// the box's lines stay as the scan left them until everything else is gone.
#include <QWindow>

#include "tests/support/WindowFixture.h"
#include "tests/window/TeardownLog.h"

namespace {

using TeardownTest = WindowTest;

using Log = TeardownLog;

// The main window's hiding and its system window's end, as Qt sees them.
class WindowWatch : public QObject {
 public:
  WindowWatch(QWidget& window, Log& log) : log_(log) {
    window.installEventFilter(this);
    QObject::connect(window.windowHandle(), &QObject::destroyed,
                     [&log] { log.push_back("system window destroyed"); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) log_.push_back("hidden");
    return false;
  }

 private:
  Log& log_;
};

TEST_F(TeardownTest, EndTakesTheWindowDownAndClosesThePortLast) {
  Log log;
  box.SetProbe(7);
  Create(std::make_unique<LoggedPort>(box, log));
  state.SoundOn = false;
  // The tick's handler holds a farewell that goes with Timer1.
  form->Timer1->OnTimer = [farewell = std::make_shared<Farewell>(log, "Timer1"),
                           tick = form->Timer1->OnTimer] { tick(); };
  const std::pair<const char*, const TControl*> controls[] = {
      {"Label2", form->Label2.get()}, {"ComboBox1", form->ComboBox1.get()},
      {"Panel2", form->Panel2.get()}, {"Label1", form->Label1.get()},
      {"Panel5", form->Panel5.get()}, {"Panel1", form->Panel1.get()}};
  for (auto [name, control] : controls)
    QObject::connect(qt::NativeWidget(*control), &QObject::destroyed,
                     [&log, name] { log.push_back(name); });
  std::unique_ptr<WindowWatch> watch;
  clock.onSleep = [&](unsigned) {
    watch = std::make_unique<WindowWatch>(*qt::NativeWidget(*form), log);
    PostClick(form->Panel5.get());
  };
  Run();
  EXPECT_EQ(
      log, (Log{"hidden", "system window destroyed", "Panel1", "Panel5", "Label1", "Panel2",
                "ComboBox1", "Label2", "Timer1", "BComPort1: DTR on, RTS on -> DTR off, RTS off"}));
}

}  // namespace
