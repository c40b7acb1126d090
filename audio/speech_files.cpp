// Speech event file and bank header views, and the check each file passes before use.
#include "audio/speech_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/trace_log.h"

namespace speech {

// ---- views ----------------------------------------------------------------------------------

uint16_t SpeechEventRecord::PresentSet(uint32_t pattern, const int32_t* args, int count) {
  // The pattern spends two bits on each argument: code 1 counts it as present when it isn't 0,
  // code 2 when it isn't -1, and codes 0 and 3 leave its bit clear. Pattern 0x9 gives argument 1
  // code 1 and argument 2 code 2, so args {5, -1} yield 0x0001. The 32 bits hold 16 codes, so
  // arguments 17 to 19 can't appear in the set.
  uint16_t present = 0;
  for (int k = 0; k < 16 && k < count; ++k) {
    const uint32_t code = (pattern >> (2 * k)) & 3;
    if ((code == 1 && args[k] != 0) || (code == 2 && args[k] != -1)) present |= uint16_t(1u << k);
  }
  return present;
}

// Works backwards from the last optional block, because the blocks lie in a fixed order and the
// last one present decides the end. The final block isn't padded to 4 bytes here; `UnitMap::Take`
// does the rounding when the record is claimed.
size_t SpeechEventRecord::End() const {
  const size_t followUps = FollowUpsOffset();
  if (HasFlag(kEventHasFollowUps)) {
    // The count is signed in the file. A negative one is taken as an empty list so that the cast
    // to size_t can't turn it into a huge size.
    const int16_t count = FollowUpCount();
    return followUps + 2 + 2 * size_t(count > 0 ? count : 0);
  }
  if (HasFlag(kEventHasPattern)) return PatternOffset() + 4 + 2 * size_t{PhraseCount()};
  return RulesOffset() + 3 * size_t{RuleCount()};
}

SpeechEventRecord SpeechEventFile::FindEvent(uint16_t id) const {
  const int count = EventCount();
  for (int i = 0; i < count; ++i) {
    const SpeechEventRecord e = Event(i);
    if (e.Id() == id) return e;
  }
  // A default-constructed record has `valid_` false, which is how callers tell a missing id from a
  // real event.
  return SpeechEventRecord();
}

// Meaningful for a partitioned bank only: without the partition block the same offset belongs to
// whatever follows the value sets. The 1 skips the partition count byte. Clip 10 is bit 2 of the
// second enable byte, mask 0x04.
void SpeechBankHeader::SetEnabled(int clip, bool on) {
  const size_t at = PartitionOffset() + 1 + clip / 8;
  const uint8_t bit = uint8_t(1u << (clip % 8));
  const uint8_t old = file_.U8(at);
  file_.SetU8(at, on ? uint8_t(old | bit) : uint8_t(old & ~bit));
}

bool SpeechBankHeader::IsHistoryFresh() const {
  if (HistoryPosition() != 0) return false;
  for (int k = 0; k < HistoryLength(); ++k)
    if (HistoryEntry(k) != kHistoryEmpty) return false;
  return true;
}

// Clips store a start but no length, so the length comes from the start of the next clip that has
// audio of its own. With 256-byte blocks, a clip at block 4, the next at 10, `EndBlocks` 20 and
// row 2, the offset is 4 x 256 + 2 x 20 x 256 = 11264 and the length 6 x 256 = 1536.
SpeechClipRange SpeechBankHeader::ClipRange(int clip, int row) const {
  const int m = ClipCount();
  if (clip < 0 || clip >= m) return {};
  if (IsAlias(clip)) clip = AliasTarget(clip);
  // An alias is followed one step. A target outside the table, or one that is itself an alias,
  // gives an empty range.
  if (clip >= m || IsAlias(clip)) return {};
  // The last clip with its own audio runs to the end of the row. Aliases are skipped because their
  // bytes hold a target number instead of a start block.
  uint32_t next = EndBlocks();
  for (int c = clip + 1; c < m; ++c)
    if (!IsAlias(c)) {
      next = StartBlock(c);
      break;
    }
  const uint32_t start = StartBlock(clip);
  // 64 bits are needed: a block can be 65536 bytes and a row 65535 blocks, so a few rows already
  // pass 4 GiB.
  const uint64_t block = BlockBytes();
  SpeechClipRange r;
  r.offset = start * block + uint64_t(row > 0 ? row : 0) * EndBlocks() * block;
  // The comparison keeps the unsigned subtraction from wrapping when starts are out of order; such
  // a clip gets length 0.
  r.length = next > start ? (next - start) * block : 0;
  return r;
}

uint64_t SpeechBankHeader::AudioBytes() const {
  const uint64_t copies = RowCount() > 0 ? RowCount() : 1;
  return copies * EndBlocks() * BlockBytes();
}

// ---- the check ------------------------------------------------------------------------------

namespace {

// Returns false so that a check can record the reason and fail in one statement. `fault` must not
// be null, and text longer than its buffer is cut off.
__attribute__((format(printf, 2, 3))) bool Refuse(SpeechFileFault* fault, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(fault->text, sizeof(fault->text), format, args);
  va_end(args);
  return false;
}

// 0 fails here, so a field where 0 means "no argument" has to allow it before calling.
bool IsArgument(uint8_t n) { return n >= 1 && n <= kSpeechMaxArgument; }

// The furthest byte an event file's library reads: an event record at the last index position
// with every count at its largest. Bytes past it are never reached, so the bookkeeping below
// covers only this much.
constexpr size_t kMaxEventRecordBytes = kSpeechEventFixedBytes + Align4(2 * 255) + Align4(3 * 15) +
                                        Align4(3 * 15) + Align4(2 * 255 + 4) + 2 + 2 * 32767;
// Index positions are 16-bit counts of 4-byte units, so the last record starts at 262140. Adding
// the largest event record, 66672 bytes, gives 328812 bytes, or 82203 units.
constexpr size_t kMaxReach = 4 * size_t{0xFFFF} + kMaxEventRecordBytes;
constexpr size_t kUnits = (kMaxReach + 3) / 4;

// Every record of an event file is claimed in 4-byte units as the check reaches it. A record
// reached again from another reference (the same kind at the same start) is shared; any other
// overlap is refused, since the library writes state bytes and phrase variables in place and
// must never change a record the check has passed.
class UnitMap {
 public:
  // Stored in two bits per unit, so there is no room for a fifth kind. `kNone` marks ranges that
  // may not be shared, such as the index.
  enum Kind : uint8_t { kNone = 0, kEvent = 1, kPhrase = 2, kSlot = 3 };
  enum Claim { kFresh, kShared, kOverlap };

