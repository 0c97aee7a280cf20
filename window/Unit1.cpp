#include "window/Unit1.h"

#include "platform/app/Clock.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Fonts.h"
#include "platform/app/TApplication.h"
#include "platform/media/SoundDevice.h"
#include "tester/Scan.h"
#include "tester/Search.h"
#include "window/icon/wireprobe16.xpm"
#include "window/icon/wireprobe32.xpm"

namespace window {

using app::TFont;
using app::TFontCharset;

TForm1* Form1 = nullptr;

namespace unit1 {

std::string CountCaption(unsigned wires) {
  return "Прозвонка кабеля из " + std::to_string(wires) + " проводников ";
}

}  // namespace unit1

namespace {

// Wine's Tahoma Bold, the stand-in where the design's face is not there, is
// barely heavier than its regular, and the wire number must read from across
// a bench. DejaVu Sans Condensed Bold is as heavy as the real Tahoma Bold and
// nearly as wide, so the digits keep their designed size. Where Tahoma Bold
// is the system's own, it is drawn as designed.
TFont Heavier(TFont font) {
  constexpr const char* kHeavyBold = "DejaVu Sans Condensed";
  if (font.Bold && font.Name == "Tahoma" && app::FontIsStandIn(font.Name) &&
      app::FontInstalled(kHeavyBold))
    font.Name = kHeavyBold;
  return font;
}

}  // namespace

// The stored design, control by control in the order it creates them.
TForm1::TForm1(std::unique_ptr<tester::ControlLinePort> port, tester::TesterState& state,
               farend::Publisher* farEnd)
    : BComPort1(std::move(port)), state_(state), farEnd_(farEnd) {
  Form1 = this;

  SetBounds(190, 146, 821, 504);
  SetCaption(unit1::kStoredCaption);
  SetBorderIcons(0);
  SetColor(app::clBtnFace);
  SetFont({.Name = "MS Sans Serif", .Height = -11});
  SetIcon({{wireprobe16_xpm, wireprobe32_xpm}}, true);

  Timer1 = std::make_unique<app::TTimer>();
  Timer1->SetInterval(200);
  Timer1->OnTimer = [this] { Timer1Timer(); };

  Label2 = std::make_unique<app::TLabel>(*this);
  Label2->SetFont({.Name = "MS Sans Serif", .Height = -24, .Color = app::clWindowText});
  Label2->SetBounds(472, 0, 6, 29);

  ComboBox1 = std::make_unique<app::TComboBox>(*this);
  ComboBox1->SetBounds(112, 8, 145, 21);
  ComboBox1->SetText("ComboBox1");
  ComboBox1->SetVisible(false);

  Panel2 = std::make_unique<app::TPanel>(*this);
  Panel2->SetBounds(8, 40, 801, 425);
  Panel2->SetFont(Heavier({.Name = "Tahoma",
                           .Height = -467,
                           .Bold = true,
                           .Italic = true,
                           .Color = unit1::clRed,
                           .Charset = TFontCharset::kRussian}));
  Panel2->SetCaption("57");

  Label1 = std::make_unique<app::TLabel>(*Panel2);
  Label1->SetFont(Heavier({.Name = "Tahoma",
                           .Height = -37,
                           .Bold = true,
                           .Italic = true,
                           .Color = unit1::clBlue,
                           .Charset = TFontCharset::kRussian}));
  Label1->SetCaption("Label1");
  // The stored size is the one the caption gave at design time; it follows
  // the next caption.
  Label1->SetBounds(16, 168, 123, 45);
  Label1->SetVisible(false);

  // A sound device left running streams silence all day. While the program
  // can announce nothing (the window not yet up, a question or an error box
  // up, the scan over) it rests; it is readied once the window is up with the
  // start timer running, before any wire can be touched. Told before the
  // player exists, so that the sound libraries wait for the window too.
  SoundRest = std::make_unique<app::RestWatch>(
      [](bool rest) { rest ? media::RestSoundDevice() : media::ReadySoundDevice(); });
  MediaPlayer1 = std::make_unique<media::TMediaPlayer>();

  Panel5 = std::make_unique<app::TPanel>(*this);
  Panel5->SetBounds(664, 0, 137, 33);
  Panel5->SetCaption("exit");
  Panel5->OnClick = [this] { Panel5Click(); };

  Panel1 = std::make_unique<app::TPanel>(*this);
  Panel1->SetBounds(304, 0, 113, 33);
  Panel1->SetCaption(unit1::kSoundOff);
  Panel1->OnClick = [this] { Panel1Click(); };

  // The system ending us is taken as the exit control, so a running scan
  // ends at the end of its step instead of under it.
  OnSystemEnd = [this] {
    state_.ExitRequested = true;
    Close();
  };
}

TForm1::~TForm1() {
  DestroyWindow();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  app::MessageAnswer answer;
  do {
    answer = app::MessageAnswer::None;
    if (comportin1()) {
      SetCaption(unit1::CountCaption(state_.WireCount));
      Panel2->SetCaption("");
      Panel2->SetVisible(true);
      state_.SoundOn = true;
      state_.CurrentWire = 0;
      if (farEnd_) {
        farEnd_->Counted(state_.WireCount);
        farEnd_->Sound(true);
      }
    } else {
      BComPort1->Close();
      answer = app::Application->Dialogs().AskOkCancel(unit1::kRetryText, unit1::kRetryTitle);
    }
  } while (answer == app::MessageAnswer::Ok);
  if (answer != app::MessageAnswer::None) state_.ExitRequested = true;
  Timer1->SetEnabled(true);
}

bool TForm1::comportin1() {
  return tester::SearchAndCount(*BComPort1, ComboBox1->Items, state_, *this);
}

void TForm1::Panel5Click() { state_.ExitRequested = true; }

void TForm1::Panel1Click() {
  state_.SoundOn = !state_.SoundOn;
  Panel1->SetCaption(state_.SoundOn ? unit1::kSoundOff : unit1::kSoundOn);
  if (farEnd_) farEnd_->Sound(state_.SoundOn);
  PumpEvents();
}

void TForm1::Timer1Timer() {
  Timer1->SetEnabled(false);
  if (state_.ExitRequested) {
    Close();
  } else {
    poisk();
  }
}

void TForm1::poisk() {
  try {
    tester::Scan(*BComPort1, state_, *this);
  } catch (const std::exception& e) {
    if (farEnd_) farEnd_->ScanOver(app::ErrorBoxText(e.what()));
    throw;
  }
  if (farEnd_) farEnd_->ScanOver("");
  Close();
}

void TForm1::PumpEvents() {
  if (farEnd_) farEnd_->Position(state_.CurrentWire);
  app::Application->ProcessMessages();
}

void TForm1::Wait(unsigned ms) { app::Sleep(ms); }

void TForm1::SetStatus(const std::string& text) {
  Label2->SetCaption(text);
  if (farEnd_) farEnd_->Status(text);
}

void TForm1::SetNotice(const std::string& text) {
  Label1->SetCaption(text);
  Label1->SetVisible(true);
  if (farEnd_) farEnd_->Notice(text);
}

void TForm1::ShowWireNumber(const std::string& text) {
  Panel2->SetCaption(text);
  Panel2->SetVisible(true);
  if (farEnd_) farEnd_->Shown(state_.CurrentWire, text);
}

void TForm1::HideWireNumber() {
  Panel2->SetVisible(false);
  if (farEnd_) farEnd_->Hidden();
}

}  // namespace window
