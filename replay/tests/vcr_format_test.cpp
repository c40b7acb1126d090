// The .Vcr codec: a header with every field used against golden bytes computed independently
// (golden/make_vcr_header_golden.py), records with their time offsets, and the records no
// reader takes.
#include "replay/vcr_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns an empty vector when the file cannot be opened, so a caller has to check for that before
// comparing; the header test does so with its ASSERT_FALSE. Paths are built from
// VORTREK_SOURCE_DIR, so the working directory does not matter.
std::vector<uint8_t> ReadGolden(const char* name) {
  const std::string path = std::string(VORTREK_SOURCE_DIR) + "/replay/tests/golden/" + name;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // The value stays an int until it has been compared with EOF. Narrowed to a char first, a data
    // byte 0xFF could be taken for the end of the file.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

// Leaves hasAppearance and the appearance block as the default constructor made them; a test that
// wants a painted car sets them afterwards.
vcr::VehicleEntry Entry(int slot, const char* driver, const char* prefix, const char* graphics, float from, float to) {
  vcr::VehicleEntry e;
  e.slot = slot;
  e.driverName = driver;
  e.vehiclePrefix = prefix;
  e.graphicsEntry = graphics;
  e.fromTime = from;
  e.toTime = to;
  return e;
}

// The golden file's header: entries with and without an appearance block, open and closed
// times, a bookmark with an empty and one with a 255-byte name.
vcr::Header FullHeader() {
  // These values are mirrored in the golden file, so changing any of them means regenerating it.
  // Slot 0 appears twice on purpose of the format: entries are a list, not a table indexed by
  // slot.
  vcr::Header h;
  h.trackName = "Oval.scn";
  h.aiDatabaseName = "Oval.AIW";
  h.playerSlot = 3;
  h.sessionKind = 7;
  h.entries.push_back(Entry(0, "Casey Marlow", "Car03.veh", "STOCKCAR.GEN", vcr::kOpenTime, vcr::kOpenTime));
  vcr::VehicleEntry painted = Entry(0, "Dale Renfro", "Car08.veh", "STOCKCAR.GEN", 12.5f, 30.25f);
  painted.hasAppearance = true;
  painted.appearance.model = "Korvan";
  painted.appearance.style = "Stripes";
  painted.appearance.wordText = "FAST";
  painted.appearance.decal = "flame";
  painted.appearance.wordFont = "Bold";
  // Both colours have their top bit set, and the -2 below crosses the file as the unsigned word
  // 0xFFFFFFFE, so sign handling is exercised in both lists.
  painted.appearance.layerColours = {0xFF112233u, 0x80445566u};
  painted.appearance.wordValues = {1, -2, 300};
  painted.appearance.decals = {"a", "bc"};
  h.entries.push_back(painted);
  h.entries.push_back(Entry(10, "Pace Car", "PaceCar.veh", "PACECAR.GEN", 5.0f, vcr::kOpenTime));
  h.bookmarks.push_back({10.0f, ""});
  // 255 is the longest name a one-byte length can state.
  h.bookmarks.push_back({20.5f, std::string(255, 'x')});
  h.frameCount = 3;
  h.recordCount = 40;
  h.duration = 88.5f;
  return h;
}

TEST(VcrFormat, HeaderWithEveryFieldEncodesToTheGoldenBytesAndDecodesToItself) {
  const std::vector<uint8_t> golden = ReadGolden("vcr_header.bin");
  ASSERT_FALSE(golden.empty());
  const vcr::Header h = FullHeader();
  ByteWriter out;
  vcr::EncodeHeader(out, h);
  // Compared before any decoding, so an encoder and decoder that share the same mistake cannot
  // pass by agreeing with each other.
  EXPECT_EQ(out.Bytes(), golden);

  // The decoder checks the counts against the bytes after the header: room for 3 frames of
  // 40 records.
  std::vector<uint8_t> file = golden;
  // The added bytes are zeros and are not decoded here; they only have to exist for the count
  // checks to pass.
  file.resize(file.size() + 3 * vcr::kMinFrameBytes + 40 * vcr::kMinRecordBytes);
  ByteReader in(file.data(), file.size());
  vcr::Header back;
  std::string fault;
  ASSERT_TRUE(vcr::DecodeHeader(in, &back, &fault)) << fault;
  // The reader must stop exactly where the header ends, because the first frame is read from that
  // position.
  EXPECT_EQ(in.Position(), golden.size());
  EXPECT_EQ(back.trackName, h.trackName);
  EXPECT_EQ(back.aiDatabaseName, h.aiDatabaseName);
  EXPECT_EQ(back.playerSlot, 3);
  EXPECT_EQ(back.sessionKind, 7);
  ASSERT_EQ(back.entries.size(), h.entries.size());
  for (size_t i = 0; i < h.entries.size(); ++i) EXPECT_TRUE(back.entries[i].SameFields(h.entries[i])) << i;
  ASSERT_EQ(back.bookmarks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.bookmarks[i].time, h.bookmarks[i].time);
    EXPECT_EQ(back.bookmarks[i].name, h.bookmarks[i].name);
  }
  EXPECT_EQ(back.frameCount, 3u);
  EXPECT_EQ(back.recordCount, 40u);
  EXPECT_EQ(back.duration, 88.5f);
}

