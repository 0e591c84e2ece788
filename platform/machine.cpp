/*
 * Owns the one running machine, built on first use or by a reset.
 */
#include "platform/machine.h"

#include <memory>

#include "platform/video_bios.h"

namespace platform {
namespace {

std::unique_ptr<Machine> g_machine;
NullHost g_null_host;

}  // namespace

Machine& TheMachine() {
  if (!g_machine) ResetMachine();
  return *g_machine;
}

Memory& TheMemory() {
  return TheMachine().memory;
}
Heap& TheHeap() {
  return TheMachine().heap;
}

void ResetMachine(const MachineConfig& config, Host* host) {
  // Destroys the previous machine, so references taken from it earlier must not be used again.
  g_machine = std::make_unique<Machine>();
  Machine& m = *g_machine;
  m.host = host ? host : &g_null_host;
  m.heap.Reset(config.heap_bytes);
  for (const auto& [letter, folder] : config.drives) m.files.MapDrive(letter, folder);
  // Comes last, once the new machine is in place.
  Int10h(0x0003);
}

}  // namespace platform
