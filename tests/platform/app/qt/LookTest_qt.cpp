// What Qt is told: the desktop's colours, and the system's message boxes.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <cstdlib>

#include "platform/app/Controls.h"
#include "platform/app/TForm.h"
#include "platform/app/qt/Native_qt.h"
#include "tests/platform/app/AppFixture.h"

namespace {

using app::qt::NativeWidget;
using app::qt::ToQColor;
using LookTest = AppTest;

// A desktop theme of its own for one test, the application's as before after.
class DesktopPalette {
 public:
  explicit DesktopPalette(const QPalette& theme) : before_(QApplication::palette()) {
    QApplication::setPalette(theme);
  }
  ~DesktopPalette() { QApplication::setPalette(before_); }

 private:
  const QPalette before_;
};

// The system colours are the desktop's, as a theme or high contrast has
// them; a colour by value is its own.
TEST_F(LookTest, SystemColoursAreTheDesktops) {
  const QColor face(0x20, 0x30, 0x40), light(0xE0, 0xD0, 0x10), dark(0x10, 0x80, 0x90),
      text(0xF0, 0xF0, 0x00);
  QPalette theme = QApplication::palette();
  theme.setColor(QPalette::Button, face);
  theme.setColor(QPalette::Light, light);
  theme.setColor(QPalette::Dark, dark);
  theme.setColor(QPalette::WindowText, text);
  theme.setColor(QPalette::Window, Qt::magenta);  // not what a button face is drawn in
  const DesktopPalette desktop(theme);
  ColouredForm w;
  app::TLabel status(w.form);
  status.SetFont({.Name = "MS Sans Serif", .Height = -24, .Color = app::clWindowText});
  app::TLabel note(w.digits);
  note.SetFont({.Name = "Tahoma", .Height = -37, .Color = {0x00, 0x00, 0xFF}});

  const QImage window = NativeWidget(w.form)->grab().toImage();
  EXPECT_EQ(window.pixelColor(2, 36), face) << "the form between its controls";
  const QImage panel = NativeWidget(w.exitPanel)->grab().toImage();
  EXPECT_EQ(panel.pixelColor(0, 0), light) << "the bevel's top left";
  EXPECT_EQ(panel.pixelColor(panel.width() - 1, panel.height() - 1), dark)
      << "the bevel's bottom right";
  EXPECT_EQ(panel.pixelColor(3, 3), face) << "the panel's face";
  // The glyphs' edges are smoothed into the face; their stems are the text's.
  bool textDrawn = false;
  for (int y = 0; y < panel.height() && !textDrawn; ++y)
    for (int x = 0; x < panel.width() && !textDrawn; ++x) {
      const QColor p = panel.pixelColor(x, y);
      textDrawn = std::abs(p.red() - text.red()) + std::abs(p.green() - text.green()) +
                      std::abs(p.blue() - text.blue()) <=
                  60;
    }
  EXPECT_TRUE(textDrawn) << "\"exit\" in the desktop's text colour";
  EXPECT_EQ(NativeWidget(status)->palette().color(QPalette::WindowText), text);
  EXPECT_EQ(NativeWidget(w.digits)->palette().color(QPalette::WindowText),
            QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(NativeWidget(note)->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
}

// The message box that is up, once the box's own loop runs.
template <class F>
void WhileTheBoxIsUp(F look, bool& looked) {
  QMetaObject::invokeMethod(
      qApp,
      [look, &looked] {
        looked = true;
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        ASSERT_NE(box, nullptr);
        look(*box);
        if (box->isVisible()) box->done(0);
      },
      Qt::QueuedConnection);
}

// While the error box is up, every other window of the program is disabled.
TEST_F(LookTest, ErrorBoxIsApplicationModalWithTheErrorIconAndOneOk) {
  app::TForm form;
  form.SetVisible(true);
  bool looked = false;
  WhileTheBoxIsUp(
      [](QMessageBox& box) {
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box.parentWidget(), nullptr);
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box.windowTitle(), "Wireprobe");
        EXPECT_EQ(box.text(), "Порт занят другой программой.");
      },
      looked);
  app::ScreenDialogs().ShowError("Wireprobe", "Порт занят другой программой.");
  EXPECT_TRUE(looked) << "the box did not wait for its answer";
}

// The question: no icon, OK and Cancel, Escape answers Cancel.
TEST_F(LookTest, QuestionHasNoIconAndEscapeAnswersCancel) {
  bool looked = false;
  WhileTheBoxIsUp(
      [](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.parentWidget(), nullptr);
        EXPECT_EQ(box.windowTitle(), "Прозвонка кабеля");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &escape);
      },
      looked);
  EXPECT_EQ(app::ScreenDialogs().AskOkCancel("Текст вопроса", "Прозвонка кабеля"),
            app::MessageAnswer::Cancel);
  EXPECT_TRUE(looked);
}

}  // namespace
