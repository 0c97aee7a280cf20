// The scan step with the far end's server running against the same step
// without it: once with no client and once with three watching the event
// stream, each form on its own simulated box. The probe touches no wire, so
// the window publishes only where each pass ends, and every pass is a
// change the server has to send.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "farend/Server.h"
#include "farend/StateFeed.h"
#include "platform/app/TApplication.h"
#include "sim/SimBox.h"
#include "window/Unit1.h"

namespace {

struct Program {
  sim::SimBox box{12};
  tester::TesterState state;
  std::unique_ptr<window::TForm1> form;
  std::uint64_t dtrCalls = 0, dtrLimit = 0;
};

void Scan(benchmark::State& st, Program* p, benchmark::IterationCount batch) {
  while (st.KeepRunningBatch(batch)) {
    p->state.ExitRequested = false;
    p->dtrCalls = 0;
    p->dtrLimit = 2 * static_cast<std::uint64_t>(batch);
    p->form->poisk();
  }
  st.SetItemsProcessed(st.iterations());
}

void Make(Program& p, farend::StateFeed* feed) {
  p.form = std::make_unique<window::TForm1>(std::make_unique<sim::SimPort>(p.box), p.state, feed);
  p.form->FormCreate();
  p.form->Timer1->SetEnabled(false);
  p.box.OnCall = [&p](sim::Op op) {
    if (op == sim::Op::SetDTR && ++p.dtrCalls == p.dtrLimit) p.state.ExitRequested = true;
  };
  p.form->SetVisible(true);
}

// A watcher of the event stream on the loopback address, reading until the
// server closes it.
void Watch(unsigned short port, const std::string& token) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET /" + token + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[16384];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    }
  }
  close(fd);
}

constexpr int kBatch = 1200;  // whole turns of the 12-wire ring
const std::string kToken = "00112233445566778899aabbccddeeff";

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  app::TApplication app(argc, argv);

  Program without, idle, watched;
  farend::StateFeed idleFeed, watchedFeed;
  farend::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = 0;
  options.token = kToken;
  farend::Server idleServer(idleFeed, options), watchedServer(watchedFeed, options);
  idleServer.Start();
  watchedServer.Start();
  Make(without, nullptr);
  Make(idle, &idleFeed);
  Make(watched, &watchedFeed);
  std::vector<std::thread> watchers;
  for (int i = 0; i < 3; ++i) watchers.emplace_back(Watch, watchedServer.Port(), kToken);

  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  benchmark::RegisterBenchmark("scan_without_far_end", Scan, &without, kBatch);
  benchmark::RegisterBenchmark("scan_far_end_no_client", Scan, &idle, kBatch);
  benchmark::RegisterBenchmark("scan_far_end_three_clients", Scan, &watched, kBatch);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  idleServer.Stop();
  watchedServer.Stop();
  for (std::thread& t : watchers) t.join();
  for (Program* p : {&without, &idle, &watched}) p->box.OnCall = nullptr;
  return 0;
}
