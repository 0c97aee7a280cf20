/*
 * Checks the main window exactly as its design stores it: caption, frame bounds against the native
 * Qt widget, and for each control its bounds, font, visibility, text colour, parent and initial
 * text, plus the timer. A table of Look rows drives the per-control checks. Two more tests check
 * the title-bar flags and resizability of the frame, and that the icon carries 16 and 32 pixel
 * images.
 */
#include <QFontInfo>

#include "tests/support/WindowFixture.h"

namespace {

using DesignTest = WindowTest;

// One expected row per control. Bounds are relative to the control's parent, and pixelSize is the
// font size Qt reports.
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
  // Bounds cover the outer frame, while the native widget holds only the client area. So 821 is
  // the client width plus a frame border on each side, and the height also loses the caption bar.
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
    // isVisibleTo asks whether the control would show whenever the window does, whether or not the
    // window itself is shown.
    EXPECT_EQ(widget.isVisibleTo(&native), l.visible);
    EXPECT_EQ(widget.palette().color(QPalette::WindowText), qt::ToQColor(l.text));
    // The stand-in fonts must really be there, not a fallback.
    const QFontInfo shown(widget.font());
    // Every bold row expects the condensed family and every other row Tahoma.
    EXPECT_EQ(shown.family(), l.bold ? "DejaVu Sans Condensed" : "Tahoma");
    EXPECT_EQ(shown.bold(), l.bold);
  }
  // Label1 sits inside Panel2, so its row's bounds are relative to the panel, not the window.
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
  // Differing limits mean the frame can be resized.
  EXPECT_NE(native.minimumSize(), native.maximumSize());
}

TEST_F(DesignTest, IconHoldsBothSizes) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const QList<QSize> sizes = qt::NativeWidget(w)->windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

}  // namespace
