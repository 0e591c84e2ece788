// The host's gate between the program's thread and the watchdog: the
// watchdog takes the host only while the program is outside it and not
// ending, and a program coming back waits until the watchdog lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "host/host_gate.h"

namespace {

using host::HostCall;
using host::HostGate;

TEST(HostGate, TheWatchdogTakesTheHostOnlyWhileTheProgramIsOutside) {
  HostGate gate;
  EXPECT_TRUE(gate.TryTake());
  gate.Release();
  {
    HostCall call(gate);
    EXPECT_FALSE(gate.TryTake());
    {
      HostCall nested(gate);  // a console line from within a call
    }
    EXPECT_FALSE(gate.TryTake()) << "still inside the outer call";
  }
  EXPECT_TRUE(gate.TryTake());
  gate.Release();
  EXPECT_EQ(gate.entries(), 1u);  // the outer call only
}

TEST(HostGate, AnExceptionLeavingACallEndsTheRunForTheWatchdog) {
  HostGate gate;
  try {
    HostCall call(gate);
    throw std::runtime_error("the program ends");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(gate.TryTake());
  HostCall after(gate);  // the end's own call does not wait
  EXPECT_FALSE(gate.TryTake());
}

TEST(HostGate, TheProgramComingBackWaitsUntilTheWatchdogLetsGo) {
  HostGate gate;
  ASSERT_TRUE(gate.TryTake());
  std::atomic<bool> entered{false};
  std::thread program([&] {
    HostCall call(gate);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  gate.Release();
  program.join();
  EXPECT_TRUE(entered);
}

}  // namespace
