// Port 3DAh, the VGA's input status: the retrace and blank bits as the
// display's time puts them, the change of the retrace bit that a waiting
// host moves to, and a read that is a sample point of the host's.
#include <gtest/gtest.h>

#include "platform/ports.h"
#include "platform/vga.h"
#include "tests/machine_fixture.h"

namespace {

using platform::DisplayTime;

TEST(InputStatus, FollowsTheLinesOfTheRefresh) {
  // 449 lines a refresh: the retrace on lines 0-1, the blank on 443-448
  // and 0-38.
  struct Case {
    uint64_t ticks, refresh;
    uint8_t status;
  };
  const Case cases[] = {{0, 1000, 9},    {4, 1000, 9},        {5, 1000, 1},       {86, 1000, 1},
                        {87, 1000, 0},   {986, 1000, 0},      {987, 1000, 1},     {999, 1000, 1},
                        {1000, 1000, 9}, {7004, 1000, 9},     {7005, 1000, 1},    {0, 449, 9},
                        {1, 449, 9},     {2, 449, 1},         {39, 449, 0},       {443, 449, 1},
                        {449, 449, 9},   {1347 + 38, 449, 1}, {1347 + 39, 449, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::InputStatusAt({c.ticks, c.refresh}), c.status)
        << c.ticks << " of " << c.refresh;
}

TEST(InputStatus, NextRetraceChangeIsItsEndOrTheNextStart) {
  struct Case {
    uint64_t ticks, refresh, next;
  };
  const Case cases[] = {{0, 1000, 5},       {4, 1000, 5},       {5, 1000, 1000}, {999, 1000, 1000},
                        {1000, 1000, 1005}, {3500, 1000, 4000}, {0, 449, 2},     {2, 449, 449}};
  for (const Case& c : cases) {
    const uint64_t next = platform::NextRetraceChange({c.ticks, c.refresh});
    EXPECT_EQ(next, c.next) << c.ticks << " of " << c.refresh;
    // The bit is the same up to the change, and differs at it.
    const uint8_t bit = platform::InputStatusAt({c.ticks, c.refresh}) & 8;
    EXPECT_EQ(platform::InputStatusAt({next - 1, c.refresh}) & 8, bit);
    EXPECT_NE(platform::InputStatusAt({next, c.refresh}) & 8, bit);
  }
}

TEST(InputStatus, AReadAsksTheHostAndOtherPortsReadFFh) {
  unit::RecordingHost host;
  unit::FreshMachine(host);
  host.display = {1000, 1000};
  EXPECT_EQ(platform::PortIn(0x3DA), 9);
  host.display = {500, 1000};
  EXPECT_EQ(platform::PortIn(0x3DA), 0);
  EXPECT_EQ(host.status_reads, 2);
  // No frame rate: the retrace and blank come and go at every read.
  host.display = {};
  for (int expected : {9, 0, 9, 0}) EXPECT_EQ(platform::PortIn(0x3DA), expected);
  // Nothing else answers: not the other status port, not a write.
  platform::PortOut(0x3DA, 0);
  EXPECT_EQ(platform::PortIn(0x3BA), 0xFF);
  EXPECT_EQ(host.status_reads, 6);
  EXPECT_EQ(host.keyboard_calls, 0);
}

}  // namespace