  // The added 1 covers a partial last unit: a 30-byte file gets 30 / 4 + 1 = 8 units. Just the
  // part of the arrays in use is cleared, and nothing beyond `used_` may be read.
  explicit UnitMap(size_t fileSize) {
    const size_t units = (fileSize < kMaxReach ? fileSize : kMaxReach) / 4 + 1;
    used_ = units < kUnits ? units : kUnits;
    std::memset(covered_, 0, (used_ + 7) / 8);
    std::memset(kinds_, 0, (used_ + 3) / 4);
  }

  // [at, end) with `at` on a unit boundary and `end` already known to lie in the file.
  Claim Take(size_t at, size_t end, Kind kind) {
    const size_t u0 = at / 4;
    // The end rounds up, so a record owns its last unit whole: bytes 40 to 53 take units 10 to 13,
    // and the next record can start at 56 at the earliest.
    const size_t u1 = (end + 3) / 4;
    if (u1 > used_) return kOverlap;
    // This must come before the coverage test, since a shared record's own units are already
    // covered and would look like an overlap. The kind is kept at the first unit alone, so
    // reaching the middle of a record still counts as an overlap.
    if (kind != kNone && KindAt(u0) == kind) return kShared;
    // The whole range is tested before a bit is set, so a refused claim leaves the map unchanged.
    for (size_t u = u0; u < u1; ++u)
      if ((covered_[u / 8] >> (u % 8)) & 1) return kOverlap;
    for (size_t u = u0; u < u1; ++u) covered_[u / 8] |= uint8_t(1u << (u % 8));
    kinds_[u0 / 4] |= uint8_t(kind << (2 * (u0 % 4)));
    return kFresh;
  }

