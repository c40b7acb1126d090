// Views over the speech data files as loaded into memory: the event file (events, their
// phrases and slots) and a speech bank header (clips, value sets, partitions, history, rows),
// read and written field by field in place, and the check each file passes once before use.
//
// Every accessor is bounded by the file: a field outside it reads as 0 and a write outside it
// is dropped, so the views are safe on any bytes. Only a file the check accepted is
// meaningful, though: the check guarantees that every record, count and number the speech
// library follows stays inside the file and its range.
#pragma once

#include <cstddef>
#include <cstdint>

namespace speech {

constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// The loaded bytes of one file. A view made from const bytes reads only.
class SpeechBytes {
 public:
  SpeechBytes() = default;
  SpeechBytes(uint8_t* data, size_t size) : data_(data), size_(size), writable_(true) {}
  SpeechBytes(const uint8_t* data, size_t size)
      : data_(const_cast<uint8_t*>(data)), size_(size), writable_(false) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Writable() const { return writable_; }
  // True when the `n` bytes at `at` lie inside the file.
  bool Has(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }

  uint8_t U8(size_t at) const { return Has(at, 1) ? data_[at] : 0; }
  int8_t I8(size_t at) const { return static_cast<int8_t>(U8(at)); }
  uint16_t U16(size_t at) const {
    return Has(at, 2) ? static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8)) : 0;
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    if (!Has(at, 4)) return 0;
    return (uint32_t)data_[at] | ((uint32_t)data_[at + 1] << 8) | ((uint32_t)data_[at + 2] << 16) |
           ((uint32_t)data_[at + 3] << 24);
  }
  void SetU8(size_t at, uint8_t v) {
    if (writable_ && Has(at, 1)) data_[at] = v;
  }
  void SetU32(size_t at, uint32_t v) {
    if (!writable_ || !Has(at, 4)) return;
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool writable_ = false;
};

// ---- event file ---------------------------------------------------------------------------

constexpr uint8_t kSpeechEventFormat = 3;
constexpr uint8_t kSpeechMaxSlots = 12;         // the event file's second byte, and the most K
constexpr uint8_t kSpeechMaxAttributes = 4;     // the most A of a slot
constexpr uint8_t kSpeechMaxArgument = 19;      // arguments are numbered 1..19
constexpr uint8_t kSpeechMaxConditions = 8;     // one bit each of a phrase's condition mask
constexpr size_t kSpeechEventHeaderBytes = 24;
constexpr size_t kSpeechEventFixedBytes = 12;
constexpr size_t kSpeechPhraseFixedBytes = 8;
constexpr size_t kSpeechSlotBytes = 28;
// Event files are checked with a bitmap on the stack (one bit per 4 bytes); larger files are
// refused.
constexpr size_t kSpeechMaxEventFileBytes = 1u << 20;

// Event flags (byte 10 of an event record).
constexpr uint8_t kEventHeldBack = 0x01;      // held back in channel mode 1 below the threshold
constexpr uint8_t kEventSurvives = 0x04;      // survives being superseded
constexpr uint8_t kEventHasPattern = 0x08;    // argument pattern and per-phrase required sets
constexpr uint8_t kEventHasFollowUps = 0x10;  // follow-up list of event ids
constexpr uint8_t kEventContinuation = 0x20;  // joins the channel's open sentence

// Phrase channel-mode rules (bits 0-1 of phrase byte 4).
enum SpeechModeRule : uint8_t { kModeAny = 0, kModeOnly2 = 1, kModeNot2 = 2, kModeNever = 3 };

// Slot bank choices (slot byte 3).
enum SpeechBankChoice : uint8_t { kChoiceById = 0, kChoiceByVariant = 1, kChoiceByRow = 2 };

// Attribute sources (slot bytes 8..11); 1..19 name an argument.
constexpr uint8_t kSourceAny = 0;
constexpr uint8_t kSourceBind = 254;
constexpr uint8_t kSourceMatch = 255;
constexpr uint8_t kNoCondition = 255;
constexpr uint8_t kPhraseVariableBit = 128;  // variables from 128 name phrase variables

struct SpeechCondition {
  uint8_t id = 0;
  uint8_t argument = 0;  // 0 = none
  uint8_t kind = 0;
};

class SpeechSlotRecord {
 public:
  SpeechSlotRecord() = default;
  SpeechSlotRecord(SpeechBytes file, size_t at) : file_(file), at_(at) {}
  size_t Offset() const { return at_; }
  bool InFile() const { return file_.Has(at_, kSpeechSlotBytes); }

