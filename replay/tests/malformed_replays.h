// Replay files for the reading tests: a small replay built field by field, and the table of
// its malformed forms (each with what the reader's trace says of it) that no reader may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/util/byte_io.h"
#include "race/event_record.h"
#include "replay/vcr_format.h"

namespace malformed_replays {

// Overwrites four bytes that already exist, low byte first: 300 (0x12C) becomes 2C 01 00 00. It
// neither grows the buffer nor checks its size, so at + 4 must not pass the end.
inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A small replay built field by field: a header, then frames whose records are written raw,
// so that a fixture can hold what no encoder writes.
struct Fixture {
  vcr::Header header;
  struct Raw {
    float time;
    std::vector<std::vector<uint8_t>> records;
  };
  std::vector<Raw> frames;
  // Counts as the frames give them unless set.
  int64_t frameCount = -1, recordCount = -1;

  // A negative offset leaves the offset byte out. The size inside `header` and the `payload` count
  // are given separately and not compared, so a well-formed record needs the same number in both.
  // The payload bytes count up from 0 and wrap after 255.
  static std::vector<uint8_t> Record(uint32_t header, int offset, size_t payload) {
    ByteWriter w;
    w.U32(header);
    if (offset >= 0) w.U8(static_cast<uint8_t>(offset));
    for (size_t i = 0; i < payload; ++i) w.U8(static_cast<uint8_t>(i));
    return w.Bytes();
  }
  // Comes to 57 bytes: 4 of header, 1 of offset and 52 of payload.
  static std::vector<uint8_t> SampleRecord(int slot, int offset) {
    return Record(EventRecord::ComposeHeader(1, 0, 52, slot, 7, 0), offset, 52);
  }
  static std::vector<uint8_t> CrossingRecord(int slot) {
    return Record(EventRecord::ComposeHeader(4, 8, 8, slot, 7, 3), -1, 8);
  }

  Fixture() {
    header.trackName = "Oval.scn";
    header.aiDatabaseName = "Oval.AIW";
    header.sessionKind = 7;
    vcr::VehicleEntry e;
    e.slot = 0;
    e.driverName = "Casey Marlow";
    e.vehiclePrefix = "Car03.veh";
    e.graphicsEntry = "STOCKCAR.GEN";
    header.entries.push_back(e);
    // The same e is pushed twice, so the second entry keeps the first one's graphics entry.
    e.slot = 10;
    e.driverName = "Pace Car";
    e.vehiclePrefix = "PaceCar.veh";
    header.entries.push_back(e);
    // Frame times run from 1.0 to 5.0, and the records name slots 0 and 10, the two slots entered
    // above.
    for (int i = 0; i < 5; ++i) {
      frames.push_back({1.0f + i, {SampleRecord(0, 0), SampleRecord(10, 30)}});
    }
    // Brings the total to 5 x 2 + 1 = 11 records, the number the trace for disagreeing records
    // quotes.
    frames[2].records.push_back(CrossingRecord(0));
  }

