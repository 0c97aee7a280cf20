// Steps per second of the window's own scan on the simulated box against a
// bare loop that makes the same port calls (and, for the zero-cost port, the
// same number of Qt event pumps). The probe touches no wire, so every step is
// the full-speed kind; the window is shown, as in the field.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/app/TApplication.h"
#include "sim/SimBox.h"
#include "tester/ControlLinePort.h"
#include "window/Unit1.h"

using window::TForm1;

namespace {

struct Program {
  sim::SimBox box{12};
  tester::TesterState state;
  TForm1* form = nullptr;
  std::uint64_t dtrCalls = 0;
  std::uint64_t dtrLimit = 0;
};

Program* program = nullptr;

void UseCallCost(int microseconds) {
  program->box.SetCallCost(std::chrono::microseconds(microseconds));
}

// Ends the window's scan at the end of the step that makes the limit's DTR
// call; bare loops count through the same hook so both pay for it.
void CountCall(sim::Op op) {
  if (op != sim::Op::SetDTR) return;
  if (++program->dtrCalls == program->dtrLimit) program->state.ExitRequested = true;
}

void WindowScan(benchmark::State& st, int costUs, benchmark::IterationCount batch) {
  UseCallCost(costUs);
  while (st.KeepRunningBatch(batch)) {
    program->state.ExitRequested = false;
    program->dtrCalls = 0;
    program->dtrLimit = 2 * static_cast<std::uint64_t>(batch);
    program->form->poisk();
  }
  st.SetItemsProcessed(st.iterations());
}

void BarePumpsAndCalls(benchmark::State& st, int costUs, benchmark::IterationCount batch) {
  UseCallCost(costUs);
  tester::ControlLinePort& port = *program->form->BComPort1;
  while (st.KeepRunningBatch(batch)) {
    for (benchmark::IterationCount i = 0; i < batch; ++i) {
      tester::PulseSelector(port);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      benchmark::DoNotOptimize(tester::HomeMarker(port));
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      benchmark::DoNotOptimize(tester::ProbeContact(port));
    }
  }
  st.SetItemsProcessed(st.iterations());
}

void BareCalls(benchmark::State& st, int costUs, benchmark::IterationCount batch) {
  UseCallCost(costUs);
  tester::ControlLinePort& port = *program->form->BComPort1;
  while (st.KeepRunningBatch(batch)) {
    for (benchmark::IterationCount i = 0; i < batch; ++i) {
      tester::PulseSelector(port);
      benchmark::DoNotOptimize(tester::HomeMarker(port));
      benchmark::DoNotOptimize(tester::ProbeContact(port));
    }
  }
  st.SetItemsProcessed(st.iterations());
}

// A batch is a whole number of turns of the 12-wire ring, so every run sees
// the home step equally often.
constexpr int kFastBatch = 1200;
constexpr int kSlowBatch = 120;
constexpr int kUsbCallUs = 300;

// Without a call cost nothing waits, so the zero-cost pair is timed on this
// thread's CPU clock, which the machine's other work leaves alone; the pair
// whose calls sleep can only be timed on the wall clock.
void Register() {
  benchmark::RegisterBenchmark("window_scan_zero_cost", WindowScan, 0, kFastBatch);
  benchmark::RegisterBenchmark("bare_pumps_and_calls_zero_cost", BarePumpsAndCalls, 0, kFastBatch);
  benchmark::RegisterBenchmark("window_scan_usb_cost", WindowScan, kUsbCallUs, kSlowBatch)
      ->UseRealTime();
  benchmark::RegisterBenchmark("bare_calls_usb_cost", BareCalls, kUsbCallUs, kSlowBatch)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  Program p;
  program = &p;
  app::TApplication app(argc, argv);
  p.form = app.CreateForm<TForm1>(std::make_unique<sim::SimPort>(p.box), p.state);
  if (p.state.WireCount != p.box.Wires()) {
    std::fprintf(stderr, "the search did not count the box's %u wires\n", p.box.Wires());
    return 1;
  }
  // The scan is driven from here; the start timer would run it from inside
  // the bare loop's pumps.
  p.form->Timer1->SetEnabled(false);
  p.box.OnCall = CountCall;

  p.form->SetVisible(true);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  p.box.OnCall = nullptr;
  return 0;
}
