#include "uuid_v7.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace vc::project_files_indexing {
namespace {

// The 74 bits after the time stamp: the top 42 count up within one
// millisecond (monotonic-random counter), the low 32 are fresh every time.
constexpr int kCounterBits = 42;
constexpr std::uint64_t kCounterMask = (std::uint64_t{1} << kCounterBits) - 1;

struct Generator {
  std::mutex mutex;
  std::mt19937_64 random{std::random_device{}()};
  std::uint64_t last_ms = 0;
  std::uint64_t counter = 0;

  std::array<std::uint8_t, 16> next() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    std::lock_guard lock(mutex);
    if (ms > last_ms) {
      last_ms = ms;
      counter = random() & (kCounterMask >> 1);  // room to count up before the next tick
    } else if (++counter > kCounterMask) {
      ++last_ms;  // borrow the next millisecond rather than repeat or go back
      counter = 0;
    }
    auto low = static_cast<std::uint32_t>(random());
    std::uint64_t rand_a = counter >> 30;                                     // 12 bits
    std::uint64_t rand_b = ((counter & 0x3FFFFFFF) << 32) | low;              // 62 bits
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(last_ms >> (40 - 8 * i));
    bytes[6] = static_cast<std::uint8_t>(0x70 | (rand_a >> 8));
    bytes[7] = static_cast<std::uint8_t>(rand_a);
    bytes[8] = static_cast<std::uint8_t>(0x80 | (rand_b >> 56));
    for (int i = 9; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(rand_b >> (8 * (15 - i)));
    return bytes;
  }
};

}  // namespace

std::string new_uuid_v7() {
  static Generator generator;
  auto bytes = generator.next();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace vc::project_files_indexing
