// The data logger's file format: channel table, checksum and the reader of whole logs.
#include "replay/telemetry_log.h"

#include <cstdio>
#include <cstring>

#include "engine/util/byte_io.h"

namespace telemetry_log {

// Holds the tag and name tables of the log format and reads whole logs. ReadLogFile loads a file
// into memory and passes it to ReadLog, which walks the bytes once: checksum and seed, sample
// period, header texts, channels, session entries, then tagged records. Records of each kind go
// into their own vector, while Log::records keeps the file's order as pairs of tag and index. A
// wrong checksum just sets the verdict; broken structure stops the reading with false, leaving
// what was parsed so far in the Log.
uint8_t TimingLineTag(int line) {
  switch (line) {
    case 0:
      return kTagLapLine;
    case 1:
      return kTagFirstSplit;
    case 2:
      return kTagSecondSplit;
    default:
      return kTagOtherLine;
  }
}

const std::vector<std::string>& ChannelNames() {
  // Built once, on the first call. The order gives the column numbers: 18 general channels, 4
  // wheels of 9 each, then 3 more, 57 in all.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"Elapsed Time (s)", "Pos X (m)", "Pos Y (m)", "Pos Z (m)", "Yaw (rads)",
                                  "Lat Accel (m/s)", "Vert Accel (m/s)", "Long Accel (m/s)", "Engine RPM",
                                  "Clutch RPM", "Unfiltered Throttle", "Throttle", "Unfiltered Brake", "Brake",
                                  "Unfiltered Steering", "Steering", "Unfiltered Clutch", "Clutch"};
    const char* wheels[] = {"FL ", "FR ", "RL ", "RR "};
    const char* perWheel[] = {"Wheelspin (rads/s)",  "Suspension Deflection (m)", "Undertray Ride Height (m)",
                              "Tyre Left Temp (K)",  "Tyre Center Temp (K)",      "Tyre Right Temp (K)",
                              "Tyre Pressure (kPa)", "Tyre Wear",                 "Corner Weight"};
    // Grouped by wheel, not by quantity: counting from 0, FL takes columns 18 to 26 and FR starts
    // at 27.
    for (const char* w : wheels) {
      for (const char* c : perWheel) n.push_back(std::string(w) + c);
    }
    n.push_back("Gear");
    n.push_back("Water Temperature");
    n.push_back("Oil Temperature");
    return n;
  }();
  return names;
}

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kValid:
      return "valid";
    case Verdict::kNeverClosed:
      return "never closed";
    case Verdict::kMismatch:
      return "damaged";
  }
  return "damaged";
}

// The first entry with the name wins. A missing name gives an empty string, the same as an entry
// whose value is empty.
std::string Log::SessionValue(const std::string& name) const {
  for (const auto& [key, value] : session) {
    if (key == name) return value;
  }
  return std::string();
}

namespace {

// A zero-terminated text; false when the bytes end before its zero.
bool Text(ByteReader& r, std::string* out) {
  const size_t start = r.Position();
  const uint8_t* data = r.Data();
  for (size_t i = start; i < r.Size(); ++i) {
    if (data[i] == 0) {
      out->assign(reinterpret_cast<const char*>(data + start), i - start);
      // Steps over the zero as well: a text starting at byte 10 with its zero at 14 yields 4
      // characters and moves the reader 5 bytes.
      r.Skip(i - start + 1);
      return true;
    }
  }
  r.Fail();
  return false;
}

// The result is false in every case, so a caller can report and return in one statement. A null
// error drops the message.
bool Fail(std::string* error, const std::string& what, size_t at) {
  if (error != nullptr) *error = what + " at byte " + std::to_string(at);
  return false;
}

}  // namespace

