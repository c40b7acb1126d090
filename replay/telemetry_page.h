// The telemetry page's layout, shared by the game (the writer) and the programs that read it:
// 180 bytes, 45 little-endian 4-byte words, each field at a fixed offset. The first word is a
// sequence counter: the writer makes it odd before it changes the page and even again after,
// so a reader can tell a whole frame from one it copied while the writer was changing it.
// docs/telemetry-page.md describes the page for outside programs.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace telemetry_page {

static_assert(std::endian::native == std::endian::little, "the page's words are little-endian");

// The game's page and the environment variable that names another one (tests, side by side).
inline constexpr const char* kDefaultName = "/$kv-2004$";
inline constexpr const char* kNameVariable = "VORTREK_TELEMETRY_PAGE";
// One page per running game: the first game takes the name itself, a game started while it
// runs the name with "-2", the next "-3" ..., up to this many pages of one name.
inline constexpr int kMaxPages = 8;
// The name of the n-th page (1: the name itself).
inline std::string NthPageName(const std::string& name, int n) {
  return n <= 1 ? name : name + "-" + std::to_string(n);
}
// Anyone on the machine may read the page; only the game writes it.
inline constexpr unsigned kMode = 0644;

inline constexpr size_t kPageSize = 180;
inline constexpr int kWords = static_cast<int>(kPageSize / 4);

// Offsets in bytes.
inline constexpr int kSequence = 0;           // u32, the sequence counter
inline constexpr int kReserved = 4;           // five u32, always 0
inline constexpr int kEngineSpeed = 24;       // f32 rad/s
inline constexpr int kMaxEngineSpeed = 28;    // f32 rad/s
inline constexpr int kFuelPressure = 32;      // f32 kPa
inline constexpr int kFuel = 36;              // f32 litres in the tank
inline constexpr int kTankCapacity = 40;      // f32 litres
inline constexpr int kWaterTemperature = 44;  // f32 deg C
inline constexpr int kOilTemperature = 48;    // f32 deg C
inline constexpr int kOilPressure = 52;       // f32 kPa
inline constexpr int kSpeed = 56;             // f32 m/s
inline constexpr int kSessionLaps = 60;       // i32, -1 without a lap limit
inline constexpr int kLapsCompleted = 64;     // i32
inline constexpr int kBestLap = 68;           // f32 s
inline constexpr int kLastLap = 72;           // f32 s
inline constexpr int kCurrentLap = 76;        // f32 s
inline constexpr int kPlace = 80;             // i32
inline constexpr int kCarCount = 84;          // i32
inline constexpr int kGear = 88;              // f32: -1 reverse, 0 neutral, 1.. forward
inline constexpr int kTyreTemperatures = 92;  // 12 x f32 deg C: wheel 0 left, centre, right; wheel 1 ...
inline constexpr int kStatus = 140;           // i32, the race status word
inline constexpr int kPosition = 144;         // 3 x f32 m
inline constexpr int kPositionAgain = 156;    // 3 x f32 m, the same three values
inline constexpr int kVelocity = 168;         // 3 x f32 m/s

// A float field that holds a value never reads exactly -1.0 ("not available"): such a value
// is published as -1.0001.
inline constexpr uint32_t kNotMinusOneBits = 0xBF800347u;
// The gear's unset value: the integer -2.
inline constexpr uint32_t kGearUnsetBits = 0xFFFFFFFEu;

// One frame of the page as words, built in ordinary memory and published whole.
struct Frame {
  uint32_t words[kWords] = {};

