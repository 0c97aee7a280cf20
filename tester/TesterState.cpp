#include "tester/TesterState.h"

namespace tester {

TesterState Tester;

}  // namespace tester
