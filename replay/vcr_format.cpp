// The .Vcr parts, field by field, little-endian.
#include "replay/vcr_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vcr {

namespace {

// Counts bytes, not characters, so a multi-byte character at the limit can be split.
std::string Cut(const std::string& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

// A u8 length and the bytes.
void WriteShortString(ByteWriter& out, const std::string& text, size_t limit) {
  const std::string s = Cut(text, limit);
  out.U8(static_cast<uint8_t>(s.size()));
  out.Raw(s.data(), s.size());
}

// A u32 length and the bytes.
void WriteLongString(ByteWriter& out, const std::string& text, size_t limit) {
  const std::string s = Cut(text, limit);
  out.U32(static_cast<uint32_t>(s.size()));
  out.Raw(s.data(), s.size());
}

// Cutting to 31 bytes first leaves at least one byte of the 32-byte field for the terminating
// zero.
void WriteFixedField(ByteWriter& out, const std::string& text) {
  out.FixedString(Cut(text, kMaxFixedFieldText), kFixedFieldSize);
}

// Returns false so that a decoder can report and leave in one statement. The fault pointer may be
// null when the caller does not want the text.
bool Fail(std::string* fault, const std::string& text) {
  if (fault != nullptr) *fault = text;
  return false;
}

// The text after a length prefix already read (`lengthOk` false when the prefix itself ran
// past the end).
bool ReadStringBody(ByteReader& in, bool lengthOk, size_t n, size_t limit, const char* what, std::string* out,
                    std::string* fault) {
  if (!lengthOk) return Fail(fault, std::string("the file ends in the ") + what);
  if (n > limit) {
    return Fail(fault, std::string("the ") + what + " is " + std::to_string(n) + " bytes long (at most " +
                           std::to_string(limit) + ")");
  }
  const uint8_t* p = in.Take(n);
  if (p == nullptr) return Fail(fault, std::string("the file ends in the ") + what);
  out->assign(reinterpret_cast<const char*>(p), n);
  return true;
}

bool ReadShortString(ByteReader& in, size_t limit, const char* what, std::string* out, std::string* fault) {
  // The prefix is read in a statement of its own because function arguments have no fixed
  // evaluation order; Ok() has to be asked after the read.
  const size_t n = in.U8();
  return ReadStringBody(in, in.Ok(), n, limit, what, out, fault);
}

bool ReadLongString(ByteReader& in, size_t limit, const char* what, std::string* out, std::string* fault) {
  const size_t n = in.U32();
  return ReadStringBody(in, in.Ok(), n, limit, what, out, fault);
}

// A 32-byte field's text: up to its first zero, cut at 31 characters.
std::string ReadFixedField(ByteReader& in) { return Cut(in.FixedString(kFixedFieldSize), kMaxFixedFieldText); }

// The class sits in the top four bits and the type in the six bits from bit 16. Encoder and
// decoder both decide by this test whether an offset byte follows the header, so they must keep
// sharing it; a disagreement would shift every later byte by one.
bool IsSample(uint32_t header) {
  return (header >> 28) == static_cast<uint32_t>(EventRecord::kClassState) && ((header >> 16) & 63u) == 0;
}

}  // namespace

// ----- Vehicle entries -----

void VehicleEntry::Reset() {
  slot = 0;
  driverName.clear();
  vehiclePrefix.clear();
  graphicsEntry.clear();
  fromTime = kOpenTime;
  toTime = kOpenTime;
  hasAppearance = false;
  appearance.Init();
  state.Reset();
}

// An end equal to kOpenTime sets no bound; the comparison is exact, so the constant must be stored
// unchanged. Other ends are inclusive: an entry from 5 to 8 covers both 5.0 and 8.0.
bool VehicleEntry::Covers(float time) const {
  return (fromTime == kOpenTime || fromTime <= time) && (toTime == kOpenTime || toTime >= time);
}

// Compares what the file stores; the state member is left out.
bool VehicleEntry::SameFields(const VehicleEntry& o) const {
  // Times are compared bit by bit, so a NaN equals an identical NaN, while 0.0 and -0.0 differ.
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (slot != o.slot || driverName != o.driverName || vehiclePrefix != o.vehiclePrefix ||
      graphicsEntry != o.graphicsEntry || !same(fromTime, o.fromTime) || !same(toTime, o.toTime) ||
      hasAppearance != o.hasAppearance) {
    return false;
  }
  // Without the flag the appearance block is not written, so differences in it do not count.
  if (!hasAppearance) return true;
  const PartSet& a = appearance;
  const PartSet& b = o.appearance;
  return a.model == b.model && a.style == b.style && a.wordText == b.wordText && a.decal == b.decal &&
         a.wordFont == b.wordFont && a.layerColours == b.layerColours && a.wordValues == b.wordValues &&
         a.decals == b.decals;
}

// The order of the writes is the file layout and has to match DecodeEntry step by step. Texts and
// lists over their limits are shortened here, but the slot is just narrowed to a byte, so the
// caller must supply one the decoder accepts, 0 to 10.
void EncodeEntry(ByteWriter& out, const VehicleEntry& entry) {
  out.U8(static_cast<uint8_t>(entry.slot));
  WriteShortString(out, entry.driverName, kMaxDriverNameLength);
  WriteFixedField(out, entry.vehiclePrefix);
  WriteFixedField(out, entry.graphicsEntry);
  out.F32(entry.fromTime);
  out.F32(entry.toTime);
  out.U8(entry.hasAppearance ? 1 : 0);
  if (!entry.hasAppearance) return;
  const PartSet& a = entry.appearance;
  // The five texts carry no tags; their place in this list is their only identity, and DecodeEntry
  // walks the same order.
  for (const std::string* s : {&a.model, &a.style, &a.wordText, &a.decal, &a.wordFont}) {
    WriteShortString(out, *s, kMaxAppearanceString);
  }
  // The capped count is used for both the count byte and the loop, which keeps them in agreement:
  // 300 colours are written as the byte 255 and the first 255 values.
  const size_t colours = std::min<size_t>(a.layerColours.size(), kMaxListItems);
  out.U8(static_cast<uint8_t>(colours));
  for (size_t i = 0; i < colours; ++i) out.U32(a.layerColours[i]);
  const size_t values = std::min<size_t>(a.wordValues.size(), kMaxListItems);
  out.U8(static_cast<uint8_t>(values));
  for (size_t i = 0; i < values; ++i) out.U32(static_cast<uint32_t>(a.wordValues[i]));
  const size_t decals = std::min<size_t>(a.decals.size(), kMaxListItems);
  out.U8(static_cast<uint8_t>(decals));
  for (size_t i = 0; i < decals; ++i) WriteShortString(out, a.decals[i], kMaxAppearanceString);
}

// On failure the entry may be partly filled, so its content is meaningful only when true is
// returned.
bool DecodeEntry(ByteReader& in, VehicleEntry* entry, std::string* fault) {
  entry->Reset();
  const int slot = in.U8();
  if (!in.Ok()) return Fail(fault, "the file ends in a vehicle entry");
  // The slot is checked before it is stored, so a decoded entry cannot hold a number outside the
  // slot range.
  if (slot >= kSlotCount) return Fail(fault, "a vehicle entry names slot " + std::to_string(slot) + " (at most 10)");
  entry->slot = slot;
  if (!ReadShortString(in, kMaxDriverNameLength, "driver name", &entry->driverName, fault)) return false;
  entry->vehiclePrefix = ReadFixedField(in);
  entry->graphicsEntry = ReadFixedField(in);
  entry->fromTime = in.F32();
  entry->toTime = in.F32();
  const uint8_t flag = in.U8();
  // This one check covers the two fixed fields, both times and the flag; none of them is acted on
  // before it.
  if (!in.Ok()) return Fail(fault, "the file ends in a vehicle entry");
  // Only the value 1 announces an appearance block; any other value ends the entry here.
  if (flag != 1) return true;
  entry->hasAppearance = true;
  PartSet& a = entry->appearance;
  for (std::string* s : {&a.model, &a.style, &a.wordText, &a.decal, &a.wordFont}) {
    if (!ReadShortString(in, kMaxAppearanceString, "appearance text", s, fault)) return false;
  }
  const size_t colours = in.U8();
  // Checked before reserving, so the list grows only if its bytes are really there: 200 colours
  // need 800 bytes.
  if (!in.CanTake(colours, 4)) return Fail(fault, "the file ends in an appearance block");
  a.layerColours.reserve(colours);
  for (size_t i = 0; i < colours; ++i) a.layerColours.push_back(in.U32());
  const size_t values = in.U8();
  if (!in.CanTake(values, 4)) return Fail(fault, "the file ends in an appearance block");
  a.wordValues.reserve(values);
  // Undoes the encoder's cast, so 0xFFFFFFFE comes back as -2.
  for (size_t i = 0; i < values; ++i) a.wordValues.push_back(static_cast<int>(in.U32()));
  const size_t decals = in.U8();
  // A decal takes at least its length byte, so one byte per item is the least that can be demanded
  // here; the texts themselves are checked as they are read.
  if (!in.CanTake(decals, 1)) return Fail(fault, "the file ends in an appearance block");
  a.decals.resize(decals);
  for (size_t i = 0; i < decals; ++i) {
    if (!ReadShortString(in, kMaxAppearanceString, "appearance decal", &a.decals[i], fault)) return false;
  }
  return true;
}

// ----- Bookmarks -----

void EncodeBookmark(ByteWriter& out, const Bookmark& bookmark) {
  out.F32(bookmark.time);
  WriteShortString(out, bookmark.name, kMaxBookmarkName);
}

bool DecodeBookmark(ByteReader& in, Bookmark* bookmark, std::string* fault) {
  bookmark->time = in.F32();
  if (!in.Ok()) return Fail(fault, "the file ends in a bookmark");
  return ReadShortString(in, kMaxBookmarkName, "bookmark name", &bookmark->name, fault);
}

// ----- Header -----

bool IsBareFileName(const std::string& name) {
  if (name.size() > static_cast<size_t>(kMaxFileNameLength)) return false;
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return false;
  return name != "..";
}

// The frame count, record count and duration are written as given, so the caller must have set
// them to match the frames and records that follow. File names are cut but not tested with
// IsBareFileName, which the decoder does apply.
void EncodeHeader(ByteWriter& out, const Header& header) {
  out.Raw(kMagic, sizeof kMagic);
  out.U32(kVersionBits);
  WriteLongString(out, header.trackName, kMaxFileNameLength);
  WriteLongString(out, header.aiDatabaseName, kMaxFileNameLength);
  out.U8(header.playerSlot);
  out.U8(header.sessionKind);
  // The entry count is a full u32 and every entry is written, whereas bookmarks beyond
  // kMaxBookmarks are dropped from the end of their list because their count is one byte.
  out.U32(static_cast<uint32_t>(header.entries.size()));
  for (const VehicleEntry& e : header.entries) EncodeEntry(out, e);
  const size_t bookmarks = std::min<size_t>(header.bookmarks.size(), kMaxBookmarks);
  out.U8(static_cast<uint8_t>(bookmarks));
  for (size_t i = 0; i < bookmarks; ++i) EncodeBookmark(out, header.bookmarks[i]);
  out.U32(header.frameCount);
  out.U32(header.recordCount);
  out.F32(header.duration);
}

// Needs a reader over the whole file, since both counts are held against the bytes left after the
// header. With only the header's bytes at hand, DecodeHeaderFields does the same parsing without
// these two checks.
bool DecodeHeader(ByteReader& in, Header* header, std::string* fault) {
  if (!DecodeHeaderFields(in, header, fault)) return false;
  if (!in.CanTake(header->frameCount, kMinFrameBytes)) {
    return Fail(fault, "the frame count " + std::to_string(header->frameCount) + " does not fit in the file");
  }
  if (!in.CanTake(header->recordCount, kMinRecordBytes)) {
    return Fail(fault, "the record count " + std::to_string(header->recordCount) + " does not fit in the file");
  }
  return true;
}

// The counts are widened to 64 bits before multiplying, since a u32 count times a record size can
// exceed 32 bits. Frame headers have one fixed size, so their minimum is also their maximum;
// records vary, hence the maximum.
uint64_t MaxBytesAfterHeader(const Header& header) {
  return uint64_t{header.frameCount} * kMinFrameBytes + uint64_t{header.recordCount} * kMaxRecordBytes;
}

// Reads in exactly the order EncodeHeader writes and stops at the first fault. The header is
// replaced at the start and filled along the way, so after a false return it holds an incomplete
// mixture.
bool DecodeHeaderFields(ByteReader& in, Header* header, std::string* fault) {
  *header = Header();
  const uint8_t* magic = in.Take(sizeof kMagic);
  // Take yields null when too few bytes are left, so the null test must come before memcmp.
  if (magic == nullptr || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return Fail(fault, "not a replay (bad magic)");
  const uint32_t version = in.U32();
  if (!in.Ok()) return Fail(fault, "the file ends in the header");
  // The version must match exactly; since the layout has no field tags, a different layout could
  // not be recognised further on.
  if (version != kVersionBits) {
    char text[64];
    std::snprintf(text, sizeof text, "unknown version (bits 0x%08X)", version);
    return Fail(fault, text);
  }
  for (auto [name, what] : {std::pair{&header->trackName, "track name"}, std::pair{&header->aiDatabaseName, "AI-database name"}}) {
    if (!ReadLongString(in, kMaxFileNameLength, what, name, fault)) return false;
    // Refuses names with a folder part, so callers that join the name to a folder get a plain file
    // name in it.
    if (!IsBareFileName(*name)) return Fail(fault, std::string("the ") + what + " \"" + *name + "\" is no bare file name");
  }
  header->playerSlot = in.U8();
  header->sessionKind = in.U8();
  const uint32_t entries = in.U32();
  if (!in.Ok()) return Fail(fault, "the file ends in the header");
  // Rejects a count that could not fit even if each entry had its least size, before the loop
  // starts.
  if (!in.CanTake(entries, kMinEntryBytes)) {
    return Fail(fault, "the entry count " + std::to_string(entries) + " does not fit in the file");
  }
  // Grown as entries are read: an entry in memory is several times its least size in the file.
  header->entries.reserve(std::min<uint32_t>(entries, kSlotCount * 4));
  for (uint32_t i = 0; i < entries; ++i) {
    // Each entry is decoded in place in the list, which avoids copying its strings and vectors.
    header->entries.emplace_back();
    if (!DecodeEntry(in, &header->entries.back(), fault)) return false;
  }
  const uint8_t bookmarks = in.U8();
  if (!in.CanTake(bookmarks, kMinBookmarkBytes)) return Fail(fault, "the file ends in the bookmarks");
  header->bookmarks.resize(bookmarks);
  for (Bookmark& b : header->bookmarks) {
    if (!DecodeBookmark(in, &b, fault)) return false;
  }
  header->frameCount = in.U32();
  header->recordCount = in.U32();
  header->duration = in.F32();
  if (!in.Ok()) return Fail(fault, "the file ends in the header");
  // isfinite turns away NaN and infinity, which the comparison with zero alone would partly let
  // through: NaN < 0 is false.
  if (!std::isfinite(header->duration) || header->duration < 0.0f) return Fail(fault, "the duration is not a time");
  return true;
}

// ----- Frames and records -----

void EncodeFrameHeader(ByteWriter& out, const FrameHeader& frame) {
  out.F32(frame.time);
  out.U16(frame.recordCount);
}

bool DecodeFrameHeader(ByteReader& in, FrameHeader* frame, std::string* fault) {
  frame->time = in.F32();
  frame->recordCount = in.U16();
  if (!in.Ok()) return Fail(fault, "the file ends in a frame header");
  // Samples add their offset to this time, so a NaN or infinity here would spread to every record
  // of the frame. Negative times are accepted.
  if (!std::isfinite(frame->time)) return Fail(fault, "a frame time is not finite");
  return true;
}

// Rounds to the nearest step, which keeps the error within half a step for times up to 255 steps,
// about 0.0426 s, after the frame. Later times are held at 255.
uint8_t SampleOffset(float time, float frameTime) {
  const float steps = (time - frameTime) / kOffsetStep;
  // Written as a negated comparison so that NaN also ends up at 0 and does not reach the
  // conversion below.
  if (!(steps > 0.0f)) return 0;
  if (steps >= 255.0f) return 255;
  return static_cast<uint8_t>(std::lround(steps));
}

// Both refusals come before the first write, so a false return leaves the output as it was. The
// header word goes in whole, including the size from which the decoder learns the payload length.
bool EncodeRecord(ByteWriter& out, const EventRecord& record, float frameTime) {
  const uint32_t header = record.GetHeader();
  const int size = record.GetSize();
  if (size > EventRecord::kPayloadCapacity) return false;
  const bool sample = IsSample(header);
  if (sample && size != kSampleSize) return false;
  out.U32(header);
  if (sample) out.U8(SampleOffset(record.GetArgumentFloat(), frameTime));
  out.Raw(record.Payload(), static_cast<size_t>(size));
  return true;
}

// The record is assigned only after all bytes have been read, so a failed call leaves it
// unchanged. A frameTime other than the one used for encoding shifts the result by the difference.
bool DecodeRecord(ByteReader& in, float frameTime, EventRecord* record, std::string* fault) {
  const uint32_t header = in.U32();
  if (!in.Ok()) return Fail(fault, "the file ends in a record");
  // The size field has ten bits and can state up to 1023, far beyond the 132 bytes a record holds,
  // so it must be checked before the copy below. For a sample the field holds 52, stored as 52 *
  // 64 = 3328.
  const int size = static_cast<int>((header >> 6) & 1023u);
  if (size > EventRecord::kPayloadCapacity) {
    return Fail(fault, "a record's payload is " + std::to_string(size) + " bytes (at most 132)");
  }
  const bool sample = IsSample(header);
  if (sample && size != kSampleSize) {
    return Fail(fault, "a vehicle sample's payload is " + std::to_string(size) + " bytes (52 expected)");
  }
  float time = frameTime;
  // The offset byte lies between header and payload, so it must be consumed before Take. A read
  // past the end here is not tested separately, because a sample still needs 52 payload bytes and
  // the null check reports it.
  if (sample) time = frameTime + static_cast<float>(in.U8()) * kOffsetStep;
  const uint8_t* payload = in.Take(static_cast<size_t>(size));
  // A record without payload asks for zero bytes, possibly at the very end of the data, and this
  // must not yield null.
  if (payload == nullptr) return Fail(fault, "the file ends in a record");
  *record = EventRecord();
  record->SetHeaderBits(header);
  record->SetArgumentFloat(time);
  if (size > 0) std::memcpy(record->Bytes() + EventRecord::kPayloadOffset, payload, static_cast<size_t>(size));
  // The file carries no link, so a decoded record starts with -1.
  record->SetLink(-1);
  return true;
}

}  // namespace vcr
