// Handles, ids and sizes cross the automation interface as signed 32-bit
// integers. Kernel handles and the pseudo-handles fit in 32 bits on every
// platform, so a handle goes out truncated and comes back sign-extended:
// -1 (current process) and -2 (current thread) round-trip on 64-bit too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

constexpr std::intptr_t HandleBitsFromLong(std::int32_t value) {
  return static_cast<std::intptr_t>(value);
}

constexpr std::int32_t LongFromHandleBits(std::intptr_t bits) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uintptr_t>(bits)));
}

// A byte count as a 32-bit integer: counts above 2^31 - 1 read as 2^31 - 1.
constexpr std::int32_t LongFromSize(std::size_t size) {
  return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(size);
}

// A 32-bit integer handed in as a byte count or mask: the unsigned 32-bit
// value it stands for.
constexpr std::size_t SizeFromLong(std::int32_t value) {
  return static_cast<std::size_t>(static_cast<std::uint32_t>(value));
}

}  // namespace corvane
