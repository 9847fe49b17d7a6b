// Handle values and byte counts as 32-bit integers.
#include <gtest/gtest.h>

#include "process/portable/handles.h"

namespace corvane {
namespace {

// Handles cross the COM boundary as 32-bit LONGs.
TEST(HandleValues, PseudoHandlesAndKernelHandlesRoundTrip) {
  // The pseudo-handles are -1 and -2 at the platform's width.
  EXPECT_EQ(HandleBitsFromLong(-1), static_cast<std::intptr_t>(-1));
  EXPECT_EQ(HandleBitsFromLong(-2), static_cast<std::intptr_t>(-2));
  // Each value fits in 32 bits, so the round trip returns the same bits. Negative pseudo-handles
  // sign-extend back to -1 and -2.
  for (std::intptr_t bits : {std::intptr_t{-1}, std::intptr_t{-2}, std::intptr_t{0},
                             std::intptr_t{4}, std::intptr_t{0x7FFFFFFC}}) {
    EXPECT_EQ(HandleBitsFromLong(LongFromHandleBits(bits)), bits);
  }
  EXPECT_EQ(LongFromHandleBits(static_cast<std::intptr_t>(-2)), -2);
  EXPECT_EQ(LongFromHandleBits(0x1A4), 0x1A4);
}

TEST(HandleValues, SizesClampAndMasksZeroExtend) {
  EXPECT_EQ(LongFromSize(0), 0);
  EXPECT_EQ(LongFromSize(33554432), 33554432);
  EXPECT_EQ(LongFromSize(0x7FFFFFFF), 0x7FFFFFFF);
  // Only a 64-bit size_t can hold values above the LONG range. Such sizes clamp to 0x7FFFFFFF
  // instead of wrapping to a negative number.
  if (sizeof(std::size_t) > 4) {
    EXPECT_EQ(LongFromSize(static_cast<std::size_t>(0x80000000u)), 0x7FFFFFFF);
    EXPECT_EQ(LongFromSize(static_cast<std::size_t>(-1)), 0x7FFFFFFF);
  }
  // A LONG read as a size zero-extends, so -1 becomes 0xFFFFFFFF and not the largest size_t.
  EXPECT_EQ(SizeFromLong(-1), static_cast<std::size_t>(0xFFFFFFFFu));
  EXPECT_EQ(SizeFromLong(0x100000), static_cast<std::size_t>(0x100000));
}

}  // namespace
}  // namespace corvane
