// Spoken wire numbers: the sound branch of a scan step.
#include <string>

#include "platform/app/Clock.h"
#include "platform/app/Files.h"
#include "tester/Scan.h"
#include "window/Unit1.h"

namespace window {

void TForm1::Announce(std::uint8_t wire) {
  const std::string name = std::to_string(wire) + ".wav";
  if (!app::FileExists(name)) {
    SetNotice("Отсутствует звуковой файл " + name + " ");
    PumpEvents();
    Wait(unit1::kMissingNoticeMs);
    Label1->SetVisible(false);
    if (farEnd_) farEnd_->Notice("");
    PumpEvents();
    return;
  }
  MediaPlayer1->FileName = name;
  MediaPlayer1->Open();
  // A sound whose length cannot be read is given as long as a silent showing.
  const std::optional<unsigned> length = MediaPlayer1->Length();
  const unsigned ms = length.value_or(tester::kShowMs);
  SetStatus((length ? std::to_string(*length) : std::string()) + "  ");
  MediaPlayer1->Play();
  PumpEvents();
  Wait(ms);
  MediaPlayer1->Close();
  SetStatus("");
  PumpEvents();
}

}  // namespace window
