#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "farend/Publisher.h"
#include "platform/app/Controls.h"
#include "platform/app/Graphics.h"
#include "platform/app/Resting.h"
#include "platform/app/TForm.h"
#include "platform/media/TMediaPlayer.h"
#include "tester/ControlLinePort.h"
#include "tester/TesterState.h"
#include "tester/TesterView.h"

namespace window {

// The tester window: its design, its handlers, and the window side of the
// search and the scan.
class TForm1 : public app::TForm, private tester::TesterView {
 public:
  // `port` is the serial port the window owns and closes last; `farEnd`, when
  // given, is told what the window shows.
  explicit TForm1(std::unique_ptr<tester::ControlLinePort> port,
                  tester::TesterState& state = tester::Tester, farend::Publisher* farEnd = nullptr);
  ~TForm1() override;

  void DoCreate() override { FormCreate(); }

  void FormCreate();   // the start-up search and count, before the window shows
  void Panel5Click();  // "exit"
  void Panel1Click();  // sound off / on
  void Timer1Timer();  // the one-shot start of the scan

  bool comportin1();  // the start-up search: finds the box's port and counts the wires
  void poisk();       // the scan, until the exit control is clicked

  // Non-visual components first, then the controls, each in the order the
  // design creates them: members go down in reverse, which is the order the
  // window must be taken down in (the port last, so DTR and RTS end off).
  std::unique_ptr<tester::ControlLinePort> BComPort1;  // the serial port of the tester box
  std::unique_ptr<app::TTimer> Timer1;                 // starts the scan 200 ms after creation
  std::unique_ptr<app::TLabel> Label2;                 // status: counting error, sound length
  std::unique_ptr<app::TComboBox> ComboBox1;           // the port list; never shown
  std::unique_ptr<app::TPanel> Panel2;                 // shows the wire number
  std::unique_ptr<app::TLabel> Label1;                 // missing-sound-file notice
  std::unique_ptr<media::TMediaPlayer> MediaPlayer1;   // plays the spoken numbers
  std::unique_ptr<app::RestWatch> SoundRest;           // the device rests when nothing can play
  std::unique_ptr<app::TPanel> Panel5;                 // the exit control
  std::unique_ptr<app::TPanel> Panel1;                 // the sound on/off control

 private:
  void PumpEvents() override;
  void Wait(unsigned ms) override;
  void SetStatus(const std::string& text) override;
  void ShowWireNumber(const std::string& text) override;
  void HideWireNumber() override;
  void Announce(std::uint8_t wire) override;

  void SetNotice(const std::string& text);

  tester::TesterState& state_;
  farend::Publisher* farEnd_;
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
// The design's own colours for the wire number and the missing-file notice.
inline constexpr app::TColor clRed{0xFF, 0x00, 0x00};
inline constexpr app::TColor clBlue{0x00, 0x00, 0xFF};
// The wire count's title.
std::string CountCaption(unsigned wires);
}  // namespace unit1

}  // namespace window
