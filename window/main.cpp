#include "platform/app/TApplication.h"
#include "window/ComPortLines.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  app::TApplication application(argc, argv);
  application.CreateForm<window::TForm1>(std::make_unique<window::ComPortLines>());
  application.Run();
  return 0;
}
