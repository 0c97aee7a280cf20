#pragma once

// What the teardown tests of every system log as the window goes down.

#include <string>
#include <vector>

#include "sim/SimBox.h"
#include "tester/ControlLinePort.h"

using TeardownLog = std::vector<std::string>;

// The box's port, telling the log when it goes and what its close does.
class LoggedPort final : public tester::ControlLinePort {
 public:
  LoggedPort(sim::SimBox& box, TeardownLog& log) : box_(box), port_(box), log_(log) {}
  ~LoggedPort() override {
    const std::string before = box_.LineLevels();
    port_.Close();
    log_.push_back("BComPort1: " + before + " -> " + box_.LineLevels());
  }

  void ListPorts(std::vector<std::string>& names) override { port_.ListPorts(names); }
  void SelectPort(const std::string& name) override { port_.SelectPort(name); }
  void Open() override { port_.Open(); }
  void Close() override { port_.Close(); }
  void SetDTR(bool on) override { port_.SetDTR(on); }
  void SetRTS(bool on) override { port_.SetRTS(on); }
  tester::ModemSignals ReadSignals() override { return port_.ReadSignals(); }

 private:
  sim::SimBox& box_;
  sim::SimPort port_;
  TeardownLog& log_;
};

// Writes its name to the log as it goes.
struct Farewell {
  TeardownLog& log;
  std::string name;
  ~Farewell() { log.push_back(name); }
};
