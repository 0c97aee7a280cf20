#include "platform/app/Clock.h"

namespace app {

namespace {

Clock* current = nullptr;

}  // namespace

Clock& CurrentClock() { return current ? *current : SystemClock(); }

void SetCurrentClock(Clock* clock) { current = clock; }

}  // namespace app