  uint16_t BankId() const { return file_.U16(at_); }
  uint8_t Argument() const { return file_.U8(at_ + 2); }
  uint8_t BankChoice() const { return file_.U8(at_ + 3); }
  int8_t AttributeCount() const { return file_.I8(at_ + 4); }
  uint8_t Source(int k) const { return file_.U8(at_ + 8 + k); }
  uint8_t ConditionNumber(int k) const { return file_.U8(at_ + 12 + k); }
  uint8_t Variable(int k) const { return file_.U8(at_ + 16 + k); }
  uint32_t AllowedSet(int k) const { return file_.U32(at_ + 20 + 4 * k); }

 private:
  SpeechBytes file_;
  size_t at_ = 0;
};

class SpeechPhraseRecord {
 public:
  SpeechPhraseRecord() = default;
  SpeechPhraseRecord(SpeechBytes file, size_t at) : file_(file), at_(at) {}
  size_t Offset() const { return at_; }

  uint8_t WeightCode() const { return file_.U8(at_); }
  // 4^(code >> 5) x (code & 31).
  uint32_t Weight() const { return WeightOf(WeightCode()); }
  static uint32_t WeightOf(uint8_t code) { return (uint32_t{1} << (2 * (code >> 5))) * (code & 31u); }
  uint8_t Chance() const { return file_.U8(at_ + 1); }
  uint8_t ConditionMask() const { return file_.U8(at_ + 2); }
  uint8_t ConditionValues() const { return file_.U8(at_ + 3); }
  uint8_t ModeRule() const { return file_.U8(at_ + 4) & 3; }
  uint8_t SlotCount() const { return file_.U8(at_ + 4) >> 2; }
  uint8_t VariableCount() const { return file_.U8(at_ + 5); }
  uint8_t RuleMaskCount() const { return file_.U8(at_ + 6); }

  // Slot k lies this many 4-byte units after the phrase record's start.
  uint8_t SlotPosition(int k) const { return file_.U8(at_ + 8 + k); }
  SpeechSlotRecord Slot(int k) const { return SpeechSlotRecord(file_, at_ + 4 * size_t{SlotPosition(k)}); }

  size_t RuleMasksOffset() const { return at_ + kSpeechPhraseFixedBytes + Align4(SlotCount()); }
  uint32_t RuleMask(int k) const { return file_.U32(RuleMasksOffset() + 4 * k); }
  size_t VariablesOffset() const { return RuleMasksOffset() + 4 * size_t{RuleMaskCount()}; }
  uint32_t Variable(int k) const { return file_.U32(VariablesOffset() + 4 * k); }
  void SetVariable(int k, uint32_t v) { file_.SetU32(VariablesOffset() + 4 * k, v); }
  void ClearVariables() {
    for (int k = 0; k < VariableCount(); ++k) SetVariable(k, 0);
  }
  // The end of the phrase variables: the last byte of the phrase record proper.
  size_t End() const { return VariablesOffset() + 4 * size_t{VariableCount()}; }

 private:
  SpeechBytes file_;
  size_t at_ = 0;
};

class SpeechEventRecord {
 public:
  SpeechEventRecord() = default;
  SpeechEventRecord(SpeechBytes file, size_t at) : file_(file), at_(at), valid_(true) {}
  // False for the record FindEvent returns when no event has the id.
  bool Valid() const { return valid_; }
  size_t Offset() const { return at_; }

  uint16_t Id() const { return file_.U16(at_); }
  uint16_t Lifetime() const { return file_.U16(at_ + 2); }
  uint16_t Priority() const { return file_.U16(at_ + 4); }
  uint8_t PhraseCount() const { return file_.U8(at_ + 6); }
  uint8_t ConditionCount() const { return file_.U8(at_ + 7) & 15; }
  uint8_t RuleCount() const { return file_.U8(at_ + 7) >> 4; }
  int8_t RepeatLimit() const { return file_.I8(at_ + 8); }
  uint8_t Chance() const { return file_.U8(at_ + 9); }
  uint8_t Flags() const { return file_.U8(at_ + 10); }
  bool HasFlag(uint8_t flag) const { return (Flags() & flag) != 0; }

  uint16_t PhrasePosition(int k) const { return file_.U16(at_ + kSpeechEventFixedBytes + 2 * k); }
  SpeechPhraseRecord Phrase(int k) const { return SpeechPhraseRecord(file_, 4 * size_t{PhrasePosition(k)}); }

  size_t ConditionsOffset() const { return at_ + kSpeechEventFixedBytes + Align4(2 * size_t{PhraseCount()}); }
  SpeechCondition Condition(int k) const {
    const size_t c = ConditionsOffset() + 3 * k;
    return SpeechCondition{file_.U8(c), file_.U8(c + 1), file_.U8(c + 2)};
  }
  size_t RulesOffset() const { return ConditionsOffset() + Align4(3 * size_t{ConditionCount()}); }
  // Only byte 1 of a three-byte rule is meaningful: the argument it tests.
  uint8_t RuleArgument(int k) const { return file_.U8(RulesOffset() + 3 * k + 1); }

