// The heap: sizes rounded to 8, paragraph-aligned first block, first-fit
// reuse with merging, and the run-time errors 203 and 204.
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "tests/machine_fixture.h"

namespace {

using platform::Far;
using platform::Heap;
using platform::TheHeap;
using unit::ExitCode;
using unit::IsRunErrorLine;

// Linear address of the heap's first byte: a segment counts paragraphs of 16 bytes.
constexpr uint32_t kOrg = Heap::kOrgSegment * 16u;

class HeapTest : public testing::Test {
 protected:
  // The heap is one object reached through TheHeap(), so each test starts on a fresh machine;
  // blocks left over from another would shift the offsets expected here.
  void SetUp() override { unit::FreshMachine(host_); }

  // The block's offset from the heap's start, through the programs' call.
  uint32_t Get(uint32_t size) {
    Far<uint8_t> p;
    platform::GetMem(p, size);
    EXPECT_LT(p.ofs, 16) << "pointer not normalised";
    EXPECT_EQ(p.ofs % 8, 0) << "block not at offset 0 or 8 of a paragraph";
    return p.linear() - kOrg;
  }
  // The inverse of Get: offset 72 is 4 paragraphs and 8 bytes, so segment kOrgSegment + 4 and
  // offset 8, the same pointer GetMem gave.
  static Far<uint8_t> At(uint32_t offset) {
    const uint32_t linear = kOrg + offset;
    return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
  }
  void Free(uint32_t offset, uint32_t size) { platform::FreeMem(At(offset), size); }

