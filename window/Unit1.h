#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/app/Controls.h"
#include "platform/app/Resting.h"
#include "platform/app/TForm.h"
#include "platform/media/TMediaPlayer.h"
#include "tester/ControlLinePort.h"
#include "tester/TesterState.h"
#include "tester/TesterView.h"

// The tester window: its design, its handlers, and the window side of the
// search and the scan.
class TForm1 : public TForm, private tester::TesterView {
 public:
  // `port` is the serial port the window owns and closes last.
  explicit TForm1(std::unique_ptr<tester::ControlLinePort> port,
                  tester::TesterState& state = tester::Tester);
  ~TForm1() override;

  void DoCreate() override { FormCreate(); }

  void FormCreate();
  void Panel5Click();
  void Panel1Click();
  void Timer1Timer();

  bool comportin1();
  void poisk();

  // Non-visual components first, then the controls, each in the order the
  // design creates them: members go down in reverse, which is the order the
  // window must be taken down in (the port last, so DTR and RTS end off).
  std::unique_ptr<tester::ControlLinePort> BComPort1;
  std::unique_ptr<TTimer> Timer1;
  std::unique_ptr<TLabel> Label2;
  std::unique_ptr<TComboBox> ComboBox1;
  std::unique_ptr<TPanel> Panel2;
  std::unique_ptr<TLabel> Label1;
  std::unique_ptr<TMediaPlayer> MediaPlayer1;
  // Lets the sound device rest while nothing can be announced.
  std::unique_ptr<RestWatch> SoundRest;
  std::unique_ptr<TPanel> Panel5;
  std::unique_ptr<TPanel> Panel1;

 private:
  void PumpEvents() override;
  void Wait(unsigned ms) override;
  void SetStatus(const std::string& text) override;
  void ShowWireNumber(const std::string& text) override;
  void HideWireNumber() override;
  void Announce(std::uint8_t wire) override;

  tester::TesterState& state_;
};

extern TForm1* Form1;

namespace unit1 {
inline constexpr const char* kStoredCaption = "Прозвонка кабеля.";
inline constexpr const char* kRetryText =
    "Устройство не найдено или неработоспособно, проверьте устройство !";
inline constexpr const char* kRetryTitle = "Прозвонка кабеля";
inline constexpr const char* kSoundOff = "звук отключить";
inline constexpr const char* kSoundOn = "звук включить";
inline constexpr unsigned kMissingNoticeMs = 400;
// The wire count's title.
std::string CountCaption(unsigned wires);
}  // namespace unit1