  // The argument-pattern block (flag 0x08): the pattern, then one required set per phrase.
  size_t PatternOffset() const { return RulesOffset() + Align4(3 * size_t{RuleCount()}); }
  uint32_t ArgumentPattern() const { return HasFlag(kEventHasPattern) ? file_.U32(PatternOffset()) : 0; }
  uint16_t RequiredSet(int phrase) const { return file_.U16(PatternOffset() + 4 + 2 * phrase); }
  size_t PatternBytes() const {
    return HasFlag(kEventHasPattern) ? Align4(2 * size_t{PhraseCount()} + 4) : 0;
  }
  // The present-argument set the pattern gives for `args` (argument k+1 at args[k]).
  static uint16_t PresentSet(uint32_t pattern, const int32_t* args, int count);

  // The follow-up list (flag 0x10): a signed count, then that many event ids.
  size_t FollowUpsOffset() const { return PatternOffset() + PatternBytes(); }
  int16_t FollowUpCount() const { return HasFlag(kEventHasFollowUps) ? file_.I16(FollowUpsOffset()) : 0; }
  uint16_t FollowUp(int k) const { return file_.U16(FollowUpsOffset() + 2 + 2 * k); }

  // One past the record's last byte.
  size_t End() const;

 private:
  SpeechBytes file_;
  size_t at_ = 0;
  bool valid_ = false;
};

class SpeechEventFile {
 public:
  SpeechEventFile() = default;
  explicit SpeechEventFile(SpeechBytes file) : file_(file) {}
  SpeechEventFile(uint8_t* data, size_t size) : file_(data, size) {}
  SpeechEventFile(const uint8_t* data, size_t size) : file_(data, size) {}
  const SpeechBytes& Bytes() const { return file_; }

  bool HasSignature() const {
    return file_.Has(0, 2) && FormatNumber() == kSpeechEventFormat && MaxSlots() == kSpeechMaxSlots;
  }
  uint8_t FormatNumber() const { return file_.U8(0); }
  uint8_t MaxSlots() const { return file_.U8(1); }
  uint8_t ByteA() const { return file_.U8(8); }
  uint8_t ByteB() const { return file_.U8(9); }
  uint16_t EventCount() const { return file_.U16(16); }
  uint16_t StateCount() const { return file_.U16(18); }
  uint16_t LongestSentence() const { return file_.U16(20); }  // hundredths of a second, 0 = none
  uint16_t PriorityThreshold() const { return file_.U16(22); }

  uint16_t EventPosition(int i) const { return file_.U16(kSpeechEventHeaderBytes + 2 * i); }
  SpeechEventRecord Event(int i) const { return SpeechEventRecord(file_, 4 * size_t{EventPosition(i)}); }
  // The first event with `id` in index order; an invalid record when there is none.
  SpeechEventRecord FindEvent(uint16_t id) const;

  size_t StateBytesOffset() const { return kSpeechEventHeaderBytes + Align4(2 * size_t{EventCount()}); }
  uint8_t StateByte(int i) const { return file_.U8(StateBytesOffset() + i); }
  void SetStateByte(int i, uint8_t v) { file_.SetU8(StateBytesOffset() + i, v); }
  // Every state byte to 255, as when the file is loaded.
  void ResetStateBytes() {
    for (int i = 0; i < StateCount(); ++i) SetStateByte(i, 255);
  }

 private:
  SpeechBytes file_;
};

// ---- bank header --------------------------------------------------------------------------

constexpr size_t kSpeechBankFixedBytes = 12;
constexpr uint8_t kBankPartitioned = 0x80;
constexpr uint8_t kClipAliasBit = 0x80;
constexpr uint8_t kHistoryEmpty = 255;
constexpr uint8_t kSpeechMaxAttributeValue = 31;  // a clip with a larger value never plays

// A clip's audio: bytes [offset, offset + length) of the bank's data file.
struct SpeechClipRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

class SpeechBankHeader {
 public:
  SpeechBankHeader() = default;
  explicit SpeechBankHeader(SpeechBytes file) : file_(file) {}
  SpeechBankHeader(uint8_t* data, size_t size) : file_(data, size) {}
  SpeechBankHeader(const uint8_t* data, size_t size) : file_(data, size) {}
  const SpeechBytes& Bytes() const { return file_; }

