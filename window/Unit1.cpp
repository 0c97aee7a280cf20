#include "window/Unit1.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "platform/app/Clock.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Fonts.h"
#include "platform/app/TApplication.h"
#include "platform/media/AudioOutput.h"
#include "tester/Scan.h"
#include "tester/Search.h"
#include "window/icon/wireprobe16.xpm"
#include "window/icon/wireprobe32.xpm"

TForm1* Form1 = nullptr;

namespace unit1 {

std::string CountCaption(unsigned wires) {
  return "Прозвонка кабеля из " + std::to_string(wires) + " проводников ";
}

}  // namespace unit1

namespace {

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(wireprobe16_xpm));
  icon.addPixmap(QPixmap(wireprobe32_xpm));
  return icon;
}

}  // namespace

TForm1::TForm1(std::unique_ptr<tester::ControlLinePort> port, tester::TesterState& state)
    : BComPort1(std::move(port)), state_(state) {
  Form1 = this;

  // No system menu and no minimise, maximise or close button; the frame
  // still moves and resizes.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  SetBounds(190, 146, 821, 504);
  SetCaption(unit1::kStoredCaption);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colors::kBtnFace);
  pal.setColor(QPalette::WindowText, colors::kWindowText);
  setPalette(pal);
  setAutoFillBackground(true);
  setFont(DesignFont("MS Sans Serif", -11));
  const QIcon icon = ProgramIcon();
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);

  Timer1 = std::make_unique<TTimer>();
  Timer1->SetInterval(200);
  Timer1->OnTimer = [this] { Timer1Timer(); };

  Label2 = std::make_unique<TLabel>(this);
  Label2->setFont(DesignFont("MS Sans Serif", -24));
  Label2->SetFontColor(colors::kWindowText);
  Label2->setGeometry(472, 0, 6, 29);

  ComboBox1 = std::make_unique<TComboBox>(this);
  ComboBox1->setGeometry(112, 8, 145, 21);
  ComboBox1->setEditText("ComboBox1");
  ComboBox1->setVisible(false);

  Panel2 = std::make_unique<TPanel>(this);
  Panel2->setGeometry(8, 40, 801, 425);
  Panel2->setFont(DesignFont("Tahoma", -467, true, true));
  Panel2->SetFontColor(colors::kRed);
  Panel2->SetCaption("57");

  Label1 = std::make_unique<TLabel>(Panel2.get());
  Label1->setFont(DesignFont("Tahoma", -37, true, true));
  Label1->SetFontColor(colors::kBlue);
  Label1->setGeometry(16, 168, 123, 45);
  Label1->setText("Label1");
  Label1->setVisible(false);

  MediaPlayer1 = std::make_unique<TMediaPlayer>();
  // A sound device left running streams silence all day. While the program
  // can announce nothing (a question or an error box up, the scan over) it
  // rests; it is readied again by the search and the start timer, which come
  // before any wire can be touched.
  SoundRest =
      std::make_unique<RestWatch>([](bool rest) { rest ? RestAudioOutput() : ReadyAudioOutput(); });

  Panel5 = std::make_unique<TPanel>(this);
  Panel5->setGeometry(664, 0, 137, 33);
  Panel5->SetCaption("exit");
  Panel5->OnClick = [this] { Panel5Click(); };

  Panel1 = std::make_unique<TPanel>(this);
  Panel1->setGeometry(304, 0, 113, 33);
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
  hide();
  destroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  MessageAnswer answer;
  do {
    answer = MessageAnswer::None;
    if (comportin1()) {
      SetCaption(unit1::CountCaption(state_.WireCount));
      Panel2->SetCaption("");
      Panel2->setVisible(true);
      state_.SoundOn = true;
      state_.CurrentWire = 0;
    } else {
      BComPort1->Close();
      answer = Application->Dialogs().AskOkCancel(unit1::kRetryText, unit1::kRetryTitle);
    }
  } while (answer == MessageAnswer::Ok);
  if (answer != MessageAnswer::None) state_.ExitRequested = true;
  Timer1->SetEnabled(true);
}

bool TForm1::comportin1() {
  return tester::SearchAndCount(*BComPort1, ComboBox1->Items, state_, *this);
}

void TForm1::Panel5Click() { state_.ExitRequested = true; }

void TForm1::Panel1Click() {
  state_.SoundOn = !state_.SoundOn;
  Panel1->SetCaption(state_.SoundOn ? unit1::kSoundOff : unit1::kSoundOn);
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
  tester::Scan(*BComPort1, state_, *this);
  Close();
}

void TForm1::PumpEvents() { Application->ProcessMessages(); }

void TForm1::Wait(unsigned ms) { Sleep(ms); }

void TForm1::SetStatus(const std::string& text) { Label2->SetCaption(text); }

void TForm1::ShowWireNumber(const std::string& text) {
  Panel2->SetCaption(text);
  Panel2->setVisible(true);
}

void TForm1::HideWireNumber() { Panel2->setVisible(false); }
