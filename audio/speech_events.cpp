// The speech-event library: the queue, choosing the next event, building its sentence from
// the event file's phrases and the banks' clips, and playing it through the host's callback.
#include "audio/speech_events.h"

#include <cstdarg>
#include <cstring>

#include "shell/trace_log.h"

namespace SpeechEvents {

using speech::SpeechBankHeader;
using speech::SpeechEventFile;
using speech::SpeechEventRecord;
using speech::SpeechPhraseRecord;
using speech::SpeechSlotRecord;

namespace {

constexpr int kMaxSlots = speech::kSpeechMaxSlots;
constexpr int kMaxAttributes = speech::kSpeechMaxAttributes;
constexpr uint16_t kNoRow = 0xFFFF;
constexpr int kNoKey = -1;
// The generator's words before any seeding, and the offsets seeding adds to v x 0x10001.
constexpr uint32_t kSeedWords[6] = {0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu, 0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u};

// A loaded event file and the channel it was loaded for; everything posted for the file goes to
// that channel. Queue entries and prepared phrases refer to a slot by its index, so
// UnloadEventFile has to clear them before the slot is reused.
struct FileSlot {
  bool used = false;
  int channel = 0;
  SpeechEventFile file;
};

// Key of the last event played on a channel (id 0xFFFF = none) and its plays in a row.
struct PlayRecord {
  uint32_t key = kNone;
  int count = 0;
};

// One posted event. A sentence is a head entry (continuation 0) with its continuations linked
// through `next`; only heads are ranked and counted, and a continuation stays queued as long as
// its head. `time` and `sequence` together give the posting order.
struct QueueEntry {
  uint32_t time = 0;
  uint16_t sequence = 0;
  uint8_t inUse = 0;
  uint8_t channel = 0;
  uint16_t continuation = 0;
  uint16_t next = kNone;  // the next entry of the sentence
  int file = 0;
  SpeechEventRecord event;
  PostedEvent post;
};

// `head` is the sentence posted last on the channel, the one a continuation may still join, and
// `last` is its tail. Both become kNone once that sentence is removed, while older sentences stay
// in the queue and in `count`.
struct Channel {
  int count = 0;
  uint16_t last = kNone;
  uint16_t head = kNone;
  uint8_t mode = 0;
};

struct Segment {
  uint16_t bank = 0;
  uint16_t row = kNoRow;
  uint8_t clip = 0;
};

struct PreparedPhrase {
  int file = 0;
  const uint8_t* data = nullptr;  // the event file's bytes, to see it is still the one loaded
  SpeechEventRecord event;
  SpeechPhraseRecord phrase;
  int number = 0;
  PostedEvent post;
  int firstSegment = 0;
  int segments = 0;
};

struct RandomPair {
  uint32_t value = 0;
  int key = kNoKey;
};

struct State {
  uint32_t word = 0;
  PlayCallback play = nullptr;
  HostCallbacks host;
  ConditionCallback condition = nullptr;
  VariableCallback variable = nullptr;
  FilterCallback filter = nullptr;
  FallbackCallback fallback = nullptr;
  PostEntry postEntry = nullptr;
  int variant = 0;
  uint32_t bytesPerSecond = 0;
  uint32_t clockOffset = 0;

  SpeechBankHeader* banks = nullptr;
  int bankCount = 0;

  FileSlot files[kMaxFiles];
  PlayRecord records[kChannels];
  QueueEntry queue[kQueueEntries];
  Channel channels[kChannels];

  int preparedChannel = -1;
  int phraseCount = 0;
  PreparedPhrase phrases[kMaxPhrases];
  int segmentCount = 0;
  Segment segments[kMaxSegments];

  uint32_t random[6] = {kSeedWords[0], kSeedWords[1], kSeedWords[2], kSeedWords[3], kSeedWords[4], kSeedWords[5]};
  RandomPair history[kRandomHistory];
  int historyPosition = 0;

  bool posted = false;  // a post has been made since Init: its time and sequence count
  uint32_t lastPostTime = 0;
  uint16_t lastSequence = 0;