 private:
  uint8_t KindAt(size_t u) const { return (kinds_[u / 4] >> (2 * (u % 4))) & 3; }

  size_t used_ = 0;
  // Together the two arrays take about 30 KB inside the object, which matters wherever a check is
  // placed on the stack.
  uint8_t covered_[(kUnits + 7) / 8];
  uint8_t kinds_[(kUnits + 3) / 4];
};

const char* ClaimFault(UnitMap::Claim c) { return c == UnitMap::kOverlap ? "overlaps another record" : ""; }

// Walks the file depth first, from the index to events, their phrases and their slots, and stops
// at the first fault. Each step proves a range lies in the file before a count or number read from
// it is relied on.
class EventFileCheck {
 public:
  EventFileCheck(const uint8_t* data, size_t size, SpeechFileFault* fault)
      : file_(data, size), bytes_(data, size), fault_(fault), units_(size) {}

  bool Run() {
    const size_t size = bytes_.Size();
    if (size < kSpeechEventHeaderBytes)
      return Refuse(fault_, "%zu bytes, shorter than the %zu-byte header", size, kSpeechEventHeaderBytes);
    if (!file_.HasSignature())
      return Refuse(fault_, "starts with %u, %u instead of %u, %u", file_.FormatNumber(), file_.MaxSlots(),
                    kSpeechEventFormat, kSpeechMaxSlots);
    const size_t events = file_.EventCount();
    const size_t indexEnd = kSpeechEventHeaderBytes + 2 * events;
    if (!bytes_.Has(0, indexEnd)) return Refuse(fault_, "its index of %zu events leaves the file", events);
    // The index is claimed first, while the map is empty, so a later record that points into it is
    // refused.
    units_.Take(0, indexEnd, UnitMap::kNone);
    const size_t states = file_.StateCount();
    if (!bytes_.Has(file_.StateBytesOffset(), states))
      return Refuse(fault_, "its %zu state bytes leave the file", states);
    if (states > 0 && units_.Take(file_.StateBytesOffset(), file_.StateBytesOffset() + states, UnitMap::kNone) !=
                          UnitMap::kFresh)
      return Refuse(fault_, "its state bytes overlap the index");
    for (size_t i = 0; i < events; ++i)
      if (!CheckEvent(int(i))) return false;
    return true;
  }

