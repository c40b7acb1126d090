// The data logger's file: its channel table, checksum and records, and the reader of whole
// logs that the tests, the fuzz target and `vortrek_telemetry log` use. docs/telemetry-log.md
// gives the format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace telemetry_log {

inline constexpr int kChannelCount = 57;
inline constexpr uint8_t kChannelDescriptor = 4;
// Physics ticks a second: sample steps are counted in these.
inline constexpr int kTicksPerSecond = 320;

// Record tags.
inline constexpr uint8_t kTagSample = 0;
inline constexpr uint8_t kTagFirstSplit = 1;
inline constexpr uint8_t kTagSecondSplit = 2;
inline constexpr uint8_t kTagLapLine = 3;
inline constexpr uint8_t kTagSettings = 4;
inline constexpr uint8_t kTagOtherLine = 255;
// The tag of a timing line: 0 -> 3, 1 -> 1, 2 -> 2, any other -> 255.
uint8_t TimingLineTag(int line);

// Engine and clutch speeds are logged in revolutions per minute.
inline constexpr double kRadPerSecondToRpm = 9.549296585513721;

// The 57 channel names in record order, each wheel's label leading its nine names.
const std::vector<std::string>& ChannelNames();
// Channel indices the tests and the reader's summary use.
inline constexpr int kElapsedTime = 0;
inline constexpr int kPosX = 1, kPosY = 2, kPosZ = 3;
inline constexpr int kYaw = 4;
inline constexpr int kLatAccel = 5, kVertAccel = 6, kLongAccel = 7;
inline constexpr int kEngineRpm = 8, kClutchRpm = 9;
inline constexpr int kUnfilteredThrottle = 10, kThrottle = 11, kUnfilteredBrake = 12, kBrake = 13;
inline constexpr int kUnfilteredSteering = 14, kSteering = 15;
inline constexpr int kUnfilteredClutch = 16, kClutch = 17;
inline constexpr int kFirstWheel = 18, kWheelChannels = 9;
inline constexpr int kGear = 54, kWaterTemperature = 55, kOilTemperature = 56;

// The running checksum: seeded from the four random bytes, then every byte written after
// them adds b x s0 to s3 and turns (s0, s1, s2) to (s1, s2, s0), in 32-bit arithmetic.
struct Checksum {
  uint32_t s[4] = {};
  void Seed(const uint8_t r[4]) {
    s[0] = r[0] + r[1] + 18u;
    s[1] = r[2] + r[1] + 77u;
    s[2] = r[3] + r[2] + 15u;
    s[3] = 0;
  }
  void Add(const uint8_t* bytes, size_t n) {
    uint32_t a = s[0], b = s[1], c = s[2], sum = s[3];
    for (size_t i = 0; i < n; ++i) {
      sum += bytes[i] * a;
      const uint32_t t = a;
      a = b, b = c, c = t;
    }
    s[0] = a, s[1] = b, s[2] = c, s[3] = sum;
  }
  uint32_t Value() const { return s[3]; }
};

enum class Verdict {
  kValid,        // the stored checksum equals the recomputed one
  kNeverClosed,  // the checksum word is 0: the log was never closed (a game killed)
  kMismatch,     // the bytes after the seed are not those the checksum was made over
};
const char* VerdictName(Verdict v);

struct Settings {
  uint32_t word = 0;
  float weather[3] = {};  // cloud cover, rain, mean track wetness
  float airKelvin = 0.0f, trackKelvin = 0.0f;
};

struct TimingLine {
  uint8_t tag = 0;
  uint32_t masked = 0;
  // The crossing time: the masked word undone with the sample before it (0 before any
  // sample, when the mask is the logger's start value).
  float time = 0.0f;
};

// One record in file order: its tag and its index in the vector of its kind.
struct Record {
  uint8_t tag = 0;
  size_t index = 0;
};

struct Log {
  uint32_t storedChecksum = 0;
  uint8_t seed[4] = {};
  float samplePeriod = 0.0f;
  std::string driverName, carName, vehicleFile, sessionFile;
  std::vector<std::string> channels;
  std::vector<std::pair<std::string, std::string>> session;
  std::vector<std::vector<float>> samples;  // channel values per sample
  std::vector<Settings> settings;
  std::vector<TimingLine> timingLines;
  std::vector<Record> records;
  uint32_t computedChecksum = 0;
  Verdict verdict = Verdict::kMismatch;

  // The session block's value for `name` (empty when missing).
  std::string SessionValue(const std::string& name) const;
};

// Reads a whole log from memory. False (with `error` saying where) when the bytes end inside
// the header, a text, a count or a record, a count exceeds what the bytes can hold, or a
// record has an unknown tag; what was read up to there stays in `out`.
bool ReadLog(const uint8_t* data, size_t size, Log* out, std::string* error);
// The same from a file (at most 1 GiB).
bool ReadLogFile(const char* path, Log* out, std::string* error);

}  // namespace telemetry_log