// Each text and list is longer than its limit, and the result must still decode: the writer
// shortens what the reader would otherwise refuse.
TEST(VcrFormat, TextsAndListsBeyondTheirLimitsAreCutOnWriting) {
  vcr::Header h;
  h.trackName = std::string(300, 't');
  vcr::VehicleEntry e = Entry(2, std::string(80, 'd').c_str(), std::string(40, 'p').c_str(), "g", 0.0f, 1.0f);
  e.hasAppearance = true;
  e.appearance.model = std::string(200, 'm');
  // The list's count is a single byte. Without the cut, 300 would be stored as 300 - 256 = 44
  // while 300 colours followed, and the reader would take colour bytes for the next list.
  e.appearance.layerColours.assign(300, 7u);
  h.entries.push_back(e);
  ByteWriter out;
  vcr::EncodeHeader(out, h);
  // Nothing is appended after the header this time, so decoding succeeds only if the frame and
  // record counts are zero.
  ByteReader in(out.Bytes().data(), out.Size());
  vcr::Header back;
  std::string fault;
  ASSERT_TRUE(vcr::DecodeHeader(in, &back, &fault)) << fault;
  EXPECT_EQ(back.trackName.size(), 255u);
  ASSERT_EQ(back.entries.size(), 1u);
  EXPECT_EQ(back.entries[0].driverName.size(), 63u);
  EXPECT_EQ(back.entries[0].vehiclePrefix, std::string(31, 'p'));
  EXPECT_EQ(back.entries[0].appearance.model.size(), 127u);
  EXPECT_EQ(back.entries[0].appearance.layerColours.size(), 255u);
}

// Builds a class 1, type 0 record with the 52-byte payload a sample must have. The payload runs 1,
// 4, 7 up to 51 * 3 + 1 = 154, with no value repeated, so a shifted or truncated copy shows up in
// the byte comparison.
EventRecord Sample(float time) {
  EventRecord r;
  r.SetHeaderBits(EventRecord::ComposeHeader(1, 0, 52, 4, 7, 0));
  r.SetArgumentFloat(time);
  for (int i = 0; i < 52; ++i) r.SetU8(i, static_cast<uint8_t>(i * 3 + 1));
  return r;
}