 private:
  // The offset of each block depends on the counts before it, so the blocks are checked in the
  // order they are stored.
  bool CheckEvent(int index) {
    const SpeechEventRecord e = file_.Event(index);
    const size_t at = e.Offset();
    if (!bytes_.Has(at, kSpeechEventFixedBytes))
      return Refuse(fault_, "event %d at %zu leaves the file", index, at);
    const unsigned id = e.Id();
    const int n = e.PhraseCount();
    if (!bytes_.Has(at + kSpeechEventFixedBytes, 2 * size_t(n)))
      return Refuse(fault_, "event %u: its %d phrase positions leave the file", id, n);
    // The count is a 4-bit field and could reach 15, but a phrase's condition mask has 8 bits.
    const int c = e.ConditionCount();
    if (c > kSpeechMaxConditions)
      return Refuse(fault_, "event %u has %d conditions, more than %u", id, c, kSpeechMaxConditions);
    if (!bytes_.Has(e.ConditionsOffset(), 3 * size_t(c)))
      return Refuse(fault_, "event %u: its conditions leave the file", id);
    for (int k = 0; k < c; ++k) {
      const uint8_t arg = e.Condition(k).argument;
      if (arg != 0 && !IsArgument(arg))
        return Refuse(fault_, "event %u: condition %d names argument %u", id, k, arg);
    }
    const int r = e.RuleCount();
    if (!bytes_.Has(e.RulesOffset(), 3 * size_t(r))) return Refuse(fault_, "event %u: its rules leave the file", id);
    for (int k = 0; k < r; ++k)
      if (!IsArgument(e.RuleArgument(k)))
        return Refuse(fault_, "event %u: rule %d names argument %u", id, k, e.RuleArgument(k));
    if (e.HasFlag(kEventHasPattern) && !bytes_.Has(e.PatternOffset(), 4 + 2 * size_t(n)))
      return Refuse(fault_, "event %u: its argument pattern leaves the file", id);
    if (e.HasFlag(kEventHasFollowUps)) {
      if (!bytes_.Has(e.FollowUpsOffset(), 2)) return Refuse(fault_, "event %u: its follow-up list leaves the file", id);
      const int count = e.FollowUpCount();
      // `End` would treat a negative count as an empty list, so it has to be caught here.
      if (count < 0) return Refuse(fault_, "event %u: follow-up count %d", id, count);
      if (!bytes_.Has(e.FollowUpsOffset() + 2, 2 * size_t(count)))
        return Refuse(fault_, "event %u: its %d follow-ups leave the file", id, count);
    }
    // Claimed after all the blocks are known to fit, because `Take` expects an end inside the
    // file.
    const UnitMap::Claim claim = units_.Take(at, e.End(), UnitMap::kEvent);
    if (claim == UnitMap::kOverlap) return Refuse(fault_, "event %u at %zu %s", id, at, ClaimFault(claim));
    if (claim == UnitMap::kShared) return true;  // checked already, with its phrases
    for (int k = 0; k < n; ++k)
      if (!CheckPhrase(e, k)) return false;
    return true;
  }

  bool CheckPhrase(const SpeechEventRecord& e, int index) {
    const SpeechPhraseRecord p = e.Phrase(index);
    const unsigned id = e.Id();
    const size_t at = p.Offset();
    if (!bytes_.Has(at, kSpeechPhraseFixedBytes))
      return Refuse(fault_, "event %u: phrase %d at %zu leaves the file", id, index, at);
    const int k = p.SlotCount();
    if (k > kSpeechMaxSlots)
      return Refuse(fault_, "event %u: phrase %d has K = %d slots, more than %u", id, index, k, kSpeechMaxSlots);
    // The phrase's own count fixes where its variables start, while the rules belong to the event,
    // so the two must agree for masks and rules to pair up.
    if (p.RuleMaskCount() != e.RuleCount())
      return Refuse(fault_, "event %u: phrase %d has %u rule masks for %u rules", id, index, p.RuleMaskCount(),
                    e.RuleCount());
    if (!bytes_.Has(at, p.End() - at)) return Refuse(fault_, "event %u: phrase %d leaves the file", id, index);
    const UnitMap::Claim claim = units_.Take(at, p.End(), UnitMap::kPhrase);
    if (claim == UnitMap::kOverlap)
      return Refuse(fault_, "event %u: phrase %d at %zu %s", id, index, at, ClaimFault(claim));
    // A shared phrase is walked again: its condition numbers must suit this event too.
    for (int s = 0; s < k; ++s)
      if (!CheckSlot(e, p, index, s)) return false;
    return true;
  }

