#include "platform/app/TApplication.h"
#include "window/ComPortLines.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  app.CreateForm<TForm1>(std::make_unique<window::ComPortLines>());
  app.Run();
  return 0;
}