  bool posting = false;  // inside Post
  bool busy = false;     // inside PlayNext, Prepare or PlayChannelNow
};

State g;

bool Initialised() { return g.word == kInitialisedWord; }
bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }
uint32_t Clock() { return g.host.clock != nullptr ? g.host.clock() : 0; }
uint16_t IdOf(uint32_t key) { return uint16_t(key & 0xFFFF); }

// Arguments are numbered from 1. Number 0 and numbers past kMaxArguments read as 0, which as a set
// of bits allows no value.
int32_t Argument(const PostedEvent& post, int n) {
  return n >= 1 && n <= kMaxArguments ? post.args[n - 1] : 0;
}

// A source that passes is itself the number of an argument, and that argument is a set of bits: 6
// allows the attribute values 1 and 2.
bool IsArgumentSource(uint8_t source) { return source != speech::kSourceAny && source < speech::kSourceBind; }

// The loaded file whose bytes A and B the key names; -1 when none.
int FindFile(uint32_t key) {
  // A key is byte A, byte B and a 16-bit event id from the top down: 0x0203000A means the file
  // with bytes 2 and 3, and event 10.
  const uint8_t a = uint8_t(key >> 24);
  const uint8_t b = uint8_t(key >> 16);
  for (int i = 0; i < kMaxFiles; ++i)
    if (g.files[i].used && g.files[i].file.ByteA() == a && g.files[i].file.ByteB() == b) return i;
  return -1;
}

// Frees a head entry and every continuation behind it; the channel forgets them.
void RemoveEntry(int index) {
  QueueEntry& head = g.queue[index];
  if (!head.inUse) return;
  Channel& ch = g.channels[head.channel];
  if (ch.count > 0) --ch.count;
  int i = index;
  // The step limit ends the walk even if the links formed a loop. Each freed entry is unlinked, so
  // a stale `next` cannot tie a later post to this sentence.
  for (int steps = 0; i != kNone && steps < kQueueEntries; ++steps) {
    QueueEntry& e = g.queue[i];
    if (ch.head == i) ch.head = kNone;
    if (ch.last == i) ch.last = kNone;
    const int next = e.next;
    e.inUse = 0;
    e.next = kNone;
    i = next;
  }
}

bool IsHead(const QueueEntry& e) { return e.inUse && e.continuation == 0; }

void ClearPrepared() {
  g.preparedChannel = -1;
  g.phraseCount = 0;
  g.segmentCount = 0;
}

// Enables exactly the partition `variant` mod P of a partitioned bank.
void EnablePartition(SpeechBankHeader& bank) {
  if (!bank.IsPartitioned()) return;
  const int p = bank.PartitionCount();
  if (p == 0) return;
  const int m = bank.ClipCount();
  // A negative variant is brought into 0..p-1: -1 with 4 partitions gives 3. With 10 clips and 4
  // partitions, partition 1 covers clips 2 to 4; one partition's upper bound is the next one's
  // lower bound, so they meet without gap or overlap.
  const int part = ((g.variant % p) + p) % p;
  const int lo = m * part / p;
  const int hi = m * (part + 1) / p;
  for (int c = 0; c < m; ++c) bank.SetEnabled(c, c >= lo && c < hi);
}

// ---- building a sentence ----------------------------------------------------------------

// 128 phrase variables' worth of bits.
struct VariableBits {
  uint64_t w[2] = {0, 0};
  void Set(int v) { w[(v >> 6) & 1] |= uint64_t{1} << (v & 63); }
  bool Has(int v) const { return (w[(v >> 6) & 1] >> (v & 63)) & 1; }
  // True when every bit of `o` is also set here; an empty `o` is always covered, so a slot that
  // compares nothing can be filled at once.
  bool Covers(const VariableBits& o) const { return (o.w[0] & ~w[0]) == 0 && (o.w[1] & ~w[1]) == 0; }
  void Add(const VariableBits& o) {
    w[0] |= o.w[0];
    w[1] |= o.w[1];
  }
};

// The slot's candidates are pool entries first to first + count - 1, and `chosen` counts from
// `first`. `row` stays kNoRow unless the bank is chosen by row.
struct SlotWork {
  SpeechSlotRecord record;
  int attributes = 0;
  uint16_t bank = kNone;
  uint16_t row = kNoRow;
  int first = 0;  // candidates in the pool
  int count = 0;
  int chosen = 0;  // index into the slot's candidates
  VariableBits binds;
  VariableBits compares;
};

// One phrase being filled: the slots, the candidate pool shared by all of them, and each
// candidate's attribute values and audio length.
struct PhraseWork {
  int file = 0;
  SpeechEventFile eventFile;
  SpeechPhraseRecord phrase;
  const PostedEvent* post = nullptr;
  int slots = 0;
  SlotWork slot[kMaxSlots];
  int order[kMaxSlots];  // slots in the order they were filled
  int pool = 0;
  uint8_t clip[kCandidatePool];
  uint8_t value[kCandidatePool][kMaxAttributes];
  uint32_t length[kCandidatePool];
};

// A slot's attribute value of a clip: attributes the bank does not have read as 0.
uint8_t ClipValue(const SpeechBankHeader& bank, int clip, int k) {
  return k < bank.AttributeBytes() ? bank.Attribute(clip, k) : 0;
}

// Gathers a slot's bank, row and candidates. False when the phrase fails.
bool CollectCandidates(PhraseWork& w, int s) {
  SlotWork& sw = w.slot[s];
  const SpeechSlotRecord& slot = sw.record;
  const PostedEvent& post = *w.post;
  const int32_t choiceArg = Argument(post, slot.Argument());
  uint16_t n = kNone;
  switch (slot.BankChoice()) {
    case speech::kChoiceById:
      n = FindBank(slot.BankId());
      break;
    case speech::kChoiceByVariant:
      n = FindBankVariant(slot.BankId(), uint16_t(choiceArg & 0xFFFF));
      break;
    case speech::kChoiceByRow:
      n = FindBank(slot.BankId());
      break;
    default:
      return false;
  }
  if (n == kNone) return false;
  const SpeechBankHeader bank = GetBank(n);
  sw.bank = n;
  sw.row = kNoRow;
  if (slot.BankChoice() == speech::kChoiceByRow) {
    // A row past the bank's rows has no clips: reading it would leave the row table.
    if (choiceArg < 0 || choiceArg >= bank.RowCount()) return false;
    sw.row = uint16_t(choiceArg);
  }
  // Prefilter: an argument must allow some value a clip of the bank has.
  for (int k = 0; k < sw.attributes; ++k) {
    const uint8_t source = slot.Source(k);
    if (!IsArgumentSource(source)) continue;
    // An attribute the bank lacks reads as 0 for all its clips, hence the value set 1, which holds
    // just bit 0.
    const uint32_t values = k < bank.AttributeBytes() ? bank.ValueSet(k) : 1u;
    if ((values & uint32_t(Argument(post, source))) == 0) return false;
  }
  // How long ago each clip was played, from the history ring (0 = the latest play).
  int16_t age[256];
  const int m = bank.ClipCount();
  for (int c = 0; c < m; ++c) age[c] = -1;
  const int h = bank.HistoryLength();
  if (h > 0) {
    const int position = bank.HistoryPosition();
    // Walking from the oldest play to the latest lets the latest overwrite, so a clip played twice
    // keeps its smaller age. With a ring of 3 and position 1, the latest play is entry 0, then 2,
    // then 1. Entries that name no clip of the bank are ignored.
    for (int j = h - 1; j >= 0; --j) {
      const uint8_t c = bank.HistoryEntry(((position - 1 - j) % h + h) % h);
      if (c < m) age[c] = int16_t(j);
    }
  }
  sw.first = w.pool;
  sw.count = 0;
  int spare = -1;
  for (int c = 0; c < m; ++c) {
    bool pass = true;
    uint8_t values[kMaxAttributes] = {};
    for (int k = 0; k < sw.attributes && pass; ++k) {
      const uint8_t v = ClipValue(bank, c, k);
      values[k] = v;
      if (v > speech::kSpeechMaxAttributeValue || ((slot.AllowedSet(k) >> v) & 1) == 0) {
        pass = false;
        break;
      }
      const uint8_t source = slot.Source(k);
      const uint8_t var = slot.Variable(k);
      if (source == speech::kSourceMatch) {
        if (var < speech::kPhraseVariableBit)
          pass = w.eventFile.StateByte(var) == v;
        else
          pass = ((w.phrase.Variable(var & 127) >> v) & 1) != 0;
      } else if (IsArgumentSource(source)) {
        pass = ((uint32_t(Argument(post, source)) >> v) & 1) != 0;
      }
    }
    if (!pass) continue;
    if (sw.row != kNoRow && !bank.InRow(sw.row, c)) continue;
    if (bank.IsPartitioned() && !bank.IsEnabled(c)) continue;
    // A clip still in the history ring is set aside, and the one played longest ago becomes the
    // spare. It has passed every other test, so it can stand in below when no fresh clip is left.
    if (age[c] >= 0) {
      if (spare < 0 || age[c] > age[spare]) spare = c;
      continue;
    }
    if (w.pool >= kCandidatePool) break;
    w.clip[w.pool] = uint8_t(c);
    std::memcpy(w.value[w.pool], values, sizeof(values));
    w.length[w.pool] = uint32_t(bank.ClipRange(c, 0).length);
    ++w.pool;
    ++sw.count;
  }
  // With no fresh clip the spare becomes the only candidate, so a bank of few clips repeats its
  // oldest instead of failing the phrase.
  if (sw.count == 0) {
    if (spare < 0 || w.pool >= kCandidatePool) return false;
    w.clip[w.pool] = uint8_t(spare);
    for (int k = 0; k < kMaxAttributes; ++k) w.value[w.pool][k] = k < sw.attributes ? ClipValue(bank, spare, k) : 0;
    w.length[w.pool] = uint32_t(bank.ClipRange(spare, 0).length);
    ++w.pool;
    sw.count = 1;
  }
  // A binding slot offers every candidate's value to the phrase variables it binds.
  for (int k = 0; k < sw.attributes; ++k) {
    const uint8_t var = slot.Variable(k);
    if (slot.Source(k) != speech::kSourceBind || var < speech::kPhraseVariableBit) continue;
    // The values are added to those of earlier slots, so a comparing slot collected later accepts
    // a value any binder could give. Whether the clips finally chosen agree is left to
    // CombinationFits.
    uint32_t bits = w.phrase.Variable(var & 127);
    for (int i = 0; i < sw.count; ++i) bits |= uint32_t{1} << w.value[sw.first + i][k];
    w.phrase.SetVariable(var & 127, bits);
  }
  return true;
}

// The chosen combination's total length within the limit, and every compared phrase variable
// holding the values the binding slots chose.
bool CombinationFits(const PhraseWork& w, uint32_t limit, bool variables) {
  if (limit > 0) {
    uint64_t bytes = 0;
    for (int s = 0; s < w.slots; ++s) bytes += w.length[w.slot[s].first + w.slot[s].chosen];
    // The limit is in hundredths of a second: 55125 bytes at 22050 a second make 250. Without a
    // byte rate the length is not tested.
    if (g.bytesPerSecond > 0 && bytes * 100 / g.bytesPerSecond > limit) return false;
  }
  if (!variables) return true;
  uint32_t bound[128];
  const int v = w.phrase.VariableCount() < 128 ? w.phrase.VariableCount() : 128;
  for (int i = 0; i < v; ++i) bound[i] = 0;
  for (int s = 0; s < w.slots; ++s) {
    const SlotWork& sw = w.slot[s];
    for (int k = 0; k < sw.attributes; ++k) {
      const uint8_t var = sw.record.Variable(k);
      if (sw.record.Source(k) == speech::kSourceBind && var >= speech::kPhraseVariableBit && (var & 127) < v)
        bound[var & 127] |= uint32_t{1} << w.value[sw.first + sw.chosen][k];
    }
  }
  // Collection compared against every value the binding slots could offer; here only the chosen
  // ones count. If the binder has clips with values 2 and 5 and the comparing slot's clip has 5,
  // the pair 2, 5 is refused and 5, 5 fits.
  for (int s = 0; s < w.slots; ++s) {
    const SlotWork& sw = w.slot[s];
    for (int k = 0; k < sw.attributes; ++k) {
      const uint8_t var = sw.record.Variable(k);
      if (sw.record.Source(k) != speech::kSourceMatch || var < speech::kPhraseVariableBit) continue;
      if ((var & 127) >= v || ((bound[var & 127] >> w.value[sw.first + sw.chosen][k]) & 1) == 0) return false;
    }
  }
  return true;
}

// Each slot's candidates shuffled, then the combinations in odometer order, last slot fastest.
bool SearchCombinations(PhraseWork& w, uint32_t limit, bool variables) {
  for (int s = 0; s < w.slots; ++s) {
    SlotWork& sw = w.slot[s];
    // The three parallel arrays are swapped together, since a clip, its values and its length
    // share one pool index.
    for (int i = sw.count - 1; i > 0; --i) {
      const int j = int(RandomBelow(uint32_t(i + 1)));
      const int a = sw.first + i;
      const int b = sw.first + j;
      uint8_t clip = w.clip[a];
      w.clip[a] = w.clip[b];
      w.clip[b] = clip;
      uint8_t values[kMaxAttributes];
      std::memcpy(values, w.value[a], sizeof(values));
      std::memcpy(w.value[a], w.value[b], sizeof(values));
      std::memcpy(w.value[b], values, sizeof(values));
      const uint32_t length = w.length[a];
      w.length[a] = w.length[b];
      w.length[b] = length;
    }
    sw.chosen = 0;
  }
  // With counts 2 and 3 the order is 0 0, 0 1, 0 2, 1 0 and so on; when the first slot wraps, all
  // have been tried. kMaxCombinations caps the work when many slots have many candidates.
  for (uint32_t tried = 0; tried < kMaxCombinations; ++tried) {
    if (CombinationFits(w, limit, variables)) return true;
    int s = w.slots - 1;
    for (; s >= 0; --s) {
      if (++w.slot[s].chosen < w.slot[s].count) break;
      w.slot[s].chosen = 0;
    }
    if (s < 0) return false;
  }
  return false;
}

enum class FillResult { kFailed, kAdded, kNoRoom };

FillResult FillPhrase(int file, const SpeechEventRecord& event, const SpeechPhraseRecord& phrase, int number,
                      const PostedEvent& post, int channel, int mode, uint32_t limit) {
  PhraseWork w;
  w.file = file;
  w.eventFile = g.files[file].file;
  w.phrase = phrase;
  w.post = &post;
  w.slots = phrase.SlotCount() < kMaxSlots ? phrase.SlotCount() : kMaxSlots;
  // CollectCandidates only adds bits to the phrase variables, so they have to start empty.
  w.phrase.ClearVariables();
  VariableBits bindable;
  for (int s = 0; s < w.slots; ++s) {
    SlotWork& sw = w.slot[s];
    sw.record = phrase.Slot(s);
    const int a = sw.record.AttributeCount();
    sw.attributes = a < 0 ? 0 : (a > kMaxAttributes ? kMaxAttributes : a);
    for (int k = 0; k < sw.attributes; ++k) {
      const uint8_t var = sw.record.Variable(k);
      if (var < speech::kPhraseVariableBit) continue;
      if (sw.record.Source(k) == speech::kSourceBind) sw.binds.Set(var & 127);
      if (sw.record.Source(k) == speech::kSourceMatch) sw.compares.Set(var & 127);
    }
    bindable.Add(sw.binds);
  }
  // A variable no slot binds would keep its comparing slot waiting for ever.
  for (int s = 0; s < w.slots; ++s)
    if (!bindable.Covers(w.slot[s].compares)) return FillResult::kFailed;

  // Slots fill in passes: a slot waits until every variable it compares is bound.
  VariableBits bound;
  int filled = 0;
  bool done[kMaxSlots] = {};
  // If slot 0 compares a variable that slot 1 binds, the first pass fills slot 1 and the second
  // slot 0, giving the order 1, 0. A pass that fills nothing means the remaining slots wait on
  // each other, and the phrase fails.
  for (int pass = 0; pass < kFillPasses && filled < w.slots; ++pass) {
    bool progress = false;
    for (int s = 0; s < w.slots; ++s) {
      if (done[s] || !bound.Covers(w.slot[s].compares)) continue;
      if (!CollectCandidates(w, s)) return FillResult::kFailed;
      done[s] = true;
      w.order[filled++] = s;
      bound.Add(w.slot[s].binds);
      progress = true;
    }
    if (!progress) break;
  }
  if (filled < w.slots) return FillResult::kFailed;

  const bool variables = phrase.VariableCount() > 0;
  // Without variables to match and outside mode 1, each slot can be drawn by itself, avoiding
  // recent draws for the same bank. Otherwise the slots depend on one another or on the length
  // limit and are searched together.
  if (!variables && mode != 1) {
    for (int i = 0; i < w.slots; ++i) {
      SlotWork& sw = w.slot[w.order[i]];
      sw.chosen = int(RecentAvoidingBelow(uint32_t(sw.count), sw.bank));
    }
  } else if (!SearchCombinations(w, limit, variables)) {
    return FillResult::kFailed;
  }

  // This test stands before any state byte is written, so a phrase that finds no room leaves the
  // event file's state bytes as they were.
  if (g.phraseCount >= kMaxPhrases || g.segmentCount + w.slots > kMaxSegments) return FillResult::kNoRoom;

  // Binding attributes of state bytes keep the chosen clip's value.
  for (int s = 0; s < w.slots; ++s) {
    const SlotWork& sw = w.slot[s];
    for (int k = 0; k < sw.attributes; ++k) {
      const uint8_t var = sw.record.Variable(k);
      if (sw.record.Source(k) == speech::kSourceBind && var < speech::kPhraseVariableBit)
        w.eventFile.SetStateByte(var, w.value[sw.first + sw.chosen][k]);
    }
  }

  g.preparedChannel = channel;
  PreparedPhrase& p = g.phrases[g.phraseCount++];
  p.file = file;
  p.data = w.eventFile.Bytes().Data();
  p.event = event;
  p.phrase = phrase;
  p.number = number;
  p.post = post;
  p.firstSegment = g.segmentCount;
  p.segments = w.slots;
  for (int s = 0; s < w.slots; ++s) {
    const SlotWork& sw = w.slot[s];
    Segment& seg = g.segments[g.segmentCount++];
    seg.bank = sw.bank;
    seg.row = sw.row;
    seg.clip = w.clip[sw.first + sw.chosen];
  }
  return FillResult::kAdded;
}

bool ModeAllows(uint8_t rule, int mode) {
  switch (rule) {
    case speech::kModeAny:
      return true;
    case speech::kModeOnly2:
      return mode == 2;
    case speech::kModeNot2:
      return mode != 2;
    default:
      return false;
  }
}

// Tries the event's phrases in their drawn order; true when one was added.
bool TryPhrases(int file, const SpeechEventRecord& event, const PostedEvent& post, int channel) {
  if (g.preparedChannel >= 0 && g.preparedChannel != channel) return false;
  if (g.phraseCount >= kMaxPhrases) return false;
  const SpeechEventFile& ef = g.files[file].file;
  int mode = g.channels[channel].mode;
  // Mode 1 matters only to held-back events; the others are built as in mode 0, without a length
  // limit.
  if (mode == 1 && !event.HasFlag(speech::kEventHeldBack)) mode = 0;
  const uint32_t limit = mode != 0 ? ef.LongestSentence() : 0;

  // Conditions by argument 1..19, then those with no argument; the first is bit 7.
  uint8_t trueSet = 0;
  uint8_t unknownSet = 0;
  const int conditions = event.ConditionCount() < 8 ? event.ConditionCount() : 8;
  for (int pass = 1; pass <= kMaxArguments + 1; ++pass) {
    const int arg = pass <= kMaxArguments ? pass : 0;
    for (int k = 0; k < conditions; ++k) {
      const speech::SpeechCondition c = event.Condition(k);
      if (c.argument != arg) continue;
      // Condition k owns bit 7 - k, so condition 2 is 0x20. A negative answer, or no callback at
      // all, makes the condition unknown, and unknown bits are left out of the test below.
      const uint8_t bit = uint8_t(0x80u >> k);
      const int r = g.condition != nullptr ? g.condition(ef.Bytes().Data(), c.id, Argument(post, arg), channel) : -1;
      if (r > 0)
        trueSet |= bit;
      else if (r < 0)
        unknownSet |= bit;
    }
  }

  // Weighted phrases drawn without replacement, then the zero-weight ones in their order.
  const int n = event.PhraseCount();
  uint32_t weight[256];
  int order[256];
  int ordered = 0;
  uint64_t total = 0;
  for (int k = 0; k < n; ++k) {
    weight[k] = event.Phrase(k).Weight();
    total += weight[k];
  }
  while (total > 0) {
    // With weights 3 and 1, draws 0 to 2 take phrase 0 and draw 3 takes phrase 1. The taken weight
    // leaves the total, so each weighted phrase is ordered once and the loop ends at 0.
    int64_t r = int64_t(RandomBelow(uint32_t(total)));
    for (int k = 0; k < n; ++k) {
      if (weight[k] == 0) continue;
      r -= weight[k];
      if (r < 0) {
        order[ordered++] = k;
        total -= weight[k];
        weight[k] = 0;
        break;
      }
    }
  }
  for (int k = 0; k < n; ++k)
    if (event.Phrase(k).Weight() == 0) order[ordered++] = k;

  const bool pattern = event.HasFlag(speech::kEventHasPattern);
  const uint16_t present =
      pattern ? SpeechEventRecord::PresentSet(event.ArgumentPattern(), post.args, kMaxArguments) : 0;
  const int rules = event.RuleCount();
  for (int i = 0; i < ordered; ++i) {
    const int number = order[i];
    const SpeechPhraseRecord phrase = event.Phrase(number);
    if (RandomBelow(100) >= phrase.Chance()) continue;
    // One matching rule is enough, and an empty mask matches whatever the argument holds. An event
    // without rules lets every phrase through.
    bool ruled = rules == 0;
    for (int k = 0; k < rules && !ruled; ++k) {
      const uint32_t mask = phrase.RuleMask(k);
      ruled = mask == 0 || (uint32_t(Argument(post, event.RuleArgument(k))) & mask) != 0;
    }
    if (!ruled) continue;
    // The arguments present must be exactly those the phrase asks for; one too many refuses it as
    // surely as one too few.
    if (pattern && event.RequiredSet(number) != present) continue;
    if (!ModeAllows(phrase.ModeRule(), mode)) continue;
    // With mask 0xC0, values 0x80 and bit 0x40 unknown, only bit 0x80 is tested: the phrase passes
    // when condition 0 is true.
    const uint8_t known = uint8_t(phrase.ConditionMask() & ~unknownSet);
    if ((trueSet & known) != (phrase.ConditionValues() & known)) continue;
    switch (FillPhrase(file, event, phrase, number, post, channel, mode, limit)) {
      case FillResult::kAdded:
        return true;
      case FillResult::kNoRoom:
        return false;
      case FillResult::kFailed:
        break;
    }
  }
  return false;
}

// Builds one queued event: the repetition limit, the phrases, then the fallback hook's retries.
bool BuildEvent(int file, const SpeechEventRecord& event, PostedEvent& post, int channel) {
  const PlayRecord& record = g.records[channel];
  // With a limit of 2, an event already played twice running is refused while it is still the
  // channel's last one. Limit 0 sets no bound.
  if (IdOf(record.key) != kNone && IdOf(record.key) == event.Id() && event.RepeatLimit() >= 1 &&
      record.count >= event.RepeatLimit())
    return false;
  if (TryPhrases(file, event, post, channel)) return true;
  if (g.fallback == nullptr) return false;
  for (int attempt = 0; attempt < kMaxFallbackAttempts; ++attempt) {
    // A negative answer gives up, 0 grants one last try, and 1 or more lets the hook be asked
    // again if that try fails, up to kMaxFallbackAttempts. Its changes to the post carry over from
    // one attempt to the next, since it is handed the queue entry's own copy.
    const int r = g.fallback(attempt, &post);
    if (r < 0) return false;
    // The hook may have changed the key: the event is looked up again.
    const int f = FindFile(post.key);
    if (f < 0) return false;
    const SpeechEventRecord e = g.files[f].file.FindEvent(IdOf(post.key));
    if (!e.Valid()) return false;
    if (TryPhrases(f, e, post, channel)) return true;
    if (r < 1) return false;
  }
  return false;
}

// Builds a head entry and its continuations in link order until one fails, then removes the
// sentence. The result of the last build.
bool BuildSentence(int index) {
  // Phrases added before a failing one stay prepared, so PlayNext and Prepare go by g.phraseCount
  // instead of this result. The entries are freed only at the end, because the walk still needs
  // their events and links.
  bool built = false;
  int i = index;
  for (int steps = 0; i != kNone && steps < kQueueEntries; ++steps) {
    QueueEntry& e = g.queue[i];
    built = BuildEvent(e.file, e.event, e.post, e.channel);
    if (!built) break;
    i = e.next;
  }
  RemoveEntry(index);
  return built;
}

bool InFollowUps(const SpeechEventRecord& last, uint16_t id) {
  const int count = last.FollowUpCount();
  for (int k = 0; k < count; ++k)
    if (last.FollowUp(k) == id) return true;
  return false;
}

// The best head entry of the channel (only follow-ups of `last` when it is valid); expired
// entries are removed on the way, and a winner the filter refuses is removed and replaced.
int ChooseEntry(int channel, const SpeechEventRecord* last) {
  // Each round returns, or removes the entry the filter refused and starts over, so the loop ends
  // at the latest when no head is left.
  for (;;) {
    const uint32_t now = Clock() + g.clockOffset;
    const Channel& ch = g.channels[channel];
    int best = -1;
    uint32_t bestAge = 0;
    for (int i = 0; i < kQueueEntries; ++i) {
      const QueueEntry& e = g.queue[i];
      if (!IsHead(e) || e.channel != channel) continue;
      if (last != nullptr && !InFollowUps(*last, e.event.Id())) continue;
      // Unsigned subtraction keeps the age right when the clock wraps: posted at 0xFFFFFFF0 and
      // read at 0x10, an entry is 0x20 ticks old.
      const uint32_t age = now - e.time;
      if (e.event.Lifetime() != 0 && age > e.event.Lifetime()) {
        RemoveEntry(i);
        continue;
      }
      // Passed over, not removed: the event can still be chosen once the channel leaves mode 1, if
      // it is still queued then.
      if (ch.mode == 1 && e.event.HasFlag(speech::kEventHeldBack) &&
          e.event.Priority() < g.files[e.file].file.PriorityThreshold())
        continue;
      if (best >= 0) {
        const QueueEntry& b = g.queue[best];
        // Higher priority wins, then the younger entry, then for equal times the higher sequence,
        // so the latest of equals is played.
        if (e.event.Priority() < b.event.Priority()) continue;
        if (e.event.Priority() == b.event.Priority()) {
          if (age > bestAge) continue;
          if (age == bestAge && e.sequence <= b.sequence) continue;
        }
      }
      best = i;
      bestAge = age;
    }
    if (best < 0) return -1;
    if (g.filter != nullptr && g.filter(&g.queue[best].post) != 1) {
      RemoveEntry(best);
      continue;
    }
    return best;
  }
}

// The channel's next sentence: choose, supersede, build. True when a phrase was added.
bool PrepareNext(int channel) {
  const PlayRecord& record = g.records[channel];
  int best = -1;
  // When the last event names follow-ups, a queued follow-up is preferred even to an entry of
  // higher priority; without one the whole channel competes. If the last event's file is no longer
  // loaded, the record counts for nothing here.
  if (IdOf(record.key) != kNone) {
    const int f = FindFile(record.key);
    const SpeechEventRecord last = f >= 0 ? g.files[f].file.FindEvent(IdOf(record.key)) : SpeechEventRecord();
    if (last.Valid() && last.HasFlag(speech::kEventHasFollowUps)) best = ChooseEntry(channel, &last);
  }
  if (best < 0) best = ChooseEntry(channel, nullptr);
  if (best < 0) return false;

  const QueueEntry& winner = g.queue[best];
  const uint32_t now = Clock() + g.clockOffset;
  const uint32_t winnerAge = now - winner.time;
  for (int i = 0; i < kQueueEntries; ++i) {
    const QueueEntry& e = g.queue[i];
    if (i == best || !IsHead(e) || e.channel != channel) continue;
    const uint32_t age = now - e.time;
    // Sentences posted before the winner are dropped unless flagged to survive, whatever their
    // priority; later ones stay. This happens before the build, so they are gone even if the
    // winner cannot be built.
    const bool older = age > winnerAge || (age == winnerAge && e.sequence < winner.sequence);
    if (older && !e.event.HasFlag(speech::kEventSurvives)) RemoveEntry(i);
  }
  return BuildSentence(best);
}

// Plays the prepared sentence: the variable reports, each clip's range to the play callback,
// the bank histories, and the channel's play record after the first phrase.
int PlayPrepared(int channel) {
  if (g.preparedChannel != channel || g.phraseCount == 0) return 0;
  // The callbacks may change the library's state: the sentence is taken out first.
  const int phrases = g.phraseCount;
  PreparedPhrase phrase[kMaxPhrases];
  Segment segment[kMaxSegments];
  for (int i = 0; i < phrases; ++i) phrase[i] = g.phrases[i];
  for (int i = 0; i < g.segmentCount; ++i) segment[i] = g.segments[i];
  ClearPrepared();

  int played = 0;
  for (int i = 0; i < phrases; ++i) {
    const PreparedPhrase& p = phrase[i];
    const FileSlot& slot = g.files[p.file];
    if (!slot.used || slot.file.Bytes().Data() != p.data) continue;  // unloaded by a callback
    const uint8_t* fileData = p.data;
    const int slots = p.segments;
    if (g.variable != nullptr) {
      // Conditions of kind 0 or 3 report the arguments the phrase uses.
      const int conditions = p.event.ConditionCount() < 8 ? p.event.ConditionCount() : 8;
      for (int k = 0; k < conditions; ++k) {
        const speech::SpeechCondition c = p.event.Condition(k);
        if ((c.kind != 0 && c.kind != 3) || c.argument == 0) continue;
        bool used = false;
        for (int s = 0; s < slots && !used; ++s) {
          const SpeechSlotRecord r = p.phrase.Slot(s);
          used = r.Argument() == c.argument;
          const int a = r.AttributeCount() < kMaxAttributes ? r.AttributeCount() : kMaxAttributes;
          for (int q = 0; q < a && !used; ++q) used = r.Source(q) == c.argument;
        }
        if (used) g.variable(fileData, c.id, Argument(p.post, c.argument), channel);
      }
      // Attributes with a condition number report the chosen clip's value as a bit.
      for (int s = 0; s < slots; ++s) {
        const SpeechSlotRecord r = p.phrase.Slot(s);
        const Segment& seg = segment[p.firstSegment + s];
        const SpeechBankHeader bank = GetBank(seg.bank);
        const int a = r.AttributeCount() < kMaxAttributes ? r.AttributeCount() : kMaxAttributes;
        for (int q = 0; q < a; ++q) {
          const uint8_t cn = r.ConditionNumber(q);
          if (cn == speech::kNoCondition || cn >= conditions) continue;
          const uint8_t v = ClipValue(bank, seg.clip, q);
          // A value is reported as a set of one: value 5 becomes 32.
          g.variable(fileData, p.event.Condition(cn).id, int32_t(uint32_t{1} << (v & 31)), channel);
        }
      }
    }
    for (int s = 0; s < slots; ++s) {
      const Segment& seg = segment[p.firstSegment + s];
      SpeechBankHeader bank = GetBank(seg.bank);
      if (bank.Bytes().Data() == nullptr) continue;  // removed since the sentence was built
      // Plays use up a partition: CollectCandidates passes over a disabled clip until SetVariant
      // enables the partition again.
      if (bank.IsPartitioned()) bank.SetEnabled(seg.clip, false);
      const speech::SpeechClipRange range = bank.ClipRange(seg.clip, seg.row == kNoRow ? 0 : seg.row);
      PlaySegment out;
      out.bank = seg.bank;
      out.offset = uint32_t(range.offset);
      out.length = uint32_t(range.length);
      out.key = p.post.key;
      out.channel = uint32_t(channel);
      out.variant = bank.Variant();
      out.byteB = slot.file.ByteB();
      if (g.play != nullptr) g.play(out);
      ++played;
      const int h = bank.HistoryLength();
      if (h > 0) {
        // The position points at the entry written next, which is why CollectCandidates finds the
        // latest play one place before it. In a ring of 3, a write at 2 moves the position to 0.
        const int position = bank.HistoryPosition() % h;
        bank.SetHistoryEntry(position, seg.clip);
        bank.SetHistoryPosition(uint8_t((position + 1) % h));
      }
    }
    // Only the first phrase's event is recorded, so continuations neither count towards a repeat
    // limit nor decide the follow-ups.
    if (i == 0) {
      PlayRecord& record = g.records[channel];
      if (IdOf(record.key) != p.event.Id()) {
        record.key = p.post.key;
        record.count = 1;
      } else {
        ++record.count;
      }
    }
  }
  return played;
}

// Keeps the busy flag for the length of one play or build operation.
class BusyScope {
 public:
  // While the flag is set, Post, PlayNext, Prepare and PlayChannelNow return 0, so a callback
  // cannot re-enter the queue in the middle of a build. The destructor clears it on every way out.
  BusyScope() { g.busy = true; }
  ~BusyScope() { g.busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

int Init(PlayCallback play, int variant, uint32_t bytesPerSecond) {
  // Host callbacks and hooks are wiped, so the host sets them after Init, not before. The bank
  // table is left alone and may be given earlier.
  g.host = HostCallbacks();
  g.condition = nullptr;
  g.variable = nullptr;
  g.filter = nullptr;
  g.fallback = nullptr;
  g.play = play;
  g.variant = variant;
  g.bytesPerSecond = bytesPerSecond;
  g.postEntry = &Post;
  SeedRandom(uint32_t(variant));
  ClearPrepared();
  g.clockOffset = 0;
  for (Channel& c : g.channels) c = Channel();
  for (FileSlot& f : g.files) f = FileSlot();
  for (PlayRecord& r : g.records) r = PlayRecord();
  for (RandomPair& p : g.history) p = RandomPair();
  g.historyPosition = 0;
  for (QueueEntry& e : g.queue) e = QueueEntry();
  g.posted = false;
  g.lastPostTime = 0;
  g.lastSequence = 0;
  g.posting = false;
  g.busy = false;
  g.word = kInitialisedWord;
  return 1;
}

void Shutdown() {
  if (!Initialised()) return;
  g.word = 0;
  g.play = nullptr;
  g.condition = nullptr;
  g.variable = nullptr;
  g.postEntry = nullptr;
  g.banks = nullptr;
  g.bankCount = 0;
  for (FileSlot& f : g.files) f = FileSlot();
  // The queue and the prepared sentence point into the files just forgotten.
  for (QueueEntry& e : g.queue) e = QueueEntry();
  for (Channel& c : g.channels) c = Channel();
  ClearPrepared();
}

bool IsInitialised() { return Initialised(); }

PostEntry GetPostEntry() { return Initialised() ? g.postEntry : nullptr; }

uint32_t BytesPerSecond(uint32_t rate, uint32_t bits, int kind) {
  // 16-bit sound at 22050 Hz is 44100 bytes a second; kind 1 counts a tenth, 4410, and kind 2 two
  // sevenths, 12600. The 64-bit product cannot overflow before the division.
  uint64_t bytes = uint64_t{rate} * bits / 8;
  if (kind == 1) bytes /= 10;
  if (kind == 2) bytes = bytes * 2 / 7;
  return uint32_t(bytes);
}

// ---- banks ----------------------------------------------------------------------------------

void SetBankTable(int count, SpeechBankHeader* table) {
  // The host's array is used in place, so it has to outlive its use here. Every entry is emptied
  // first, since an entry without bytes marks a free place for RegisterBank.
  g.banks = count > 0 ? table : nullptr;
  g.bankCount = g.banks != nullptr ? count : 0;
  for (int i = 0; i < g.bankCount; ++i) g.banks[i] = SpeechBankHeader();
}

void ResetBankTable() {
  g.banks = nullptr;
  g.bankCount = 0;
}

int RegisterBank(uint8_t* header, size_t size, const char* name) {
  if (g.banks == nullptr || header == nullptr) return -1;
  if (!speech::CheckSpeechBankHeader(header, size, name)) return -1;
  SpeechBankHeader bank(header, size);
  if (bank.HistoryLength() > 0 && !bank.IsHistoryFresh()) {
    TRACE(1, "Speech bank %s refused: its history ring is in use", name != nullptr ? name : "");
    return -1;
  }
  for (int n = 0; n < g.bankCount; ++n) {
    if (g.banks[n].Bytes().Data() != nullptr) continue;
    g.banks[n] = bank;
    EnablePartition(g.banks[n]);
    return n;
  }
  return -1;
}

void RemoveBank(int n) {
  if (g.banks != nullptr && n >= 0 && n < g.bankCount) g.banks[n] = SpeechBankHeader();
}

SpeechBankHeader GetBank(int n) {
  if (!Initialised() || g.banks == nullptr || n < 0 || n >= g.bankCount) return SpeechBankHeader();
  return g.banks[n];
}

uint16_t FindBank(uint16_t id) {
  for (int n = 0; n < g.bankCount; ++n)
    if (g.banks[n].Bytes().Data() != nullptr && g.banks[n].BankId() == id) return uint16_t(n);
  return kNone;
}

uint16_t FindBankVariant(uint16_t id, uint16_t variant) {
  for (int n = 0; n < g.bankCount; ++n) {
    const SpeechBankHeader& b = g.banks[n];
    if (b.Bytes().Data() != nullptr && b.BankId() == id && b.Variant() == variant) return uint16_t(n);
  }
  return kNone;
}

void SetVariant(int variant) {
  // Enabling a partition afresh also brings back clips that plays had switched off.
  g.variant = variant;
  for (int n = 0; n < g.bankCount; ++n)
    if (g.banks[n].Bytes().Data() != nullptr) EnablePartition(g.banks[n]);
}

// ---- event files ----------------------------------------------------------------------------

int LoadEventFile(uint8_t* data, size_t size, int channel, const char* name) {
  if (!Initialised() || !ValidChannel(channel) || data == nullptr) return 0;
  if (!speech::CheckSpeechEventFile(data, size, name)) return 0;
  const SpeechEventFile file(data, size);
  // FindFile tells files apart by these two bytes alone, so a second file with the same pair could
  // never be reached.
  for (const FileSlot& f : g.files)
    if (f.used && f.file.ByteA() == file.ByteA() && f.file.ByteB() == file.ByteB()) {
      TRACE(1, "Speech event file %s refused: a loaded file has the bytes %u, %u", name != nullptr ? name : "",
            file.ByteA(), file.ByteB());
      return 0;
    }
  int taken = 0;
  for (FileSlot& f : g.files) {
    if (f.used) continue;
    f.used = true;
    f.channel = channel;
    f.file = file;
    taken = 1;
    break;
  }
  // State bytes of the channel's earlier files are reset along with the new file's, so matches
  // start over on the whole channel.
  for (FileSlot& f : g.files)
    if (f.used && f.channel == channel) f.file.ResetStateBytes();
  return taken;
}

int UnloadEventFile(const uint8_t* data, int channel) {
  if (data == nullptr) return 0;
  for (int i = 0; i < kMaxFiles; ++i) {
    FileSlot& f = g.files[i];
    if (!f.used || f.channel != channel || f.file.Bytes().Data() != data) continue;
    // Queued sentences and prepared phrases that use the file go with it.
    for (int q = 0; q < kQueueEntries; ++q) {
      // A sentence goes as a whole if any of its entries uses the file, because a slot index left
      // behind would later name whatever file takes the place.
      if (!IsHead(g.queue[q])) continue;
      bool uses = false;
      int e = q;
      for (int steps = 0; e != kNone && steps < kQueueEntries && !uses; ++steps) {
        uses = g.queue[e].file == i;
        e = g.queue[e].next;
      }
      if (uses) RemoveEntry(q);
    }
    for (int p = 0; p < g.phraseCount; ++p)
      if (g.phrases[p].file == i) {
        ClearPrepared();
        break;
      }
    f = FileSlot();
    return 1;
  }
  return 0;
}

// ---- callbacks and settings -----------------------------------------------------------------

HostCallbacks* GetHostCallbacks() { return &g.host; }

void SetConditionCallbacks(ConditionCallback condition, VariableCallback variable) {
  if (!Initialised()) return;
  g.condition = condition;
  g.variable = variable;
}

void SetFilterCallback(FilterCallback filter) {
  if (Initialised()) g.filter = filter;
}

void SetFallbackCallback(FallbackCallback fallback) {
  if (Initialised()) g.fallback = fallback;
}

void SetChannelMode(int mode, int channel) {
  // Mode 1 makes ChooseEntry pass over held-back events below the file's priority threshold; mode
  // 2 admits phrases ruled kModeOnly2 and shuts out kModeNot2. Setting a mode removes nothing
  // already queued.
  if (ValidChannel(channel)) g.channels[channel].mode = uint8_t(mode);
}

// Posts are stamped with the plain clock and ChooseEntry adds the offset to `now`, so with 100
// each entry looks 100 ticks older when a sentence is chosen.
void SetClockOffset(uint32_t ticks) { g.clockOffset = ticks; }

// ---- the queue ------------------------------------------------------------------------------

int PostArgs(uint32_t key, int count, const int32_t* args) {
  if (!Initialised() || g.posting || g.busy) return 0;
  if (count < 0 || count > kMaxArguments || (count > 0 && args == nullptr)) return 0;
  g.posting = true;
  struct Release {
    ~Release() { g.posting = false; }
  } release;

  const int file = FindFile(key);
  if (file < 0) return 0;
  const SpeechEventRecord event = g.files[file].file.FindEvent(IdOf(key));
  if (!event.Valid()) return 0;
  const int channel = g.files[file].channel;
  Channel& ch = g.channels[channel];
  const bool continuation = event.HasFlag(speech::kEventContinuation);
  uint32_t priority = 0;
  int protectedHead = -1;
  if (continuation) {
    // A continuation joins the channel's latest sentence. Once that has been played or removed
    // there is nothing to join, and the post is refused. It takes over the head's priority for the
    // hunt below, and the head is kept from being evicted to make room for its own continuation.
    if (ch.head == kNone || ch.last == kNone) return 0;
    priority = g.queue[ch.head].event.Priority();
    protectedHead = ch.head;
  } else {
    if (RandomBelow(100) > event.Chance()) return 0;
    priority = event.Priority();
  }

  const uint32_t now = Clock();
  int slot = -1;
  for (int i = 0; i < kQueueEntries && slot < 0; ++i)
    if (!g.queue[i].inUse) slot = i;
  if (slot < 0) {
    // An expired sentence of any channel makes room.
    for (int i = 0; i < kQueueEntries && slot < 0; ++i) {
      const QueueEntry& e = g.queue[i];
      if (!IsHead(e) || i == protectedHead) continue;
      if (e.event.Lifetime() != 0 && now - e.time > e.event.Lifetime()) {
        RemoveEntry(i);
        slot = i;
      }
    }
  }
  if (slot < 0) {
    // Else the channel's first sentence of lower or equal priority. Its continuations go with
    // it: left behind they would hold their entries for good.
    for (int i = 0; i < kQueueEntries && slot < 0; ++i) {
      const QueueEntry& e = g.queue[i];
      if (!IsHead(e) || e.channel != channel || i == protectedHead) continue;
      if (e.event.Priority() <= priority) {
        RemoveEntry(i);
        slot = i;
      }
    }
  }
  if (slot < 0) {
    // A sentence missing its continuation would be cut short, so the part already queued is
    // dropped as well.
    if (continuation && ch.head != kNone) RemoveEntry(ch.head);
    return 0;
  }
  // Removing entries above may have closed the open sentence a continuation joins.
  if (continuation && (ch.head == kNone || ch.last == kNone)) return 0;

  QueueEntry& e = g.queue[slot];
  e.time = now;
  // Three posts in the same tick get 0, 1 and 2; a new tick starts at 0 again. ChooseEntry and
  // PrepareNext need this to order entries of equal age.
  e.sequence = (g.posted && now == g.lastPostTime) ? uint16_t(g.lastSequence + 1) : 0;
  g.posted = true;
  g.lastPostTime = now;
  g.lastSequence = e.sequence;
  e.inUse = 1;
  e.channel = uint8_t(channel);
  e.continuation = continuation ? 1 : 0;
  e.next = kNone;
  e.file = file;
  e.event = event;
  e.post = PostedEvent();
  e.post.key = key;
  for (int i = 0; i < count; ++i) e.post.args[i] = args[i];
  if (continuation) {
    g.queue[ch.last].next = uint16_t(slot);
  } else {
    ++ch.count;
    ch.head = uint16_t(slot);
  }
  ch.last = uint16_t(slot);
  return 1;
}

int Post(uint32_t key, int count, ...) {
  if (count < 0 || count > kMaxArguments) return 0;
  int32_t args[kMaxArguments] = {};
  va_list list;
  va_start(list, count);
  for (int i = 0; i < count; ++i) args[i] = int32_t(va_arg(list, int));
  va_end(list);
  return PostArgs(key, count, args);
}

int PlayNext(int channel) {
  if (!Initialised() || g.busy || !ValidChannel(channel)) return 0;
  BusyScope busy;
  // A sentence that Prepare has made ready is played as it is, without a new choice. If it belongs
  // to another channel, PlayPrepared returns 0 and leaves it for that one.
  if (g.preparedChannel < 0 || g.phraseCount == 0) {
    ClearPrepared();
    PrepareNext(channel);
  }
  return PlayPrepared(channel);
}

int Prepare(int channel) {
  if (!Initialised() || g.busy || !ValidChannel(channel)) return 0;
  BusyScope busy;
  // Calling again before the sentence is played returns the same phrase count and builds nothing.
  // Another channel's prepared sentence blocks this one, with result 0.
  if (g.preparedChannel == channel && g.phraseCount > 0) return g.phraseCount;
  if (g.preparedChannel >= 0 && g.phraseCount > 0) return 0;
  ClearPrepared();
  PrepareNext(channel);
  return g.preparedChannel == channel ? g.phraseCount : 0;
}

int PlayChannelNow(int channel) {
  if (!Initialised() || g.busy || !ValidChannel(channel)) return 0;
  BusyScope busy;
  const Channel& ch = g.channels[channel];
  if (ch.head == kNone) return 0;
  if (g.preparedChannel >= 0 && g.preparedChannel != channel && g.phraseCount > 0) return 0;
  // Takes the latest sentence directly, without regard to priority, lifetime, filter or older
  // entries. If the channel already has phrases prepared, the new ones are added behind them and
  // all are played.
  BuildSentence(ch.head);
  return PlayPrepared(channel);
}

void ClearQueue() {
  for (QueueEntry& e : g.queue) {
    e.inUse = 0;
    e.next = kNone;
  }
  for (Channel& c : g.channels) {
    c.count = 0;
    c.head = kNone;
    c.last = kNone;
  }
  // With the play records gone, repeat limits and follow-ups start afresh. Channel modes and a
  // prepared sentence are not touched.
  for (PlayRecord& r : g.records) r = PlayRecord();
}

int QueuedCount(int channel) { return ValidChannel(channel) ? g.channels[channel].count : 0; }

// ---- random numbers -------------------------------------------------------------------------

void SeedRandom(uint32_t seed) {
  // The product repeats a 16-bit seed in both halves, 3 becoming 0x00030003; seed 0 gives the
  // starting words again.
  const uint32_t w = seed * 0x10001u;
  for (int i = 0; i < 6; ++i) g.random[i] = w + kSeedWords[i];
}

// Each word adds its lower neighbour plus the carry, and then all six are counted up by one as a
// single 192-bit number, s[5] lowest. The result depends on every call since seeding, so an added
// or dropped call shifts all later draws.
uint32_t RandomStep() {
  uint32_t* s = g.random;
  s[4] += s[5];
  uint32_t carry = s[4] < s[5] ? 1 : 0;
  for (int i = 3; i >= 0; --i) {
    const uint32_t partial = s[i] + s[i + 1];
    const uint32_t outFirst = partial < s[i] ? 1 : 0;
    s[i] = partial + carry;
    // The sum can overflow when the neighbour is added or when the carry is; a wrapped result is
    // smaller than what went in, which both tests use.
    carry = outFirst | (s[i] < partial ? 1 : 0);
  }
  if (++s[5] == 0)
    for (int i = 4; i >= 0; --i)
      if (++s[i] != 0) break;
  return s[0];
}

// Scales the top 16 bits of the step: 0x8000 with n = 100 gives 32768 * 100 / 65536 = 50. The
// result stays below n, is 0 for n = 0, and takes at most 65536 different values.
uint32_t RandomBelow(uint32_t n) { return uint32_t(((uint64_t{RandomStep()} >> 16) * n) >> 16); }

uint32_t RecentAvoidingBelow(uint32_t n, int key) {
  if (key == kNoKey) return RandomBelow(n);
  const uint32_t half = n / 2;
  // At most half the range is avoided, so with n = 6 the last 3 draws count and other values
  // remain. With n = 1 nothing is looked up and 0 comes back at once.
  const int lookBack = int(half < 10 ? half : 10);
  uint32_t kept = 0;
  int keptDepth = -1;
  for (int draw = 0; draw < kRandomHistory; ++draw) {
    const uint32_t v = RandomBelow(n);
    // How far back v lies among the last `lookBack` draws with this key; -1 when not there.
    int depth = -1;
    int seen = 0;
    for (int j = 1; j <= kRandomHistory && seen < lookBack; ++j) {
      const RandomPair& p = g.history[(g.historyPosition - j + kRandomHistory) % kRandomHistory];
      if (p.key != key) continue;
      if (p.value == v) {
        depth = seen;
        break;
      }
      ++seen;
    }
    if (depth < 0) {
      kept = v;
      break;
    }
    // Every draw so far was recent: the one used longest ago is kept in case no fresh value turns
    // up in kRandomHistory tries.
    if (depth > keptDepth) {
      kept = v;
      keptDepth = depth;
    }
  }
  g.history[g.historyPosition] = RandomPair{kept, key};
  g.historyPosition = (g.historyPosition + 1) % kRandomHistory;
  return kept;
}

}  // namespace SpeechEvents