  bool CheckSlot(const SpeechEventRecord& e, const SpeechPhraseRecord& p, int phrase, int index) {
    const SpeechSlotRecord s = p.Slot(index);
    const unsigned id = e.Id();
    const size_t at = s.Offset();
    if (!bytes_.Has(at, kSpeechSlotBytes))
      return Refuse(fault_, "event %u: phrase %d: slot %d at %zu leaves the file", id, phrase, index, at);
    // A shared slot isn't skipped: the condition and variable numbers below are judged against the
    // event and phrase that lead to it this time.
    const UnitMap::Claim claim = units_.Take(at, at + kSpeechSlotBytes, UnitMap::kSlot);
    if (claim == UnitMap::kOverlap)
      return Refuse(fault_, "event %u: phrase %d: slot %d at %zu %s", id, phrase, index, at, ClaimFault(claim));
    // The count is read as a signed byte, so 128 to 255 arrive as negative numbers and need the
    // lower bound.
    const int a = s.AttributeCount();
    if (a < 0 || a > kSpeechMaxAttributes)
      return Refuse(fault_, "event %u: phrase %d: slot %d has A = %d attributes, not 0-%u", id, phrase, index, a,
                    kSpeechMaxAttributes);
    const uint8_t choice = s.BankChoice();
    if (choice > kChoiceByRow)
      return Refuse(fault_, "event %u: phrase %d: slot %d has bank choice %u", id, phrase, index, choice);
    // Choosing by id needs no argument, so that byte may then hold anything.
    if (choice != kChoiceById && !IsArgument(s.Argument()))
      return Refuse(fault_, "event %u: phrase %d: slot %d chooses its bank by argument %u", id, phrase, index,
                    s.Argument());
    for (int k = 0; k < a; ++k) {
      const uint8_t source = s.Source(k);
      if (source != kSourceAny && source != kSourceBind && source != kSourceMatch && !IsArgument(source))
        return Refuse(fault_, "event %u: phrase %d: slot %d: attribute %d has source %u", id, phrase, index, k, source);
      const uint8_t cond = s.ConditionNumber(k);
      if (cond != kNoCondition && cond >= e.ConditionCount())
        return Refuse(fault_, "event %u: phrase %d: slot %d: attribute %d names condition %u of %u", id, phrase, index,
                      k, cond, e.ConditionCount());
      // The variable byte is checked for the bind and match sources alone; with the others its
      // value is ignored.
      if (source != kSourceBind && source != kSourceMatch) continue;
      const uint8_t var = s.Variable(k);
      // Numbers below 128 name state bytes of the file, and the rest name phrase variables by
      // their low 7 bits. Variable 130 is phrase variable 2, so the phrase needs at least 3.
      if (var < kPhraseVariableBit && var >= file_.StateCount())
        return Refuse(fault_, "event %u: phrase %d: slot %d: attribute %d names state byte %u of %u", id, phrase,
                      index, k, var, file_.StateCount());
      if (var >= kPhraseVariableBit && (var & 127) >= p.VariableCount())
        return Refuse(fault_, "event %u: phrase %d: slot %d: attribute %d names phrase variable %u of %u", id, phrase,
                      index, k, var & 127, p.VariableCount());
    }
    return true;
  }

