// The tester window on a simulated box, for training and for black-box tests.
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "demo/DemoOptions.h"
#include "farend/Start.h"
#include "platform/app/ReadWatch.h"
#include "platform/app/TApplication.h"
#include "sim/SimBox.h"
#include "window/Unit1.h"

namespace {

// Reads the box's commands line by line as they arrive, in the window's own
// event pumps, so the box needs no lock.
class CommandReader {
 public:
  explicit CommandReader(sim::SimBox& box)
      : box_(box), watch_([this](std::string_view chunk) { Take(chunk); }) {}

 private:
  // An empty chunk is the end of the input: the box stays as it is.
  void Take(std::string_view chunk) {
    pending_.append(chunk);
    for (std::size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      try {
        demo::RunCommand(line, box_);
      } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "wireprobe-demo: %s\n", e.what());
      }
    }
  }

  sim::SimBox& box_;
  app::TReadWatch watch_;
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(demo::kUsage, stdout);
      return 0;
    }
  }
  demo::Options options;
  std::optional<unsigned short> farEndPort;
  try {
    farEndPort = farend::TakeOption(args);
    options = demo::ParseOptions(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "wireprobe-demo: %s\n%s", e.what(), demo::kUsage);
    return 2;
  }
  const auto farEnd = farend::Start(farEndPort);
  sim::SimBox box(options.wires);
  demo::Apply(options, box);
  {
    app::TApplication application(argc, argv);
    CommandReader commands(box);
    std::unique_ptr<farend::Window> addressWindow;
    if (farEnd) addressWindow = farEnd->ShowAddresses();
    application.CreateForm<window::TForm1>(std::make_unique<sim::SimPort>(box), tester::Tester,
                                           farEnd ? &farEnd->Feed() : nullptr);
    application.Run();
  }
  std::printf("%s\n", box.LineLevels().c_str());
  return 0;
}
