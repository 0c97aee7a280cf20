#include <QFontInfo>

#include "WindowFixture.h"

namespace {

using DesignTest = WindowTest;

struct Look {
  const char* name;
  QWidget* widget;
  QRect geometry;
  int pixelSize;
  bool bold, italic, visible;
  QColor text;
};

TEST_F(DesignTest, WindowIsBuiltAsStored) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  EXPECT_EQ(w.Caption(), "Прозвонка кабеля.");
  EXPECT_EQ(w.pos(), QPoint(190, 146));
  EXPECT_EQ(w.width() + 2 * TForm::kFrameBorder, 821);
  EXPECT_EQ(w.height() + 2 * TForm::kFrameBorder + TForm::kCaptionHeight, 504);
  EXPECT_EQ(w.palette().color(QPalette::Window), colors::kBtnFace);

  const Look looks[] = {
      {"Label2", w.Label2.get(), {472, 0, 6, 29}, 24, false, false, true, colors::kWindowText},
      {"Panel2", w.Panel2.get(), {8, 40, 801, 425}, 467, true, true, true, colors::kRed},
      {"Label1", w.Label1.get(), {16, 168, 123, 45}, 37, true, true, false, colors::kBlue},
      {"Panel5", w.Panel5.get(), {664, 0, 137, 33}, 11, false, false, true, colors::kWindowText},
      {"Panel1", w.Panel1.get(), {304, 0, 113, 33}, 11, false, false, true, colors::kWindowText},
      {"ComboBox1", w.ComboBox1.get(), {112, 8, 145, 21}, 11, false, false, false, {}},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.widget->geometry(), l.geometry);
    EXPECT_EQ(l.widget->font().pixelSize(), l.pixelSize);
    EXPECT_EQ(l.widget->font().bold(), l.bold);
    EXPECT_EQ(l.widget->font().italic(), l.italic);
    EXPECT_EQ(l.widget->isVisibleTo(&w), l.visible);
    if (l.text.isValid()) {
      EXPECT_EQ(l.widget->palette().color(QPalette::WindowText), l.text);
    }
    // The stand-in fonts must really be there, not a fallback.
    const QFontInfo shown(l.widget->font());
    EXPECT_EQ(shown.family(), l.bold ? "DejaVu Sans Condensed" : "Tahoma");
    EXPECT_EQ(shown.bold(), l.bold);
  }
  EXPECT_EQ(w.Label1->parentWidget(), w.Panel2.get());
  EXPECT_EQ(w.Panel2->Caption(), "57");
  EXPECT_EQ(w.Label1->Caption(), "Label1");
  EXPECT_EQ(w.Panel5->Caption(), "exit");
  EXPECT_EQ(w.Panel1->Caption(), "звук отключить");
  EXPECT_EQ(w.Label2->Caption(), "");
  EXPECT_EQ(w.ComboBox1->currentText(), "ComboBox1");
  EXPECT_FALSE(w.Timer1->Enabled());
  EXPECT_EQ(w.Timer1->Interval(), 200u);
}

TEST_F(DesignTest, FrameMovesAndResizesButHasNoButtons) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
    EXPECT_FALSE(flags & button) << button;
  }
  EXPECT_NE(w.minimumSize(), w.maximumSize());
}

TEST_F(DesignTest, IconHoldsBothSizes) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const QList<QSize> sizes = w.windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

TEST_F(DesignTest, SoundControlCaptionNamesTheNextAction) {
  Create();
  ASSERT_TRUE(state.SoundOn);
  PostClick(form->Panel1.get());
  App().ProcessMessages();
  EXPECT_FALSE(state.SoundOn);
  EXPECT_EQ(form->Panel1->Caption(), "звук включить");
  PostClick(form->Panel1.get());
  App().ProcessMessages();
  EXPECT_TRUE(state.SoundOn);
  EXPECT_EQ(form->Panel1->Caption(), "звук отключить");
  // The second press of a double click is not a click.
  PostClick(form->Panel1.get(), true);
  App().ProcessMessages();
  EXPECT_FALSE(state.SoundOn);
}

TEST_F(DesignTest, ErrorBoxTextEndsInAFullStopAfterALetterOrDigit) {
  const std::pair<const char*, const char*> cases[] = {
      {"Порт занят другой программой", "Порт занят другой программой."},
      {"Error 42", "Error 42."},
      {"Format not recognised.", "Format not recognised."},
      {"проверьте устройство !", "проверьте устройство !"},
      {"ends in a blank ", "ends in a blank "},
      {"", ""},
  };
  for (auto [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

}  // namespace
