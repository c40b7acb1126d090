// The event record: header words, field access within the size, the copy and the golden
// records of every race-control and pit type.
#include <gtest/gtest.h>

#include <cstring>

#include "race/tests/race_event_fixture.h"

namespace {

TEST(EventRecordHeader, GoldenWordsAndTheirFields) {
  const struct {
    int cls, type, size, sub, session, flags;
    uint32_t word;
  } cases[] = {
      {4, 38, 0, 63, 7, 3, 0x4DE6003Fu},
      {1, 0, 52, 3, 7, 0, 0x11C00D03u},
      {1, 0, 40, 3, 7, 0, 0x11C00A03u},
      {6, 1, 1, 2, 7, 3, 0x6DC10042u},
      {15, 63, 1023, 63, 15, 3, 0xFFFFFFFFu},
      {0, 0, 0, 0, 0, 0, 0u},
  };
  for (const auto& c : cases) {
    // The fields by shifting, independently of the composition.
    const uint32_t shifted = static_cast<uint32_t>(c.cls) << 28 | static_cast<uint32_t>(c.flags) << 26 |
                             static_cast<uint32_t>(c.session) << 22 | static_cast<uint32_t>(c.type) << 16 |
                             static_cast<uint32_t>(c.size) << 6 | static_cast<uint32_t>(c.sub);
    EXPECT_EQ(shifted, c.word);
    EXPECT_EQ(EventRecord::ComposeHeader(c.cls, c.type, c.size, c.sub, c.session, c.flags), c.word);
    EventRecord r;
    r.SetHeaderBits(c.word);
    EXPECT_EQ(r.GetClass(), c.cls);
    EXPECT_EQ(r.GetType(), c.type);
    EXPECT_EQ(r.GetSize(), c.size);
    EXPECT_EQ(r.GetSubIndex(), c.sub);
    EXPECT_EQ(r.GetSessionType(), c.session);
    EXPECT_EQ(r.GetFlags(), c.flags);
  }
}

TEST(EventRecordHeader, SetHeaderTakesTheSessionAndResetsTheLink) {
  GetGame().SetSession(5);
  EventRecord r;
  r.SetLink(1234);
  const uint32_t header = r.SetHeader(4, 21, 8, 63, 12.5f, 3);
  EXPECT_EQ(header, EventRecord::ComposeHeader(4, 21, 8, 63, 5, 3));
  EXPECT_EQ(r.GetHeader(), header);
  EXPECT_EQ(r.GetSessionType(), 5);
  EXPECT_EQ(r.GetArgumentFloat(), 12.5f);
  EXPECT_EQ(r.GetLink(), -1);
  // The image is little-endian, field by field.
  EXPECT_EQ(r.Bytes()[0], header & 0xFF);
  EXPECT_EQ(r.Bytes()[3], header >> 24);
  EXPECT_EQ(r.Bytes()[140], 0xFF);
  EXPECT_EQ(r.Bytes()[143], 0xFF);
  GetGame().SetSession(7);
}

#ifdef NDEBUG
TEST(EventRecordHeader, AFieldOutsideItsWidthIsMaskedNotCarried) {
  // A sub-index of 64 would become size 1 if carried; a type of 64 would become session + 1.
  EXPECT_EQ(EventRecord::ComposeHeader(4, 38, 0, 64, 7, 3), EventRecord::ComposeHeader(4, 38, 0, 0, 7, 3));
  EXPECT_EQ(EventRecord::ComposeHeader(4, 64, 0, 1, 7, 3), EventRecord::ComposeHeader(4, 0, 0, 1, 7, 3));
  EXPECT_EQ(EventRecord::ComposeHeader(4, 1, 1024, 1, 7, 3), EventRecord::ComposeHeader(4, 1, 0, 1, 7, 3));
  EXPECT_EQ(EventRecord::ComposeHeader(1, 1, 0, -1, 7, 0), EventRecord::ComposeHeader(1, 1, 0, 63, 7, 0));
}
#endif

TEST(EventRecordFields, ReadsStayInsideTheSizeAndWritesInsideThePayload) {
  EventRecord r;
  r.SetHeader(4, 43, 4, 1, 0.0f, 3);
  r.SetI32(0, -7);
  r.SetU32(128, 0xA1B2C3D4u);  // the last word of the payload
  r.SetU32(129, 1);            // would pass the payload: nothing
  EXPECT_EQ(r.GetI32(0), -7);
  EXPECT_EQ(r.GetU16(2), 0xFFFF);
  EXPECT_EQ(r.GetU8(4), 0);         // past the size
  EXPECT_EQ(r.GetU32(1), 0u);       // 1 + 4 > 4
  EXPECT_EQ(r.GetU32(-1), 0u);
  EXPECT_EQ(r.Bytes()[8 + 128], 0xD4);
  EXPECT_EQ(r.GetLink(), -1);  // untouched by the payload writes
  r.SetSize(132);
  EXPECT_EQ(r.GetU32(128), 0xA1B2C3D4u);
  EXPECT_EQ(r.GetClass(), 4);
  EXPECT_EQ(r.GetType(), 43);
  // A size beyond the payload reads only the payload.
  r.SetSize(1023);
  EXPECT_EQ(r.PayloadSize(), 132);
  EXPECT_EQ(r.WireLength(), 140);
  EXPECT_EQ(r.GetU8(132), 0);
}

TEST(EventRecordCopy, CopiesSizePlusEightBytesAndTheLinkNeverMore) {
  EventRecord src;
  src.SetHeader(2, 4, 12, 63, 1.0f, 3);
  for (int i = 0; i < 132; ++i) src.SetU8(i, static_cast<uint8_t>(i + 1));
  src.SetLink(77);
  EventRecord dst;
  for (int i = 0; i < 132; ++i) dst.SetU8(i, 0xEE);
  dst.CopyFrom(src);
  EXPECT_EQ(std::memcmp(dst.Bytes(), src.Bytes(), 8 + 12), 0);
  EXPECT_EQ(dst.Bytes()[8 + 12], 0xEE);  // beyond the size: kept
  EXPECT_EQ(dst.GetLink(), 77);

  // A hostile size of 1023 copies the 132 payload bytes there are, and nothing past them.
  src.SetSize(1023);
  dst.CopyFrom(src);
  EXPECT_EQ(std::memcmp(dst.Bytes(), src.Bytes(), EventRecord::kSize), 0);
}

class EventRecordGolden : public RaceEventTest {};

// One record of each race-control and pit type, as the golden file holds their wire forms
// one after the other; built here through the header and the typed setters.
TEST_F(EventRecordGolden, RaceControlAndPitRecords) {
  const std::vector<uint8_t> golden = ReadGolden("race_records.bin");
  ASSERT_FALSE(golden.empty());
  const float t = 61.25f;
  auto u16 = [](uint16_t a, uint16_t b) {
    return std::vector<uint8_t>{static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b),
                                static_cast<uint8_t>(b >> 8)};
  };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> order = cat(FloatBytes({52.5f, 17.25f, 18.0f}), {1, 2, 0, 1});
  std::vector<uint8_t> secondOrder(13, 0);
  secondOrder.insert(secondOrder.end(), {1, 0, 2});
  const struct {
    int cls, type, sub;
    std::vector<uint8_t> payload;
  } rows[] = {
      {4, 7, 63, order},
      {4, 8, 4, cat(FloatBytes({53.125f}), u16(0, 3))},
      {4, 8, 10, cat(FloatBytes({0.0f}), u16(2, 65535))},
      {4, 9, 63, {0, 128, 255}},
      {4, 10, 63, u16(0 * 64 + 1, 3 * 64 + 2)},
      {4, 11, 63, {0x45, 0x04}},  // section 17, state 5
      {4, 20, 63, cat({5, 1, 0, 0}, FloatBytes({65.0f}))},
      {4, 21, 63, cat({3, 0, 0, 0}, FloatBytes({3600.0f}))},
      {4, 22, 63, {2, 5}},
      {4, 23, 1, {4, 1}},
      {4, 24, 1, {0}},
      {4, 26, 2, {6}},
      {4, 27, 2, {}},
      {4, 28, 5, {}},
      {4, 33, 63, {}},
      {4, 34, 63, {}},
      {4, 37, 63, {0x00, 0x42, 0x81, 0x83}},
      {4, 38, 63, {}},
      {4, 39, 63, {1}},
      {4, 40, 63, {}},
      {4, 41, 6, {}},
      {4, 42, 63, secondOrder},
      {4, 43, 7, {0xFF, 0xFF, 0xFF, 0xFF}},
      {4, 44, 7, {}},
      {4, 45, 7, {}},
      {4, 46, 63, {}},
      {4, 47, 63, {}},
      {6, 0, 2, FloatBytes({61.25f})},
      {6, 1, 2, {3}},
  };
  size_t at = 0;
  for (const auto& row : rows) {
    const EventRecord r = MakeRecord(row.cls, row.type, row.sub, t, row.payload);
    ASSERT_LE(at + static_cast<size_t>(r.WireLength()), golden.size()) << row.type;
    EXPECT_EQ(std::memcmp(r.Bytes(), golden.data() + at, static_cast<size_t>(r.WireLength())), 0)
        << "class " << row.cls << " type " << row.type;
    at += static_cast<size_t>(r.WireLength());
  }
  EXPECT_EQ(at, golden.size());
}

}  // namespace