// A sample's time travels as an offset byte from its frame's time; every other record takes
// the frame's time.
TEST(VcrFormat, RecordsTravelWithTheirFrameTimeAndASampleWithItsOffset) {
  const float frame = 42.0f;
  struct Case {
    const char* what;
    EventRecord record;
    int offset;      // -1: no offset byte
    float readTime;  // the time read back
  };
  EventRecord crossing;
  crossing.SetHeaderBits(EventRecord::ComposeHeader(4, 8, 8, 2, 7, 3));
  // The record's own time lies 0.015 s after the frame, yet 42.0 is expected back, since no offset
  // is stored for this kind.
  crossing.SetArgumentFloat(frame + 0.015f);
  crossing.SetF32(0, 31.5f);
  EventRecord empty;
  empty.SetHeaderBits(EventRecord::ComposeHeader(4, 38, 0, 63, 7, 3));
  empty.SetArgumentFloat(frame);
  // With a step of 0.000167 s, 0.0101 s is about 60.5 steps, just under the half, and rounds to
  // 60. Half a second would be about 2994 steps and is held at 255, which reads back as roughly
  // 42.0426. A sample earlier than its frame is held at 0.
  const Case cases[] = {
      {"sample 0.0101 s after the frame", Sample(frame + 0.0101f), 60, frame + 60 * 0.000167f},
      {"sample at the frame's time", Sample(frame), 0, frame},
      {"sample past 255 steps saturates", Sample(frame + 0.5f), 255, frame + 255 * 0.000167f},
      {"sample before its frame", Sample(frame - 0.01f), 0, frame},
      {"crossing", crossing, -1, frame},
      {"record without payload", empty, -1, frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteWriter out;
    ASSERT_TRUE(vcr::EncodeRecord(out, c.record, frame));
    const int size = c.record.GetSize();
    // Four header bytes, one offset byte for samples, then the payload: 57 bytes for a sample, 12
    // for the crossing and 4 for the empty record.
    ASSERT_EQ(out.Size(), static_cast<size_t>(4 + (c.offset >= 0 ? 1 : 0) + size));
    if (c.offset >= 0) {
      EXPECT_EQ(out.Bytes()[4], c.offset);
    }
    ByteReader in(out.Bytes().data(), out.Size());
    EventRecord back;
    std::string fault;
    ASSERT_TRUE(vcr::DecodeRecord(in, frame, &back, &fault)) << fault;
    // Records carry no separator, so a leftover byte here would misalign the record after it.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back.GetHeader(), c.record.GetHeader());
    EXPECT_FLOAT_EQ(back.GetArgumentFloat(), c.readTime);
    for (int i = 0; i < size; ++i) EXPECT_EQ(back.GetU8(i), c.record.GetU8(i)) << i;
  }
  // The offset of 60 steps is 0.01002 s.
  EXPECT_NEAR(60 * vcr::kOffsetStep, 0.01002f, 1e-7f);
}

// A record the reader would refuse is never written.
TEST(VcrFormat, RecordsNoReaderTakesAreNotWritten) {
  EventRecord big;
  // 133 is one byte more than a record's payload can hold.
  big.SetHeaderBits(EventRecord::ComposeHeader(4, 7, 133, 0, 7, 3));
  EventRecord wire = Sample(1.0f);
  // 40 bytes would fit in a record, but a sample has to be exactly 52, so this one is refused by
  // the second check.
  wire.SetSize(40);
  for (const EventRecord& r : {big, wire}) {
    ByteWriter out;
    EXPECT_FALSE(vcr::EncodeRecord(out, r, 1.0f));
    // A refusal must leave the output untouched, otherwise a stray header word would remain in the
    // stream.
    EXPECT_EQ(out.Size(), 0u);
  }
}

// Two dots are refused only as the whole name; inside a longer name they are ordinary characters.
// Both slash directions count as separators, and an empty name passes.
TEST(VcrFormat, ABareFileNameHasNoFolderPart) {
  for (const char* good : {"Oval.scn", "", "..x", "a..b.scn"}) EXPECT_TRUE(vcr::IsBareFileName(good)) << good;
  for (const char* bad : {"a/b.scn", "..\\x.scn", "..", "\\Oval.scn"}) EXPECT_FALSE(vcr::IsBareFileName(bad)) << bad;
  // One character over the limit of 255.
  EXPECT_FALSE(vcr::IsBareFileName(std::string(256, 'a')));
}

// Closed ends are inclusive, as the cases at exactly 5.0 and 8.0 show, and an open end places no
// bound on its side, even at 1e30.
TEST(VcrFormat, AnEntryWithBothTimesOpenCoversEveryTime) {
  struct Case {
    float from, to, time;
    bool covers;
  };
  const float open = vcr::kOpenTime;
  const Case cases[] = {
      {open, open, -1e30f, true}, {open, open, 0.0f, true},  {open, open, 1e30f, true},
      {5.0f, open, 4.9f, false},  {5.0f, open, 5.0f, true},  {5.0f, open, 1e30f, true},
      {open, 8.0f, -1e30f, true}, {open, 8.0f, 8.0f, true},  {open, 8.0f, 8.1f, false},
      {5.0f, 8.0f, 6.0f, true},   {5.0f, 8.0f, 4.0f, false}, {5.0f, 8.0f, 9.0f, false},
  };
  for (const Case& c : cases) {
    vcr::VehicleEntry e;
    e.fromTime = c.from;
    e.toTime = c.to;
    EXPECT_EQ(e.Covers(c.time), c.covers) << c.from << " " << c.to << " " << c.time;
  }
}

}  // namespace