  void SetFloat(int offset, float v) { words[offset / 4] = std::bit_cast<uint32_t>(v); }
  void SetInt(int offset, int32_t v) { words[offset / 4] = static_cast<uint32_t>(v); }
  void SetBits(int offset, uint32_t bits) { words[offset / 4] = bits; }
  float GetFloat(int offset) const { return std::bit_cast<float>(words[offset / 4]); }
  int32_t GetInt(int offset) const { return static_cast<int32_t>(words[offset / 4]); }
  uint32_t GetBits(int offset) const { return words[offset / 4]; }
  uint32_t GetSequence() const { return words[kSequence / 4]; }
  // The bytes of the frame as the page holds them.
  void ToBytes(uint8_t out[kPageSize]) const {
    for (int i = 0; i < kWords; ++i) {
      for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
  }
};

// Every field at its unset value (the counter 0).
inline Frame UnsetFrame() {
  Frame f;
  for (int offset = kEngineSpeed; offset < kSpeed; offset += 4) f.SetFloat(offset, -1.0f);
  f.SetFloat(kSpeed, 0.0f);
  f.SetInt(kSessionLaps, -1);
  f.SetInt(kLapsCompleted, -1);
  f.SetFloat(kBestLap, -1.0f);
  f.SetFloat(kLastLap, -1.0f);
  f.SetFloat(kCurrentLap, -1.0f);
  f.SetInt(kPlace, -1);
  f.SetInt(kCarCount, -1);
  f.SetBits(kGear, kGearUnsetBits);
  for (int i = 0; i < 12; ++i) f.SetFloat(kTyreTemperatures + 4 * i, -1.0f);
  f.SetInt(kStatus, -1);
  return f;  // positions and velocity 0
}

namespace detail {
inline std::atomic_ref<uint32_t> Word(void* page, int i) { return std::atomic_ref<uint32_t>(static_cast<uint32_t*>(page)[i]); }
inline uint32_t LoadWord(const void* page, int i, std::memory_order order) {
  // Loading never writes, so the page may be mapped read-only.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t*>(static_cast<const uint32_t*>(page))[i]).load(order);
}
}  // namespace detail

// The writer (one only) into a mapped page: the counter made odd, every other word stored,
// the counter even again (two larger than before, wrapping at 2^32). `page` is 4-byte aligned.
// (The game itself writes its page through the object's descriptor in the same order:
// SharedTelemetry::Publish.)
inline void Publish(void* page, const Frame& frame) {
  std::atomic_ref<uint32_t> counter = detail::Word(page, 0);
  const uint32_t c = counter.load(std::memory_order_relaxed);
  counter.store(c + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (int i = 1; i < kWords; ++i) detail::Word(page, i).store(frame.words[i], std::memory_order_relaxed);
  counter.store(c + 2, std::memory_order_release);
}

// Sets the counter itself (a new page starts at 0), outside any write.
inline void SetSequence(void* page, uint32_t value) { detail::Word(page, 0).store(value, std::memory_order_release); }

// kShort: the object is shorter than a page (a reader that copies through the descriptor
// finds out; one that maps a short object gets SIGBUS instead).
enum class ReadResult { kWhole, kBusy, kShort };

// The reading rule: the counter read, the page copied, the counter read again; the copy is
// one whole frame when both readings are equal and even, otherwise it is taken again. After
// `boundSeconds` without a whole copy (a writer stopped in the middle of a write) it gives up
// with kBusy. `again` (when given) is raised by one when this copy had to be taken again.
// `load(first, count, words)` copies `count` words of the page from word `first` (the counter
// alone, or the 44 others) and says false when the page is too short for them.
template <typename Load>
ReadResult ReadFrameWith(Load load, Frame* out, double boundSeconds, uint64_t* again = nullptr) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto bound = std::chrono::duration<double>(boundSeconds);
  for (unsigned attempt = 0;; ++attempt) {
    uint32_t before = 0, after = 0;
    if (!load(0, 1, &before)) return ReadResult::kShort;
    if ((before & 1u) == 0) {
      if (!load(1, kWords - 1, out->words + 1)) return ReadResult::kShort;
      std::atomic_thread_fence(std::memory_order_acquire);
      if (!load(0, 1, &after)) return ReadResult::kShort;
      if (after == before) {
        out->words[0] = before;
        if (attempt > 0 && again != nullptr) ++*again;
        return ReadResult::kWhole;
      }
    }
    // The clock is read every few attempts: a write takes well under a microsecond.
    if ((attempt & 63u) == 63u) {
      if (Clock::now() - start > bound) return ReadResult::kBusy;
      std::this_thread::yield();
    }
  }
}

// The reading rule over a mapped page.
inline ReadResult ReadFrame(const void* page, Frame* out, double boundSeconds, uint64_t* again = nullptr) {
  const auto load = [page](int first, int count, uint32_t* words) {
    const std::memory_order order = first == 0 ? std::memory_order_acquire : std::memory_order_relaxed;
    for (int i = 0; i < count; ++i) words[i] = detail::LoadWord(page, first + i, order);
    return true;
  };
  return ReadFrameWith(load, out, boundSeconds, again);
}

}  // namespace telemetry_page