  unit::RecordingHost host_;
};

TEST_F(HeapTest, SizesAreRoundedToEightAndBlocksFollowEachOther) {
  struct Case {
    uint32_t size;
    uint32_t offset;  // from the heap's start
  };
  // The requests run on one heap, so each offset is the sum of the rounded sizes before it: 17
  // takes 24 bytes and puts the next block at 48 + 24 = 72. A request for 0 still takes 8, from 72
  // to 80. Changing one size can shift the offsets after it.
  const Case cases[] = {{1, 0},  {8, 8},      {9, 16},    {16, 32},      {17, 48},
                        {0, 72}, {64000, 80}, {3, 64080}, {65535, 64088}};
  for (const Case& c : cases) EXPECT_EQ(Get(c.size), c.offset) << "size " << c.size;
}

TEST_F(HeapTest, TheFirstBlockStartsAtOffsetZeroOfAParagraph) {
  Far<uint8_t> frame, next, after;
  platform::GetMem(frame, 64000);
  platform::GetMem(next, 8);
  platform::GetMem(after, 8);
  EXPECT_EQ(frame.ofs, 0);
  EXPECT_EQ(frame.seg, Heap::kOrgSegment);
  // 64000 bytes are 4000 whole paragraphs, so the next block has offset 0 again; the one after it,
  // 8 bytes on, stays in that paragraph.
  EXPECT_EQ(next.seg, Heap::kOrgSegment + 4000);
  EXPECT_EQ(next.ofs, 0);
  EXPECT_EQ(after.seg, next.seg);
  EXPECT_EQ(after.ofs, 8);
}

TEST_F(HeapTest, ReleasedBlocksAreReusedFirstFitAndMerged) {
  // Four blocks of 16 at 0, 16, 32, 48; the order of release and what a
  // new request then gets.
  struct Case {
    const char* what;
    std::vector<uint32_t> release;  // offsets of 16-byte blocks
    uint32_t request;
    uint32_t expected;
  };
  const Case cases[] = {
      {"a hole is reused", {16}, 8, 16},
      {"the first hole that fits", {0, 32}, 16, 0},
      {"a hole too small is passed", {16}, 24, 64},
      {"merged with the block after", {16, 0}, 32, 0},
      {"merged with the block before", {0, 16}, 32, 0},
      {"merged on both sides", {0, 32, 16}, 48, 0},
      {"holes apart stay apart", {0, 32}, 32, 64},
      {"the last block merges with the free rest", {48}, 100, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheHeap().Reset(Heap::kMaxBytes);
    for (uint32_t i = 0; i < 4; ++i) Get(16);
    // The order counts: the same two holes are merged once with the block after and once with the
    // block before. Where no hole is large enough, the request gets offset 64, just behind the
    // four blocks.
    for (uint32_t offset : c.release) Free(offset, 16);
    EXPECT_EQ(Get(c.request), c.expected);
  }
}

TEST_F(HeapTest, ARequestThatDoesNotFitIsRunTimeError203) {
  struct Case {
    uint32_t heap;
    std::vector<uint32_t> before;  // requests that fit
    uint32_t request;
  };
  // What must fit is the rounded size: 65 asks for 72 of 64 bytes, and 65535 asks for 65536 where
  // the first 8 leave 65528. Rounding FFFFFFFFh up in 32 bits would give 0, hence the last case.
  const Case cases[] = {
      {64, {64}, 1},
      {64, {}, 65},
      {65536, {8}, 65535},
      {0, {}, 1},
      {Heap::kMaxBytes, {}, Heap::kMaxBytes + 1},
      {Heap::kMaxBytes, {}, 0xFFFFFFFF},  // no wrap of the rounded size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("heap " + std::to_string(c.heap) + ", request " + std::to_string(c.request));
    TheHeap().Reset(c.heap);
    host_.lines.clear();
    for (uint32_t size : c.before) Get(size);
    Far<uint8_t> p;
    EXPECT_EQ(ExitCode([&] { platform::GetMem(p, c.request); }), 203);
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_TRUE(IsRunErrorLine(host_.lines[0], 203)) << host_.lines[0];
  }
}

TEST_F(HeapTest, ReleasingWhatWasNeverAllocatedIsRunTimeError204) {
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t size;
    bool release_twice;
  };
  const Case cases[] = {
      {"another size", 0, 24, false},   {"a smaller size", 0, 8, false},
      {"inside a block", 8, 8, false},  {"past the blocks", 64, 16, false},
      {"released twice", 16, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheHeap().Reset(Heap::kMaxBytes);
    host_.lines.clear();
    Get(16);
    Get(16);
    // This first release must pass; only the second is the error.
    if (c.release_twice) Free(c.offset, c.size);
    EXPECT_EQ(ExitCode([&] { Free(c.offset, c.size); }), 204);
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_TRUE(IsRunErrorLine(host_.lines[0], 204)) << host_.lines[0];
  }
  // A nil pointer, as Tmode without Gmode releases it.
  Far<uint8_t> nil;
  EXPECT_EQ(ExitCode([&] { platform::FreeMem(nil, 64000); }), 204);
  // Sizes that round to the same block are the same release.
  TheHeap().Reset(Heap::kMaxBytes);
  Get(16);
  // 9 rounds to 16, the size allocated; nullopt means that the call returned without ending the
  // program.
  EXPECT_EQ(ExitCode([&] { Free(0, 9); }), std::nullopt);
}

TEST_F(HeapTest, TheHeapHasTheConfiguredSize) {
  struct Case {
    uint32_t bytes;
    uint32_t available;  // a block of this size fits, one of 8 more does not
  };
  const Case cases[] = {
      {0, 0},
      {100, 96},
      {64000, 64000},
      {Heap::kMaxBytes, Heap::kMaxBytes},
      {Heap::kMaxBytes + 4096, Heap::kMaxBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    unit::RecordingHost host;
    platform::MachineConfig config;
    config.heap_bytes = c.bytes;
    unit::FreshMachine(host, config);
    // The configured size is cut down to a multiple of 8, 100 to 96, and capped at kMaxBytes.
    EXPECT_EQ(TheHeap().MemAvail(), c.available);
    // The failed request must leave the free space whole, since the next one takes all of it.
    // Allocate reports failure by an empty result, where GetMem ends with error 203.
    EXPECT_FALSE(TheHeap().Allocate(c.available + 8));
    if (c.available > 0) {
      EXPECT_EQ(TheHeap().Allocate(c.available), kOrg);
      EXPECT_FALSE(TheHeap().Allocate(1));
    }
  }
  // The whole heap lies below the VGA's memory.
  EXPECT_EQ(kOrg + Heap::kMaxBytes, platform::kGraphicsSegment * 16u);
}

}  // namespace
