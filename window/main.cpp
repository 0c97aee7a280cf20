#include "platform/app/TApplication.h"
#include "portlines/ComPortLines.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  app::TApplication application(argc, argv);
  application.CreateForm<window::TForm1>(std::make_unique<portlines::ComPortLines>());
  application.Run();
  return 0;
}