bool ReadLog(const uint8_t* data, size_t size, Log* out, std::string* error) {
  *out = Log();
  ByteReader r(data, size);
  out->storedChecksum = r.U32();
  r.Bytes(out->seed, 4);
  // Must come before the checksum: with fewer than 8 bytes, size - 8 would wrap to a huge count.
  if (!r.Ok()) return Fail(error, "the file ends inside its checksum and seed", r.Position());
  Checksum sum;
  // The sum starts from the file's own seed and covers everything from byte 8, leaving out the
  // stored checksum and the seed.
  sum.Seed(out->seed);
  sum.Add(data + 8, size - 8);
  out->computedChecksum = sum.Value();
  // Zero is tested first, so a log whose stored checksum is 0 counts as never closed even if the
  // computed sum is 0 too.
  out->verdict = out->storedChecksum == 0                  ? Verdict::kNeverClosed
                 : out->storedChecksum == sum.Value() ? Verdict::kValid
                                                           : Verdict::kMismatch;

  out->samplePeriod = r.F32();
  if (!r.Ok()) return Fail(error, "the file ends inside the sample period", r.Position());
  for (std::string* text : {&out->driverName, &out->carName, &out->vehicleFile, &out->sessionFile}) {
    if (!Text(r, text)) return Fail(error, "a header text has no end", r.Position());
  }
  const uint32_t channels = r.U32();
  // Each channel takes at least its descriptor and its text's zero.
  if (!r.Ok() || !r.CanTake(channels, 2)) return Fail(error, "the channel count exceeds the file", r.Position());
  for (uint32_t i = 0; i < channels; ++i) {
    const size_t at = r.Position();
    if (r.U8() != kChannelDescriptor) return Fail(error, "a channel has an unknown descriptor", at);
    std::string name;
    if (!Text(r, &name)) return Fail(error, "a channel name has no end", r.Position());
    out->channels.push_back(std::move(name));
  }
  const uint32_t entries = r.U32();
  // A key and a value take at least their two zeros, hence 2 bytes per entry.
  if (!r.Ok() || !r.CanTake(entries, 2)) return Fail(error, "the session block's count exceeds the file", r.Position());
  for (uint32_t i = 0; i < entries; ++i) {
    std::string key, value;
    if (!Text(r, &key) || !Text(r, &value)) return Fail(error, "a session entry has no end", r.Position());
    out->session.emplace_back(std::move(key), std::move(value));
  }
  // The records: the mask of a timing line is the first word of the latest sample.
  uint32_t mask = 0;
  while (r.Remaining() > 0) {
    const size_t at = r.Position();
    const uint8_t tag = r.U8();
    if (tag == kTagSample) {
      // Checked before the vector is sized. A sample has no count of its own; its length comes
      // from the channel table.
      if (!r.CanTake(channels, 4)) return Fail(error, "a sample record ends early", at);
      std::vector<float> values(channels);
      for (uint32_t c = 0; c < channels; ++c) values[c] = r.F32();
      // Copies the float's raw bits, not its value. Timing lines ahead of the first sample meet a
      // mask of 0, so their stored word is the time as it stands.
      if (channels > 0) std::memcpy(&mask, &values[0], 4);
      // The index is taken before the push_back, so it names the element about to be added.
      out->records.push_back({tag, out->samples.size()});
      out->samples.push_back(std::move(values));
    } else if (tag == kTagSettings) {
      Settings s;
      s.word = r.U32();
      for (float& w : s.weather) w = r.F32();
      s.airKelvin = r.F32();
      s.trackKelvin = r.F32();
      if (!r.Ok()) return Fail(error, "a settings record ends early", at);
      out->records.push_back({tag, out->settings.size()});
      out->settings.push_back(s);
    } else if (tag == kTagFirstSplit || tag == kTagSecondSplit || tag == kTagLapLine || tag == kTagOtherLine) {
      TimingLine t;
      t.tag = tag;
      t.masked = r.U32();
      if (!r.Ok()) return Fail(error, "a timing-line record ends early", at);
      // XOR with the same mask restores the bits. If the latest sample begins with 2.0
      // (0x40000000), a stored 0x7F800000 gives 0x3F800000, a time of 1.0.
      const uint32_t bits = t.masked ^ mask;
      std::memcpy(&t.time, &bits, 4);
      out->records.push_back({tag, out->timingLines.size()});
      out->timingLines.push_back(t);
    } else {
      // Records carry no length, so an unknown one cannot be stepped over and reading ends here.
      return Fail(error, "a record has the unknown tag " + std::to_string(tag), at);
    }
  }
  return true;
}

bool ReadLogFile(const char* path, Log* out, std::string* error) {
  constexpr long kMaxSize = 1L << 30;
  *out = Log();
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    if (error != nullptr) *error = std::string("cannot open ") + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  // Stays -1 when the seek fails, and ftell also reports failure as -1, so one test below covers
  // both.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || size > kMaxSize || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    if (error != nullptr) *error = std::string("cannot read ") + path;
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  // An empty file skips the read and goes on to ReadLog, which reports the absent checksum.
  const size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  std::fclose(f);
  if (got != bytes.size()) {
    if (error != nullptr) *error = std::string("cannot read ") + path;
    return false;
  }
  return ReadLog(bytes.data(), bytes.size(), out, error);
}

}  // namespace telemetry_log
