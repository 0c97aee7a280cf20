#include "platform/media/win32/Calls_win.h"

#include <atomic>

namespace media {

namespace {

std::atomic<MciSendCommand> current{::mciSendCommandW};

}  // namespace

MciSendCommand CurrentMciSendCommand() { return current.load(std::memory_order_acquire); }

void SetMciSendCommand(MciSendCommand function) {
  current.store(function != nullptr ? function : ::mciSendCommandW, std::memory_order_release);
}

}  // namespace media
