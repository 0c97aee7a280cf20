#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>

#include "tests/support/WindowFixture.h"

namespace {

using DesignTest = WindowTest;

struct Look {
  const char* name;
  const TControl* control;
  TBounds bounds;
  int pixelSize;
  bool bold, italic, visible;
  TColor text;
};

TEST_F(DesignTest, WindowIsBuiltAsStored) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  QWidget& native = *qt::NativeWidget(w);
  EXPECT_EQ(w.Caption(), "Прозвонка кабеля.");
  EXPECT_EQ(w.Bounds(), (TBounds{190, 146, 821, 504}));
  EXPECT_EQ(native.pos(), QPoint(190, 146));
  EXPECT_EQ(native.width() + 2 * qt::kFrameBorder, 821);
  EXPECT_EQ(native.height() + 2 * qt::kFrameBorder + qt::kCaptionHeight, 504);
  EXPECT_EQ(native.palette().color(QPalette::Window), qt::ToQColor(clBtnFace));

  const Look looks[] = {
      {"Label2", w.Label2.get(), {472, 0, 6, 29}, 24, false, false, true, clWindowText},
      {"Panel2", w.Panel2.get(), {8, 40, 801, 425}, 467, true, true, true, unit1::clRed},
      {"Label1", w.Label1.get(), {16, 168, 123, 45}, 37, true, true, false, unit1::clBlue},
      {"Panel5", w.Panel5.get(), {664, 0, 137, 33}, 11, false, false, true, clWindowText},
      {"Panel1", w.Panel1.get(), {304, 0, 113, 33}, 11, false, false, true, clWindowText},
      {"ComboBox1", w.ComboBox1.get(), {112, 8, 145, 21}, 11, false, false, false, clWindowText},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    const QWidget& widget = *qt::NativeWidget(*l.control);
    EXPECT_EQ(l.control->Bounds(), l.bounds);
    EXPECT_EQ(widget.geometry(),
              QRect(l.bounds.Left, l.bounds.Top, l.bounds.Width, l.bounds.Height));
    EXPECT_EQ(widget.font().pixelSize(), l.pixelSize);
    EXPECT_EQ(widget.font().bold(), l.bold);
    EXPECT_EQ(widget.font().italic(), l.italic);
    EXPECT_EQ(l.control->Visible(), l.visible);
    EXPECT_EQ(widget.isVisibleTo(&native), l.visible);
    EXPECT_EQ(widget.palette().color(QPalette::WindowText), qt::ToQColor(l.text));
    // The stand-in fonts must really be there, not a fallback.
    const QFontInfo shown(widget.font());
    EXPECT_EQ(shown.family(), l.bold ? "DejaVu Sans Condensed" : "Tahoma");
    EXPECT_EQ(shown.bold(), l.bold);
  }
  EXPECT_EQ(w.Label1->Parent(), w.Panel2.get());
  EXPECT_EQ(qt::NativeWidget(*w.Label1)->parentWidget(), qt::NativeWidget(*w.Panel2));
  EXPECT_EQ(w.Panel2->Font().Charset, TFontCharset::kRussian);
  EXPECT_EQ(w.Panel2->Caption(), "57");
  EXPECT_EQ(w.Label1->Caption(), "Label1");
  EXPECT_EQ(w.Panel5->Caption(), "exit");
  EXPECT_EQ(w.Panel1->Caption(), "звук отключить");
  EXPECT_EQ(w.Label2->Caption(), "");
  EXPECT_EQ(w.ComboBox1->Text(), "ComboBox1");
  EXPECT_FALSE(w.Timer1->Enabled());
  EXPECT_EQ(w.Timer1->Interval(), 200u);
}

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

// The design's system colours are the desktop's, as a theme or high contrast
// has them; the digits' red is the design's own.
TEST_F(DesignTest, SystemColoursAreTheDesktops) {
  const QColor face(0x20, 0x30, 0x40), light(0xE0, 0xD0, 0x10), dark(0x10, 0x80, 0x90),
      text(0xF0, 0xF0, 0x00);
  QPalette theme = QApplication::palette();
  theme.setColor(QPalette::Button, face);
  theme.setColor(QPalette::Light, light);
  theme.setColor(QPalette::Dark, dark);
  theme.setColor(QPalette::WindowText, text);
  theme.setColor(QPalette::Window, Qt::magenta);  // not what a button face is drawn in
  const DesktopPalette desktop(theme);
  TForm1 w(std::make_unique<sim::SimPort>(box), state);

  const QImage form = qt::NativeWidget(w)->grab().toImage();
  EXPECT_EQ(form.pixelColor(2, 36), face) << "the form between its controls";
  const QImage panel = qt::NativeWidget(*w.Panel5)->grab().toImage();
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
  EXPECT_EQ(qt::NativeWidget(*w.Label2)->palette().color(QPalette::WindowText), text);
  EXPECT_EQ(qt::NativeWidget(*w.Panel2)->palette().color(QPalette::WindowText),
            QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(qt::NativeWidget(*w.Label1)->palette().color(QPalette::WindowText),
            QColor(0x00, 0x00, 0xFF));
}

TEST_F(DesignTest, FrameMovesAndResizesButHasNoButtons) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const QWidget& native = *qt::NativeWidget(w);
  const Qt::WindowFlags flags = native.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
    EXPECT_FALSE(flags & button) << button;
  }
  EXPECT_NE(native.minimumSize(), native.maximumSize());
}

TEST_F(DesignTest, IconHoldsBothSizes) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const QList<QSize> sizes = qt::NativeWidget(w)->windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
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
TEST_F(DesignTest, ErrorBoxIsApplicationModalWithTheErrorIconAndOneOk) {
  Create();
  form->SetVisible(true);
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
  ScreenDialogs().ShowError("Wireprobe", "Порт занят другой программой.");
  EXPECT_TRUE(looked) << "the box did not wait for its answer";
}

// The retry question: no icon, OK and Cancel, Escape answers Cancel.
TEST_F(DesignTest, RetryQuestionHasNoIconAndEscapeAnswersCancel) {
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
  EXPECT_EQ(ScreenDialogs().AskOkCancel(unit1::kRetryText, unit1::kRetryTitle),
            MessageAnswer::Cancel);
  EXPECT_TRUE(looked);
}

}  // namespace