  SpeechEventFile file_;
  SpeechBytes bytes_;
  SpeechFileFault* fault_;
  UnitMap units_;
};

// Goes through the header in storage order, since each block's offset is computed from counts in
// the blocks before it.
bool CheckBank(const SpeechBankHeader& h, SpeechFileFault* fault) {
  const SpeechBytes& b = h.Bytes();
  if (!b.Has(0, kSpeechBankFixedBytes))
    return Refuse(fault, "%zu bytes, shorter than the %zu-byte header", b.Size(), kSpeechBankFixedBytes);
  const int m = h.ClipCount();
  if (!b.Has(kSpeechBankFixedBytes, h.ClipOffset(m) - kSpeechBankFixedBytes))
    return Refuse(fault, "its %d clips leave the file", m);
  if (!b.Has(h.ValueSetsOffset(), 4 * size_t{h.AttributeBytes()}))
    return Refuse(fault, "its value sets leave the file");
  if (h.IsPartitioned()) {
    if (!b.Has(h.PartitionOffset(), 1 + h.EnableBytes())) return Refuse(fault, "its enable bits leave the file");
    // The active partition is the variant modulo this count, so 0 can't be used.
    if (h.PartitionCount() == 0) return Refuse(fault, "it is partitioned into 0 partitions");
  }
  const int history = h.HistoryLength();
  // With length 0 the ring has no position byte either, so there is nothing to read.
  if (history > 0) {
    if (!b.Has(h.HistoryOffset(), 1 + size_t(history))) return Refuse(fault, "its history ring leaves the file");
    if (h.HistoryPosition() >= history)
      return Refuse(fault, "history position %u in a ring of %d", h.HistoryPosition(), history);
    for (int k = 0; k < history; ++k) {
      const uint8_t clip = h.HistoryEntry(k);
      // A bank has at most 255 clips, numbered up to 254, so the empty mark 255 can't be mistaken
      // for a clip.
      if (clip != kHistoryEmpty && clip >= m)
        return Refuse(fault, "history entry %d names clip %u of %d", k, clip, m);
    }
  }
  if (!b.Has(h.RowTableOffset(), h.RowTableBytes()))
    return Refuse(fault, "its row table of %u rows leaves the file", h.RowCount());
  // The last clip seen with its own audio. Aliases don't change it, as they have no start block to
  // compare.
  int previous = -1;
  for (int c = 0; c < m; ++c) {
    if (h.IsAlias(c)) {
      const int target = h.AliasTarget(c);
      if (target >= m) return Refuse(fault, "clip %d is an alias of clip %d of %d", c, target, m);
      // `ClipRange` follows one step, so chains are refused, and so is a clip that names itself.
      if (h.IsAlias(target)) return Refuse(fault, "clip %d is an alias of the alias %d", c, target);
      continue;
    }
    const unsigned start = h.StartBlock(c);
    // A start equal to the end is accepted and gives an empty clip, as do two equal starts in a
    // row for the first of them.
    if (start > h.EndBlocks())
      return Refuse(fault, "clip %d starts at block %u, past the end at %u", c, start, h.EndBlocks());
    if (previous >= 0 && start < h.StartBlock(previous))
      return Refuse(fault, "clip %d starts at block %u, before clip %d at %u", c, start, previous,
                    h.StartBlock(previous));
    previous = c;
  }
  return true;
}

}  // namespace

bool ValidateSpeechEventFile(const uint8_t* data, size_t size, SpeechFileFault* fault) {
  SpeechFileFault local;
  if (fault == nullptr) fault = &local;
  fault->text[0] = '\0';
  // A null pointer becomes an empty file, which then fails the header length test instead of being
  // read.
  if (data == nullptr) size = 0;
  EventFileCheck check(data, size, fault);
  return check.Run();
}

bool ValidateSpeechBankHeader(const uint8_t* data, size_t size, SpeechFileFault* fault) {
  SpeechFileFault local;
  if (fault == nullptr) fault = &local;
  fault->text[0] = '\0';
  if (data == nullptr) size = 0;
  return CheckBank(SpeechBankHeader(data, size), fault);
}

bool CheckSpeechEventFile(const uint8_t* data, size_t size, const char* name, SpeechFileFault* fault) {
  SpeechFileFault local;
  if (fault == nullptr) fault = &local;
  if (ValidateSpeechEventFile(data, size, fault)) return true;
  TRACE(1, "Speech event file %s refused: %s", name != nullptr ? name : "", fault->text);
  return false;
}

bool CheckSpeechBankHeader(const uint8_t* data, size_t size, const char* name, SpeechFileFault* fault) {
  SpeechFileFault local;
  if (fault == nullptr) fault = &local;
  if (ValidateSpeechBankHeader(data, size, fault)) return true;
  TRACE(1, "Speech bank %s refused: %s", name != nullptr ? name : "", fault->text);
  return false;
}

}  // namespace speech
