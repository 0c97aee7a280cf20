/*
 * Starts the tester window: the far-end option is taken out of the arguments first, then the far
 * end is started and the window created with a fresh port. A bad option ends with status 2 before
 * anything opens.
 */
#include <cstdio>
#include <stdexcept>

#include "farend/Start.h"
#include "platform/app/TApplication.h"
#include "portlines/ComPortLines.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<unsigned short> farEndPort;
  try {
    farEndPort = farend::TakeOption(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "wireprobe: %s\n", e.what());
    return 2;
  }
  const auto farEnd = farend::Start(farEndPort);
  app::TApplication application(argc, argv);
  std::unique_ptr<farend::Window> addressWindow;
  if (farEnd) addressWindow = farEnd->ShowAddresses();
  // The window owns this port; it is handed the far end's feed only when the far end started.
  application.CreateForm<window::TForm1>(std::make_unique<portlines::ComPortLines>(),
                                         tester::Tester, farEnd ? &farEnd->Feed() : nullptr);
  application.Run();
  return 0;
}