  std::vector<uint8_t> Bytes() const {
    vcr::Header h = header;
    uint32_t records = 0;
    for (const Raw& f : frames) records += static_cast<uint32_t>(f.records.size());
    // The overrides are 64-bit so that 0xFFFFFFFF stays 4294967295 and is written; in 32 signed
    // bits it would become -1 and count as unset.
    h.frameCount = frameCount >= 0 ? static_cast<uint32_t>(frameCount) : static_cast<uint32_t>(frames.size());
    h.recordCount = recordCount >= 0 ? static_cast<uint32_t>(recordCount) : records;
    // 5.0 - 1.0 = 4.0 here. The cases with wrong times touch only frames 1 to 3, so the duration
    // stays finite and right.
    h.duration = frames.empty() ? 0.0f : frames.back().time - frames.front().time;
    ByteWriter w;
    vcr::EncodeHeader(w, h);
    for (const Raw& f : frames) {
      // This count is taken from the records themselves, so a frame agrees with its contents even
      // when the file header is made to lie.
      vcr::EncodeFrameHeader(w, {f.time, static_cast<uint16_t>(f.records.size())});
      for (const auto& r : f.records) w.Raw(r.data(), r.size());
    }
    return w.Bytes();
  }
  // Where the first entry's vehicle prefix begins.
  size_t FirstPrefixAt() const {
    // Follows the encoder's layout by hand and must change with it. The entry count lies at 8 + 4
    // + 8 + 4 + 8 + 2 = 34, and the prefix at 34 + 4 + 1 + 1 + 12 = 52.
    return 8 + 4 + header.trackName.size() + 4 + header.aiDatabaseName.size() + 2 + 4 + 1 + 1 +
           header.entries[0].driverName.size();
  }
  size_t EntryCountAt() const { return 8 + 4 + header.trackName.size() + 4 + header.aiDatabaseName.size() + 2; }
};

struct Case {
  const char* what;
  std::function<std::vector<uint8_t>()> bytes;
  const char* trace;  // nullptr: accepted
};

// The fixture itself first, then each malformed form; the last (a prefix filling its whole
// field) is accepted, cut to the field.
inline std::vector<Case> Cases() {
  // Used for its offsets only; they hold for the patched cases because those encode an unchanged
  // Fixture with the same names.
  const Fixture base;
  // Changes the fields before encoding, so counts follow the change: a record added to frame 1
  // makes the header say 12, leaving the record's size as the one thing wrong.
  auto with = [](const std::function<void(Fixture&)>& change) {
    return [change] {
      Fixture f;
      change(f);
      return f.Bytes();
    };
  };
  // Changes the encoded bytes instead, so no length or count is brought up to date; a change that
  // moves data must write its own lengths.
  auto patched = [](const std::function<void(std::vector<uint8_t>&)>& change) {
    return [change] {
      std::vector<uint8_t> b = Fixture().Bytes();
      change(b);
      return b;
    };
  };
  return {
      {"the fixture", [] { return Fixture().Bytes(); }, nullptr},
      {"bad magic", patched([](auto& b) { b[0] = 'X'; }), "bad magic"},
      {"version bits 0x3F816872", patched([](auto& b) { PutU32(b, 4, 0x3F816872u); }), "unknown version"},
      {"version bits 0x3F816874", patched([](auto& b) { PutU32(b, 4, 0x3F816874u); }), "unknown version"},
      {"a frame cut short", patched([](auto& b) { b.resize(b.size() - 3); }), "ends in a record"},
      {"payload size 133", with([](Fixture& f) { f.frames[1].records.push_back(Fixture::Record(EventRecord::ComposeHeader(4, 7, 133, 0, 7, 3), -1, 133)); }),
       "133 bytes"},
      {"payload size 1023", with([](Fixture& f) { f.frames[1].records.push_back(Fixture::Record(EventRecord::ComposeHeader(4, 7, 1023, 0, 7, 3), -1, 1023)); }),
       "1023 bytes"},
      {"a 40-byte vehicle sample", with([](Fixture& f) { f.frames[1].records[0] = Fixture::Record(EventRecord::ComposeHeader(1, 0, 40, 0, 7, 0), 0, 40); }),
       "sample's payload is 40 bytes"},
      {"slot byte 11", with([](Fixture& f) { f.header.entries[1].slot = 11; }), "slot 11"},
      {"a 300-byte track name",
       patched([](auto& b) {
         // Takes out the 4-byte length and the 8 characters of "Oval.scn"; the last 8 must follow
         // the fixture's track name.
         b.erase(b.begin() + 8, b.begin() + 8 + 4 + 8);
         std::vector<uint8_t> name(4 + 300, 'a');
         PutU32(name, 0, 300);
         b.insert(b.begin() + 8, name.begin(), name.end());
       }),
       "track name is 300 bytes"},
      {"track name a/b.scn", with([](Fixture& f) { f.header.trackName = "a/b.scn"; }), "no bare file name"},
      {"track name ..\\x.scn", with([](Fixture& f) { f.header.trackName = "..\\x.scn"; }), "no bare file name"},
      {"AI-database name ..", with([](Fixture& f) { f.header.aiDatabaseName = ".."; }), "no bare file name"},
      {"a NaN frame time", with([](Fixture& f) { f.frames[3].time = std::numeric_limits<float>::quiet_NaN(); }), "not finite"},
      {"frames out of order", with([](Fixture& f) { std::swap(f.frames[1].time, f.frames[2].time); }), "before the frame"},
      {"one frame more than the header says", with([](Fixture& f) { f.frameCount = 4; }), "more frames"},
      {"one frame fewer than the header says", with([](Fixture& f) { f.frameCount = 6; }), "holds 5 frames"},
      {"records that disagree with the header", with([](Fixture& f) { f.recordCount = 10; }), "holds 11 records"},
      {"an entry count of 2^32 - 1", patched([at = base.EntryCountAt()](auto& b) { PutU32(b, at, 0xFFFFFFFFu); }),
       "entry count 4294967295"},
      {"a frame count of 2^32 - 1", with([](Fixture& f) { f.frameCount = 0xFFFFFFFFu; }), "frame count 4294967295"},
      {"an unterminated 32-byte prefix",
       patched([at = base.FirstPrefixAt()](auto& b) {
         // Writes A to Z and then A to F, so no zero byte is left anywhere in the 32.
         for (size_t i = 0; i < 32; ++i) b[at + i] = static_cast<uint8_t>('A' + i % 26);
       }),
       nullptr},
  };
}

}  // namespace malformed_replays