  uint16_t BankId() const { return file_.U16(0); }
  uint16_t Variant() const { return file_.U16(2); }
  uint8_t AttributeBytes() const { return file_.U8(4) & 15; }
  bool IsPartitioned() const { return (file_.U8(4) & kBankPartitioned) != 0; }
  uint8_t ClipCount() const { return file_.U8(5); }
  uint8_t HistoryLength() const { return file_.U8(6); }
  uint8_t BlockSizeCode() const { return file_.U8(7); }
  uint32_t BlockBytes() const { return (uint32_t{BlockSizeCode()} + 1) * 256; }
  uint16_t EndBlocks() const { return file_.U16(8); }
  uint16_t RowCount() const { return file_.U16(10); }

  size_t ClipOffset(int clip) const { return kSpeechBankFixedBytes + size_t(clip) * (2 + AttributeBytes()); }
  bool IsAlias(int clip) const { return (file_.U8(ClipOffset(clip)) & kClipAliasBit) != 0; }
  // The clip whose audio an alias plays (its second byte).
  uint8_t AliasTarget(int clip) const { return file_.U8(ClipOffset(clip) + 1); }
  // A non-alias clip's start block; stored high byte first.
  uint16_t StartBlock(int clip) const {
    const size_t c = ClipOffset(clip);
    return static_cast<uint16_t>(((file_.U8(c) & 0x7F) << 8) | file_.U8(c + 1));
  }
  uint8_t Attribute(int clip, int k) const { return file_.U8(ClipOffset(clip) + 2 + k); }

  size_t ValueSetsOffset() const { return Align4(ClipOffset(ClipCount())); }
  uint32_t ValueSet(int k) const { return file_.U32(ValueSetsOffset() + 4 * k); }

  size_t PartitionOffset() const { return ValueSetsOffset() + 4 * size_t{AttributeBytes()}; }
  uint8_t PartitionCount() const { return IsPartitioned() ? file_.U8(PartitionOffset()) : 0; }
  size_t EnableBytes() const { return IsPartitioned() ? (size_t{ClipCount()} + 7) / 8 : 0; }
  bool IsEnabled(int clip) const { return (file_.U8(PartitionOffset() + 1 + clip / 8) >> (clip % 8)) & 1; }
  void SetEnabled(int clip, bool on);

  size_t HistoryOffset() const { return PartitionOffset() + (IsPartitioned() ? 1 + EnableBytes() : 0); }
  uint8_t HistoryPosition() const { return file_.U8(HistoryOffset()); }
  void SetHistoryPosition(uint8_t v) { file_.SetU8(HistoryOffset(), v); }
  uint8_t HistoryEntry(int k) const { return file_.U8(HistoryOffset() + 1 + k); }
  void SetHistoryEntry(int k, uint8_t clip) { file_.SetU8(HistoryOffset() + 1 + k, clip); }
  // Position 0 and every entry empty.
  bool IsHistoryFresh() const;

  size_t RowTableOffset() const { return HistoryOffset() + (HistoryLength() > 0 ? 1 + size_t{HistoryLength()} : 0); }
  size_t RowTableBytes() const { return (size_t{RowCount()} * ClipCount() + 7) / 8; }
  // Bit (row x M + clip) of the row table, least significant bit of each byte first.
  bool InRow(int row, int clip) const {
    const size_t bit = size_t(row) * ClipCount() + clip;
    return (file_.U8(RowTableOffset() + bit / 8) >> (bit % 8)) & 1;
  }
  // One past the header's last byte.
  size_t End() const { return RowTableOffset() + RowTableBytes(); }

  // The byte range of a clip's audio in the given row (0 for a bank without rows); an alias
  // gives the range of the clip it names.
  SpeechClipRange ClipRange(int clip, int row) const;
  // The bytes the data file must hold: the audio once per row (once without rows).
  uint64_t AudioBytes() const;

 private:
  SpeechBytes file_;
};

// ---- the load-time check --------------------------------------------------------------------

// Why a file was refused, for the trace line and for tests.
struct SpeechFileFault {
  char text[192] = {};
};

// Checks a whole event file once before use: the signature, the index, every record and
// count inside the file, and every number the library follows inside its range. A refused
// file is named in a level-1 trace line. Allocates nothing.
bool CheckSpeechEventFile(const uint8_t* data, size_t size, const char* name, SpeechFileFault* fault = nullptr);
// The same for a speech bank header.
bool CheckSpeechBankHeader(const uint8_t* data, size_t size, const char* name, SpeechFileFault* fault = nullptr);
// The checks without the trace line, for tools that report the fault themselves.
bool ValidateSpeechEventFile(const uint8_t* data, size_t size, SpeechFileFault* fault = nullptr);
bool ValidateSpeechBankHeader(const uint8_t* data, size_t size, SpeechFileFault* fault = nullptr);

}  // namespace speech
