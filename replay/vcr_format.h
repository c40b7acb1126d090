// The .Vcr replay file, part by part: the header (magic, version, the track and AI-database
// names, the player slot, the session kind, the vehicle entries, the bookmarks, the frame
// and record counts and the duration), a vehicle entry with its appearance block, a
// bookmark, a frame header and a record. One encoder and one decoder per part over the
// checked byte writer and reader, so that the tape, the demo generator and the tests write
// and read the same bytes. docs/replay-format.md describes every field and the limits the
// decoders enforce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/byte_io.h"
#include "presentation/part_set.h"
#include "race/event_record.h"
#include "vehicles/vehicle_state.h"

namespace vcr {

inline constexpr char kMagic[4] = {'I', 'R', 'S', 'R'};
// The version 1.011 as its exact bits: a file is accepted only with these.
inline constexpr uint32_t kVersionBits = 0x3F816873u;
// A vehicle sample's time offset from its frame's time, in these steps.
inline constexpr float kOffsetStep = 0.000167f;
// A time that leaves one end of an entry's span open.
inline constexpr float kOpenTime = -1e32f;

inline constexpr int kSlotCount = 11;  // slots 0-9 the race cars, 10 the pace car
inline constexpr int kMaxFileNameLength = 255;  // track and AI-database names
inline constexpr int kMaxDriverNameLength = 63;
inline constexpr int kFixedFieldSize = 32;      // vehicle prefix and graphics entry
inline constexpr int kMaxFixedFieldText = 31;   // the text a fixed field keeps
inline constexpr int kMaxAppearanceString = 127;
inline constexpr int kMaxListItems = 255;       // each list of the appearance block
inline constexpr int kMaxBookmarks = 255;       // a u8 count
inline constexpr int kMaxBookmarkName = 255;

// The least bytes each part takes, for checking a count against the bytes that remain
// before anything is allocated for it.
inline constexpr size_t kMinEntryBytes = 75;
inline constexpr size_t kMinBookmarkBytes = 5;
inline constexpr size_t kMinFrameBytes = 6;
inline constexpr size_t kMinRecordBytes = 4;
// A record at its largest: the header word, the offset byte and a full payload.
inline constexpr size_t kMaxRecordBytes = 4 + 1 + EventRecord::kPayloadCapacity;
// A full vehicle state's payload: the only size a class-1 type-0 record may have in a file.
inline constexpr int kSampleSize = 52;

// Which car occupied a slot over which span of the recording, and the state that playback
// builds for it from the recorded samples.
struct VehicleEntry {
  int slot = 0;
  std::string driverName;      // at most 63 characters
  std::string vehiclePrefix;   // the vehicle definition's file name, at most 31 characters
  std::string graphicsEntry;   // the vehicle graphics entry's file name, at most 31
  float fromTime = kOpenTime;  // kOpenTime: open
  float toTime = kOpenTime;
  bool hasAppearance = false;
  // The car's custom paint (model, style, word text, decal, word font, layer colours, word
  // values and decals). Its scale and sponsors are not stored.
  PartSet appearance;
  VehicleState state;  // filled by playback, never stored

  // Empty names, both times open, no appearance block, the state reset.
  void Reset();
  // True when the span covers `time`: the from time open or at most `time`, the to time open
  // or at least `time`.
  bool Covers(float time) const;
  // The stored fields only (the state is not compared).
  bool SameFields(const VehicleEntry& other) const;
};

struct Bookmark {
  float time = 0.0f;
  std::string name;  // at most 255 bytes
};

// Everything before the first frame.
struct Header {
  std::string trackName;
  std::string aiDatabaseName;
  uint8_t playerSlot = 0;
  uint8_t sessionKind = 0;
  std::vector<VehicleEntry> entries;  // slot 0's first, up to slot 10's
  std::vector<Bookmark> bookmarks;    // in time order
  uint32_t frameCount = 0;
  uint32_t recordCount = 0;
  float duration = 0.0f;
};

struct FrameHeader {
  float time = 0.0f;
  uint16_t recordCount = 0;
};

// --- Encoders ---------------------------------------------------------------------------
// Texts longer than their field's limit are cut to it; lists longer than 255 items keep
// their first 255; the bookmarks beyond 255 are left out.
void EncodeHeader(ByteWriter& out, const Header& header);
void EncodeEntry(ByteWriter& out, const VehicleEntry& entry);
void EncodeBookmark(ByteWriter& out, const Bookmark& bookmark);
void EncodeFrameHeader(ByteWriter& out, const FrameHeader& frame);
// The record at a frame's time: the header word, for a vehicle sample (class 1, type 0) the
// offset byte (its time after the frame's in steps of 0.000167 s, rounded, held within
// 0-255), then the payload. False, and nothing written, for a record no reader would take: a
// payload size above 132, or a vehicle sample whose size is not 52.
bool EncodeRecord(ByteWriter& out, const EventRecord& record, float frameTime);
// The offset byte of a sample at `time` in a frame at `frameTime`.
uint8_t SampleOffset(float time, float frameTime);

// --- Decoders ---------------------------------------------------------------------------
// Each reads its part at the reader's position. False, with `fault` saying what is wrong,
// when the bytes are not a valid part (docs/replay-format.md lists the checks); the reader
// is then left somewhere inside the part.
bool DecodeHeader(ByteReader& in, Header* header, std::string* fault);
// The header alone, its frame and record counts not yet held against the bytes after it: a
// header read from the front of a compressed file, before the rest is expanded.
bool DecodeHeaderFields(ByteReader& in, Header* header, std::string* fault);
// The most bytes the frames after `header` may take: every frame and record it declares at
// its largest.
uint64_t MaxBytesAfterHeader(const Header& header);
bool DecodeEntry(ByteReader& in, VehicleEntry* entry, std::string* fault);
bool DecodeBookmark(ByteReader& in, Bookmark* bookmark, std::string* fault);
// Also refuses a time that is not finite.
bool DecodeFrameHeader(ByteReader& in, FrameHeader* frame, std::string* fault);
// The record as an EventRecord: its time (the argument word) is the frame's time, plus the
// offset for a vehicle sample; the link word is -1.
bool DecodeRecord(ByteReader& in, float frameTime, EventRecord* record, std::string* fault);

// True for a track or AI-database name the reader accepts: a bare file name (no "\" or "/",
// not "..") of at most 255 bytes.
bool IsBareFileName(const std::string& name);

}  // namespace vcr
