#include "platform/app/TApplication.h"
#include "platform/serial/TBComPort.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  app.CreateForm<TForm1>(std::make_unique<TBComPort>());
  app.Run();
  return 0;
}
