// The speech-event library over compiled speech descriptions: posting and choosing, the clips
// a slot takes, phrase selection, the generator, the re-entry guards, and that nothing is
// allocated while the library runs.
#include "audio/speech_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tools/lib/speech_compiler.h"

using namespace speech;
namespace se = SpeechEvents;

// Every allocation of the test program is counted, so a test can see that a stretch of code
// allocated nothing.
namespace {
// Raised by each replaced form of operator new and lowered by nothing, so a test takes the
// difference of two readings. It is atomic because operator new can be called from any thread of
// the process.
std::atomic<long> g_allocations{0};
}  // namespace

// Kept out of line: inlined, the compiler would pair the malloc and free it sees and warn.
__attribute__((noinline)) void* operator new(size_t size) {
  // Counted before malloc is tried, so a failed request counts too. A size of 0 asks for 1 byte,
  // because malloc(0) may return null and that would be taken here for being out of memory.
  ++g_allocations;
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// Passes on to the scalar form, which does the counting, so an array allocation counts once and
// not twice.
__attribute__((noinline)) void* operator new[](size_t size) { return operator new(size); }
// The non-throwing forms must allocate from the same heap as the replaced deletes free to
// (left alone, an instrumented runtime answers them from its own and reports a mismatch).
__attribute__((noinline)) void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // The same count and the same minimum of one byte as the throwing form, but a failure comes back
  // as null. The function is noexcept, so a throw from here would end the program.
  ++g_allocations;
  return std::malloc(size > 0 ? size : 1);
}
__attribute__((noinline)) void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// All the deletes go straight to free and count nothing: the counter shows allocations, not the
// balance of live blocks. Each must pair with the malloc used above.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Key of an event in a file whose bytes A and B are both 0, which fits the descriptions below that
// have no a= or b=. A test with other values calls MakeEventKey itself.
constexpr uint32_t Key(uint16_t id) { return se::MakeEventKey(0, 0, id); }

// The callbacks are plain function pointers with no context argument, so what they read and record
// has to sit in globals. SetUp puts these back before each fixture test.
uint32_t g_clock = 0;
std::vector<se::PlaySegment> g_played;
bool g_outside = false;  // a range outside its bank's audio was played
// Storage handed to SetBankTable together with the count 16; the two must stay equal.
SpeechBankHeader g_table[16];
int (*g_during_play)() = nullptr;  // run from inside the play callback
// -1 means the hook has not run. A refused call returns 0, so the two can be told apart.
int g_during_play_result = -1;

uint32_t TestClock() { return g_clock; }

// Notes a range that is out of bounds instead of asserting here, inside the library's own call;
// TearDown turns the flag into a failure. The bank is looked up while the segment plays, when its
// number is sure to be in use.
void RecordPlay(const se::PlaySegment& s) {
  const SpeechBankHeader bank = se::GetBank(int(s.bank));
  // Widened to 64 bits before adding, so an offset near the 32-bit limit cannot wrap to a small
  // sum and pass the check.
  if (uint64_t{s.offset} + s.length > bank.AudioBytes()) g_outside = true;
  g_played.push_back(s);
  if (g_during_play != nullptr) g_during_play_result = g_during_play();
}

class SpeechEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clock = 0;
    g_played.clear();
    g_outside = false;
    g_during_play = nullptr;
    g_during_play_result = -1;
  }
  // Runs even after a failed ASSERT, and before the fixture's members are destroyed. That order
  // matters: registered banks refer to bytes inside compiled_, which must still exist when the
  // library shuts down.
  void TearDown() override {
    EXPECT_FALSE(g_outside) << "a played range left its bank's audio";
    se::Shutdown();
  }

  // Compiles the description, starts the library and loads every file on channel 0.
  void Load(const std::string& text, int variant = 0, uint32_t bytesPerSecond = 44100) {
    // A second call in one test needs Shutdown first, because compiling writes over compiled_
    // while the registered banks still point into it.
    std::string error;
    // Gives no audio for any clip, so clip sizes come from the blocks= values in the text. That is
    // why the tests can work out exact byte offsets without any sound files.
    const SpeechAudioSource silence = [](const std::string&, int, std::vector<uint8_t>*) { return false; };
    ASSERT_TRUE(CompileSpeechData(text, silence, &compiled_, &error)) << error;
    se::Init(&RecordPlay, variant, bytesPerSecond);
    // The test clock moves only when a test changes g_clock, so ages and lifetimes are exact and
    // posts without a change between them share one tick.
    se::GetHostCallbacks()->clock = &TestClock;
    se::SetBankTable(16, g_table);
    for (CompiledBank& b : compiled_.banks)
      ASSERT_GE(se::RegisterBank(b.header.data(), b.header.size(), b.name.c_str()), 0) << b.name;
    if (!compiled_.eventFile.empty()) {
      ASSERT_EQ(se::LoadEventFile(compiled_.eventFile.data(), compiled_.eventFile.size(), 0, "events"), 1);
    }
  }

  // The played clips as "bank.clip", with "@row" for a bank with rows.
  std::vector<std::string> Played() const {
    std::vector<std::string> names;
    for (const se::PlaySegment& s : g_played) names.push_back(ClipName(s));
    return names;
  }
  // Works back from a byte range to the clip that owns it, so a test can compare readable names. A
  // bank or range that cannot be matched gives a name with "?" in it, which makes the comparison
  // fail visibly instead of crashing.
  std::string ClipName(const se::PlaySegment& s) const {
    const SpeechBankHeader bank = se::GetBank(int(s.bank));
    const CompiledBank* compiled = nullptr;
    // Matches by address, not by content or id: the registered bank still views the bytes of the
    // compiled one. A bank registered from a copy of those bytes would not be found.
    for (const CompiledBank& b : compiled_.banks)
      if (b.header.data() == bank.Bytes().Data()) compiled = &b;
    if (compiled == nullptr) return "?";
    // Size in bytes of one row's copy of the audio. With 4 end blocks of 512 bytes a copy is 2048
    // bytes, so an offset of 170496 gives row 83, with 512 bytes left over for the clip's place in
    // the row.
    const uint64_t copy = uint64_t{bank.EndBlocks()} * bank.BlockBytes();
    const int row = bank.RowCount() > 0 && copy > 0 ? int(s.offset / copy) : 0;
    for (int c = 0; c < bank.ClipCount(); ++c) {
      // An alias has the range of another clip. Skipping it gives each range one name, that of the
      // clip holding the audio.
      if (bank.IsAlias(c)) continue;
      const SpeechClipRange r = bank.ClipRange(c, row);
      if (r.offset == s.offset && r.length == s.length)
        return compiled->name + "." + std::to_string(c) + (bank.RowCount() > 0 ? "@" + std::to_string(row) : "");
    }
    return compiled->name + ".?";
  }
  // Plays the next sentence of channel 0; the clips it played.
  std::vector<std::string> PlayOnce() {
    // Cleared first, so the result holds this sentence alone. An empty result means that nothing
    // was played, for whatever reason.
    g_played.clear();
    se::PlayNext(0);
    return Played();
  }
  // An unknown name gives a shared empty bank, because a reference must refer to something; its
  // header has no bytes.
  CompiledBank& Bank(const std::string& name) {
    for (CompiledBank& b : compiled_.banks)
      if (b.name == name) return b;
    static CompiledBank none;
    return none;
  }

  // Owns the header and event bytes that the library works on in place, so it must stay unchanged
  // and alive until Shutdown.
  CompiledSpeech compiled_;
};

// Each event says its first argument as a row of the numbers bank, so the played row tells
// which post was played.
const char kQueueEvents[] =
    "event 1 priority=5 flags=survives\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 2 priority=10\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 3 priority=1\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 4 priority=5\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 5 priority=5 repeat=2\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 6 priority=50 lifetime=10\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 7 flags=continuation\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 8 priority=5\n"
    "  followup 9\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 9 priority=1\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "event 10 chance=50\n"
    "  phrase\n"
    "    slot bank=20 arg=1 choice=row\n"
    "bank numbers id=20 rows=200\n"
    "  clip blocks=2\n";

// The numbers bank of kQueueEvents has a single clip, so its name is always clip 0 and the row
// alone carries the posted argument.
std::string Row(int n) { return "numbers.0@" + std::to_string(n); }

TEST_F(SpeechEventsTest, PostsAreQueuedChosenAndSuperseded) {
  Load(kQueueEvents);
  // Keys that match no file or no event queue nothing.
  EXPECT_EQ(se::Post(se::MakeEventKey(0, 1, 1), 1, 5), 0);
  EXPECT_EQ(se::Post(Key(99), 1, 5), 0);
  // Both refused posts must leave the queue empty, not merely return 0.
  EXPECT_EQ(se::QueuedCount(0), 0);
  EXPECT_TRUE(PlayOnce().empty());

  // A full queue: a higher priority replaces the first entry of lower or equal priority, a
  // lower one is dropped. Event 1 survives superseding, so every post plays in turn, the
  // newest first.
  for (int i = 0; i < se::kQueueEntries; ++i) ASSERT_EQ(se::Post(Key(1), 1, i), 1);
  // Event 2 has priority 10 and the queued ones 5, so the first of them, row 0, gives way. Event 3
  // with priority 1 finds nothing at or below its own priority and is dropped; the count stays the
  // same in both cases.
  EXPECT_EQ(se::Post(Key(2), 1, 100), 1);
  EXPECT_EQ(se::Post(Key(3), 1, 101), 0);
  EXPECT_EQ(se::QueuedCount(0), se::kQueueEntries);
  std::vector<std::string> order;
  // Twenty tries must be enough to drain the queue. Those beyond its end add nothing to the order,
  // and the count of 0 checked below shows that no entry was left behind.
  for (int i = 0; i < 20; ++i)
    for (const std::string& n : PlayOnce()) order.push_back(n);
  std::vector<std::string> expected = {Row(100)};
  // Stops at 1, not 0, because row 0 was the entry replaced by event 2. All posts were made at
  // tick 0, so the order among equals comes from the sequence within the tick.
  for (int i = se::kQueueEntries - 1; i >= 1; --i) expected.push_back(Row(i));
  EXPECT_EQ(order, expected);
  EXPECT_EQ(se::QueuedCount(0), 0);
}

TEST_F(SpeechEventsTest, EqualPrioritiesPlayTheNewerAndDropTheOlderUnlessItSurvives) {
  struct Case {
    uint16_t older;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {4, {Row(2)}},          // the older is superseded
      {1, {Row(2), Row(1)}},  // flag 0x04: it survives and plays after
  };
  for (const Case& c : cases) {
    Load(kQueueEvents);
    ASSERT_EQ(se::Post(Key(c.older), 1, 1), 1);
    // Puts the two posts one tick apart, so that the clock decides which is newer. The last part
    // of the test leaves the clock alone to cover the other rule.
    ++g_clock;
    ASSERT_EQ(se::Post(Key(4), 1, 2), 1);
    std::vector<std::string> order;
    // Three plays for two posts: the extra one would show an entry that should have gone.
    for (int i = 0; i < 3; ++i)
      for (const std::string& n : PlayOnce()) order.push_back(n);
    EXPECT_EQ(order, c.expected) << "older event " << c.older;
    se::Shutdown();
  }
  // At the same tick the same-tick sequence tells the newer.
  Load(kQueueEvents);
  ASSERT_EQ(se::Post(Key(1), 1, 1), 1);
  ASSERT_EQ(se::Post(Key(4), 1, 2), 1);
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(2)});
}

TEST_F(SpeechEventsTest, TheRepetitionLimitRefusesTheThirdPlayInARow) {
  Load(kQueueEvents);
  const struct {
    uint16_t event;
    // Event 5 has repeat=2. It plays twice, then is refused twice, so a refusal does not restart
    // the count. One play of event 4 does, and event 5 gets two more plays before the last
    // refusal.
    int played;
  } steps[] = {{5, 1}, {5, 1}, {5, 0}, {5, 0}, {4, 1}, {5, 1}, {5, 1}, {5, 0}};
  int step = 0;
  for (const auto& s : steps) {
    // The post is accepted even when the play will be refused: the limit is applied when the
    // sentence is built, not when it is queued.
    ASSERT_EQ(se::Post(Key(s.event), 1, step), 1);
    EXPECT_EQ(int(PlayOnce().size()), s.played) << "step " << step;
    EXPECT_EQ(se::QueuedCount(0), 0) << "a refused build still removes its entry";
    ++step;
  }
}

TEST_F(SpeechEventsTest, LifetimesExpireAtChoosingAndMakeRoomInAFullQueue) {
  Load(kQueueEvents);
  ASSERT_EQ(se::Post(Key(6), 1, 1), 1);
  // Event 6 has lifetime=10 and was posted at tick 0, so its age is exactly 10 here.
  g_clock = 10;
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(1)}) << "an age equal to the lifetime is not expired";
  ASSERT_EQ(se::Post(Key(6), 1, 2), 1);
  // Posted at tick 10, so the age is now 11, one more than the lifetime. The entry is removed as
  // well as passed over.
  g_clock = 21;
  EXPECT_TRUE(PlayOnce().empty());
  EXPECT_EQ(se::QueuedCount(0), 0);
  // The clock offset counts when choosing.
  ASSERT_EQ(se::Post(Key(6), 1, 3), 1);
  // The clock still stands at the tick of the post; the offset alone makes the age 11.
  se::SetClockOffset(11);
  EXPECT_TRUE(PlayOnce().empty());
  se::SetClockOffset(0);

  // A full queue of expired priority-50 events still takes a priority-1 post.
  for (int i = 0; i < se::kQueueEntries; ++i) ASSERT_EQ(se::Post(Key(6), 1, i), 1);
  EXPECT_EQ(se::Post(Key(3), 1, 50), 0);
  // The same post was refused one line up, when the entries had age 0 and priority 50. At age 11
  // they have expired and no longer hold their places, whatever their priority.
  g_clock += 11;
  EXPECT_EQ(se::Post(Key(3), 1, 50), 1);
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(50)});
}

TEST_F(SpeechEventsTest, ContinuationsJoinTheOpenSentence) {
  Load(kQueueEvents);
  EXPECT_EQ(se::Post(Key(7), 1, 1), 0) << "no open sentence";
  ASSERT_EQ(se::Post(Key(4), 1, 10), 1);
  ASSERT_EQ(se::Post(Key(7), 1, 11), 1);
  ASSERT_EQ(se::Post(Key(7), 1, 12), 1);
  // Three posts but a count of 1: joined continuations are not counted as sentences of their own.
  // They do need room in the queue, as the full-queue case below shows.
  EXPECT_EQ(se::QueuedCount(0), 1);
  EXPECT_EQ(PlayOnce(), (std::vector<std::string>{Row(10), Row(11), Row(12)}));
  EXPECT_EQ(se::Post(Key(7), 1, 13), 0) << "the sentence closed when it played";

  // A full queue with nothing to evict drops the continuation and its open sentence.
  for (int i = 0; i < se::kQueueEntries - 1; ++i) ASSERT_EQ(se::Post(Key(2), 1, i), 1);
  // Takes the last free place. The continuation after it finds only priority 10 entries and its
  // own sentence, so the whole sentence goes and the count falls back by one; a sentence missing
  // its end is not kept.
  ASSERT_EQ(se::Post(Key(4), 1, 20), 1);
  EXPECT_EQ(se::Post(Key(7), 1, 21), 0);
  EXPECT_EQ(se::QueuedCount(0), se::kQueueEntries - 1);

  // PlayChannelNow builds the open sentence at once.
  se::ClearQueue();
  ASSERT_EQ(se::Post(Key(2), 1, 30), 1);
  ASSERT_EQ(se::Post(Key(4), 1, 31), 1);
  ASSERT_EQ(se::Post(Key(7), 1, 32), 1);
  // PlayChannelNow is called directly, so the list has to be cleared by hand, as PlayOnce would
  // do.
  g_played.clear();
  // The open sentence of priority 5 plays ahead of the waiting one of priority 10, which stays
  // queued and comes out with the next ordinary play.
  EXPECT_EQ(se::PlayChannelNow(0), 2);
  EXPECT_EQ(Played(), (std::vector<std::string>{Row(31), Row(32)}));
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(30)});
}

TEST_F(SpeechEventsTest, AFollowUpIsPreferredAndChanceDrawsDropPosts) {
  Load(kQueueEvents);
  ASSERT_EQ(se::Post(Key(8), 1, 1), 1);
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(1)});
  // Event 9 has priority 1 and event 2 has 10. By priority alone row 2 would come first; event 8,
  // just played, names 9 as its follow-up and turns the order round. Event 2 is not lost by this
  // and plays next.
  ASSERT_EQ(se::Post(Key(9), 1, 3), 1);
  ASSERT_EQ(se::Post(Key(2), 1, 2), 1);
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(3)}) << "the follow-up before a higher priority";
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{Row(2)});

  int accepted = 0;
  for (int i = 0; i < 1000; ++i) {
    accepted += se::Post(Key(10), 1, 1);
    // Emptied after each post, so the result depends on the chance draw alone and not on the state
    // of the queue.
    se::ClearQueue();
  }
  // With chance=50 about 500 of the 1000 posts are expected, with a standard deviation near 16, so
  // both bounds lie at least five deviations away.
  EXPECT_GT(accepted, 420);
  EXPECT_LT(accepted, 600);
  EXPECT_EQ(se::Post(Key(4), 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20), 0)
      << "more than 19 arguments";
}

TEST_F(SpeechEventsTest, BankHistoryAvoidsRecentClips) {
  Load(
      "event 1\n"
      "  phrase\n"
      "    slot bank=21\n"
      "      attr source=any allowed=0x1\n"
      "bank words id=21 attributes=1 history=3\n"
      "  clip values=0 blocks=1\n"
      "  clip values=0 blocks=1\n"
      "  clip values=1 blocks=1\n"
      "  clip values=0 blocks=1\n"
      "  clip values=0 blocks=1\n");
  std::vector<std::string> seen;
  // allowed=0x1 has only bit 0 set, so clips with value 0 fit: 0, 1, 3 and 4. With a history of 3,
  // just one of the four is not recent once three have played, so from then on any lapse shows up
  // at once.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(se::Post(Key(1), 0), 1);
    const std::vector<std::string> played = PlayOnce();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NE(played[0], "words.2") << "its value is not allowed";
    // The second bound keeps the look back inside the list during the first three plays.
    for (size_t back = 1; back <= 3 && back <= seen.size(); ++back)
      EXPECT_NE(played[0], seen[seen.size() - back]) << "play " << i;
    seen.push_back(played[0]);
  }
}

TEST_F(SpeechEventsTest, WithOnlyRecentClipsTheOnePlayedLongestAgoIsUsed) {
  Load(
      "event 1\n"
      "  phrase\n"
      "    slot bank=21\n"
      "bank words id=21 history=3\n"
      "  clip blocks=1\n"
      "  clip blocks=2\n");
  std::vector<std::string> seen;
  // Two clips with a history of 3: from the third play on, both are recent. The choice falls on
  // the older one, which makes the plays alternate strictly, and that is what the comparison with
  // i - 2 checks.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(se::Post(Key(1), 0), 1);
    for (const std::string& n : PlayOnce()) seen.push_back(n);
  }
  ASSERT_EQ(seen.size(), 8u);
  for (size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 2]) << i;
  EXPECT_NE(seen[0], seen[1]);
}

TEST_F(SpeechEventsTest, AliasesRowsAndPartitionsGiveTheRanges) {
  Load(
      "event 1\n"
      "  phrase\n"
      "    slot bank=21\n"
      "      attr source=any allowed=0x8\n"
      "event 2\n"
      "  phrase\n"
      "    slot bank=20 arg=1 choice=row\n"
      "event 3\n"
      "  phrase\n"
      "    slot bank=22\n"
      "bank words id=21 attributes=1\n"
      "  clip values=0 blocks=3\n"
      "  clip values=1 blocks=5\n"
      "  clip alias=1 values=3\n"
      "bank numbers id=20 rows=200 block=512\n"
      "  clip blocks=1\n"
      "  clip blocks=3\n"
      "bank parts id=22 partitions=2\n"
      "  clip blocks=1\n"
      "  clip blocks=1\n"
      "  clip blocks=1\n"
      "  clip blocks=1\n");
  // The alias plays the audio of clip 1.
  ASSERT_EQ(se::Post(Key(1), 0), 1);
  // allowed=0x8 is bit 3, so only the clip with value 3 fits, and that is the alias, clip 2.
  // ClipName reports the owner of the audio, hence words.1.
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{"words.1"});
  // Clip 0 fills the first 3 blocks of 256 bytes, so the audio of clip 1 starts at byte 768 and is
  // 1280 bytes long.
  EXPECT_EQ(g_played[0].offset, 3u * 256);
  EXPECT_EQ(g_played[0].length, 5u * 256);

  // Rows are whole copies of the audio: row x end x block.
  const SpeechBankHeader numbers(Bank("numbers").header.data(), Bank("numbers").header.size());
  // First, middle and last row of 200. The two clips take 1 + 3 = 4 blocks of 512, and the
  // division drops the clip's offset within the row, so the check holds whichever clip is drawn.
  for (int row : {0, 83, 199}) {
    ASSERT_EQ(se::Post(Key(2), 1, row), 1);
    g_played.clear();
    ASSERT_EQ(se::PlayNext(0), 1);
    EXPECT_EQ(g_played[0].offset / (4u * 512), unsigned(row));
    EXPECT_EQ(numbers.EndBlocks(), 4);
  }
  // A row past the bank's rows has no clips.
  ASSERT_EQ(se::Post(Key(2), 1, 200), 1);
  // The valid rows are 0 to 199. The post is accepted all the same, and the row is found to be
  // unusable only when the sentence is built; -1 is treated likewise.
  EXPECT_TRUE(PlayOnce().empty());
  ASSERT_EQ(se::Post(Key(2), 1, -1), 1);
  EXPECT_TRUE(PlayOnce().empty());

  // Variant 0 enables the first half; each played clip is disabled; the other half comes with
  // the other variant.
  std::vector<std::string> parts;
  // Three posts for two enabled clips: the third plays nothing, so the list ends with exactly two
  // names.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(se::Post(Key(3), 0), 1);
    for (const std::string& n : PlayOnce()) parts.push_back(n);
  }
  // The clips are drawn in no fixed order, so both lists are sorted before they are compared.
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts, (std::vector<std::string>{"parts.0", "parts.1"}));
  // Variant 3 is larger than the number of partitions and still selects the second half. The clips
  // used up under variant 0 do not come back with it.
  se::SetVariant(3);
  parts.clear();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(se::Post(Key(3), 0), 1);
    for (const std::string& n : PlayOnce()) parts.push_back(n);
  }
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts, (std::vector<std::string>{"parts.2", "parts.3"}));
}

TEST_F(SpeechEventsTest, RegistrationAndLoadingRefuseWhatTheLibraryCannotUse) {
  Load(
      "events a=1 b=2\n"
      "event 1\n"
      "  phrase\n"
      "    slot bank=21\n"
      "bank words id=21 history=2 partitions=1\n"
      "  clip blocks=1\n");
  CompiledBank& words = Bank("words");
  // A copy of a header whose bank has not played yet, so its history is still in the unused state.
  // The history lives in the header bytes themselves, which is why changing one byte is enough to
  // make the copy unfit.
  std::vector<uint8_t> used = words.header;
  const SpeechBankHeader h(used.data(), used.size());
  used[h.HistoryOffset() + 1] = 0;  // an entry already written
  EXPECT_EQ(se::RegisterBank(used.data(), used.size(), "used"), -1);
  std::vector<uint8_t> fresh = words.header;
  // The number 1 also shows that the refused bank took no place in the table: Load's bank is 0 and
  // this one comes right after it.
  EXPECT_EQ(se::RegisterBank(fresh.data(), fresh.size(), "fresh"), 1);
  // Two registered banks now have id 21 and the lower number is found. Once bank 0 is removed, the
  // search moves on to the other.
  EXPECT_EQ(se::FindBank(21), 0);
  EXPECT_EQ(se::FindBankVariant(21, 1), se::kNone);
  se::RemoveBank(0);
  EXPECT_EQ(se::FindBank(21), 1);

  std::vector<uint8_t> same = compiled_.eventFile;
  // Refused although the channel is a different one: bytes A and B must be unique over all the
  // loaded files.
  EXPECT_EQ(se::LoadEventFile(same.data(), same.size(), 1), 0) << "bytes A and B already loaded";
  std::vector<uint8_t> other = compiled_.eventFile;
  // Byte 9 holds B. With B changed from 2 to 3 the file no longer clashes with the loaded one, and
  // its events are reached with the key 1, 3.
  other[9] = 3;
  EXPECT_EQ(se::LoadEventFile(other.data(), other.size(), 8), 0) << "channel 8";
  std::vector<uint8_t> unsigned_ = other;
  unsigned_[1] = 11;
  EXPECT_EQ(se::LoadEventFile(unsigned_.data(), unsigned_.size(), 1), 0) << "not 3, 12";
  // The buffer just refused for channel 8 loads on channel 1, so the refusal left nothing behind
  // that would block it.
  EXPECT_EQ(se::LoadEventFile(other.data(), other.size(), 1), 1);
  // Post names no channel; the event goes to the queue of the channel on which its file was
  // loaded.
  ASSERT_EQ(se::Post(se::MakeEventKey(1, 3, 1), 0), 1);
  EXPECT_EQ(se::QueuedCount(1), 1);
  EXPECT_EQ(se::UnloadEventFile(other.data(), 1), 1);
  EXPECT_EQ(se::QueuedCount(1), 0) << "its queued events go with it";
  EXPECT_EQ(se::UnloadEventFile(other.data(), 1), 0);

  // 22050 samples of 16 bits are 44100 bytes a second. The last argument reduces that: 1 gives a
  // tenth, 4410, and 2 gives two sevenths, 12600.
  EXPECT_EQ(se::BytesPerSecond(22050, 16, 0), 44100u);
  EXPECT_EQ(se::BytesPerSecond(22050, 16, 1), 4410u);
  EXPECT_EQ(se::BytesPerSecond(22050, 16, 2), 12600u);
}

// Phrases of event 1 say which phrase was taken by their bank: phrase k uses bank 30 + k.
std::string PhraseBanks(int phrases, const std::string& eventLine, const std::string& phraseLines) {
  std::string text = eventLine;
  text += phraseLines;
  for (int k = 0; k < phrases; ++k)
    text += "bank p" + std::to_string(k) + " id=" + std::to_string(30 + k) + "\n  clip blocks=1\n";
  return text;
}

TEST_F(SpeechEventsTest, WeightedPhrasesAreDrawnAndZeroWeightsComeLast) {
  Load(PhraseBanks(3, "event 1\n",
                   "  phrase weight=0\n    slot bank=30\n"
                   "  phrase weight=3\n    slot bank=31\n"
                   "  phrase weight=1\n    slot bank=32\n"));
  int counts[3] = {};
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(se::Post(Key(1), 0), 1);
    const std::vector<std::string> p = PlayOnce();
    ASSERT_EQ(p.size(), 1u);
    // The second character of a name such as "p1.0" is the phrase number, which works for up to
    // ten phrases.
    ++counts[p[0][1] - '0'];
  }
  EXPECT_EQ(counts[0], 0);
  // Weights 3 and 1 share 400 draws as about 300 and 100. The standard deviation is near 9, so the
  // bounds are loose enough for chance but would catch equal weights, which give about 200 each.
  EXPECT_GT(counts[1], 260);
  EXPECT_GT(counts[2], 60);
  // Without the weighted phrases' banks the zero-weight phrase is the last resort.
  se::RemoveBank(int(se::FindBank(31)));
  se::RemoveBank(int(se::FindBank(32)));
  ASSERT_EQ(se::Post(Key(1), 0), 1);
  EXPECT_EQ(PlayOnce(), std::vector<std::string>{"p0.0"});
}

int g_condition_result = -1;
// Answers for condition 7 alone, the one the description declares, and gives 0 for other ids. The
// value -1 stands for unknown.
int TestCondition(const uint8_t*, int id, int32_t, int) { return id == 7 ? g_condition_result : 0; }

TEST_F(SpeechEventsTest, ConditionsAndThePresentArgumentsChooseThePhrase) {
  Load(PhraseBanks(4, "event 1\n  condition id=7 arg=1\n  pattern 0x5\n",
                   "  phrase mask=0x80 values=0x80 required=0x1\n    slot bank=30\n"
                   "  phrase mask=0x80 values=0x00 required=0x1\n    slot bank=31\n"
                   "  phrase required=0x3\n    slot bank=32\n"
                   "  phrase weight=0 required=0x2\n    slot bank=33\n"));
  // One post and the phrases that may answer it. Where several are listed, the draw between them
  // is free.
  struct Case {
    int condition;  // -1 unknown
    bool callback;
    int arg1, arg2;
    std::vector<std::string> allowed;
  };
  // An argument of 0 counts as absent, and the present set must equal required exactly: with 5 and
  // 9 only 0x3 fits, although 0x1 is contained in it. For 5 alone, mask 0x80 splits the choice by
  // the condition. With 0 and 9 the zero-weight phrase plays, as nothing else fits.
  const Case cases[] = {
      {1, true, 5, 0, {"p0.0"}},
      {0, true, 5, 0, {"p1.0"}},
      {-1, true, 5, 0, {"p0.0", "p1.0"}},   // unknown conditions are ignored
      {1, false, 5, 0, {"p0.0", "p1.0"}},   // no callback: unknown
      {1, true, 5, 9, {"p2.0"}},            // both arguments present
      {1, true, 0, 9, {"p3.0"}},
      {1, true, 0, 0, {}},                  // no phrase needs an empty set
  };
  for (const Case& c : cases) {
    g_condition_result = c.condition;
    se::SetConditionCallbacks(c.callback ? &TestCondition : nullptr, nullptr);
    // Accepted in every case, even the one that no phrase fits; the phrase is looked for only when
    // playing.
    ASSERT_EQ(se::Post(Key(1), 2, c.arg1, c.arg2), 1);
    const std::vector<std::string> p = PlayOnce();
    if (c.allowed.empty()) {
      EXPECT_TRUE(p.empty());
      continue;
    }
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), p[0]), c.allowed.end())
        << "condition " << c.condition << " args " << c.arg1 << "," << c.arg2 << " played " << p[0];
  }
}

TEST_F(SpeechEventsTest, PhraseVariablesBindAcrossSlots) {
  // The first slot takes a colour; the second must take the matching noun. A phrase comparing
  // against a variable nothing binds fails at once and the next phrase is tried.
  Load(
      "event 1\n"
      "  phrase vars=1\n"
      "    slot bank=41\n"
      "      attr source=match pvar=0\n"
      "  phrase weight=0 vars=1\n"
      "    slot bank=40\n"
      "      attr source=bind pvar=0\n"
      "    slot bank=41\n"
      "      attr source=match pvar=0\n"
      "bank colours id=40 attributes=1\n"
      "  clip values=0 blocks=1\n"
      "  clip values=1 blocks=1\n"
      "  clip values=2 blocks=1\n"
      "bank nouns id=41 attributes=1\n"
      "  clip values=2 blocks=1\n"
      "  clip values=0 blocks=1\n"
      "  clip values=1 blocks=1\n"
      "  clip values=3 blocks=1\n");
  // Indexed by colour value. The nouns carry the values 2, 0, 1 and 3 in clip order, so colour 0
  // needs nouns.1, colour 1 nouns.2 and colour 2 nouns.0. Value 3 has no colour, so nouns.3 must
  // not appear.
  const char* const match[3] = {"nouns.1", "nouns.2", "nouns.0"};
  int seen[3] = {};
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(se::Post(Key(1), 0), 1);
    const std::vector<std::string> p = PlayOnce();
    // Two clips show that the second phrase was used; the first has only one slot.
    ASSERT_EQ(p.size(), 2u);
    // In the colours bank clip number and value are the same, so the last character of "colours.2"
    // is also the value that was bound.
    const int colour = p[0].back() - '0';
    ASSERT_GE(colour, 0);
    ASSERT_LT(colour, 3);
    EXPECT_EQ(p[1], match[colour]);
    ++seen[colour];
  }
  // The product is above zero only if none of the three counts is zero.
  EXPECT_GT(seen[0] * seen[1] * seen[2], 0) << "every colour is drawn";
}

TEST_F(SpeechEventsTest, ChannelModeOneHoldsBackAndLimitsTheSentence) {
  // 44100 bytes a second; the limit is 1 s. The long clip alone is over it.
  Load(
      "events threshold=10 longest=100\n"
      "event 1 priority=5 flags=held\n"
      "  phrase\n"
      "    slot bank=21\n"
      "event 2 priority=20 flags=held\n"
      "  phrase\n"
      "    slot bank=21\n"
      "    slot bank=21\n"
      "bank words id=21\n"
      "  clip blocks=200\n"
      "  clip blocks=100\n"
      "  clip blocks=70\n");
  // Sets mode 1 on channel 0. Event 1 with priority 5 is under the threshold of 10, so it is not
  // played, but it stays queued, unlike a refused build.
  se::SetChannelMode(1, 0);
  ASSERT_EQ(se::Post(Key(1), 0), 1);
  EXPECT_TRUE(PlayOnce().empty()) << "held back below the threshold";
  EXPECT_EQ(se::QueuedCount(0), 1);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(se::Post(Key(2), 0), 1);
    const std::vector<std::string> p = PlayOnce();
    ASSERT_EQ(p.size(), 2u);
    // A block is 256 bytes. 200 blocks are 51200 bytes, over the 44100 of one second, and so are
    // 100 + 100. 100 + 70 blocks come to 43520 and fit, as do 70 + 70, so the search has to go on
    // until it finds such a pair.
    EXPECT_EQ(std::count(p.begin(), p.end(), "words.0"), 0);
    EXPECT_FALSE(p[0] == "words.1" && p[1] == "words.1") << "100 + 100 blocks is over a second";
  }
  se::SetChannelMode(0, 0);
  std::vector<std::string> all;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(se::Post(Key(1), 0), 1);
    for (const std::string& n : PlayOnce()) all.push_back(n);
  }
  EXPECT_GT(std::count(all.begin(), all.end(), "words.0"), 0) << "mode 0 has no limit";
}

TEST_F(SpeechEventsTest, ASentenceHoldsAtMost48ClipsAnd8Phrases) {
  std::string twelve;
  for (int s = 0; s < 12; ++s) twelve += "    slot bank=21\n";
  Load("event 1 priority=5\n  phrase\n" + twelve + "event 2 flags=continuation\n  phrase\n" + twelve +
       "event 3 priority=5\n  phrase\n    slot bank=21\n"
       "event 4 flags=continuation\n  phrase\n    slot bank=21\n"
       "bank words id=21\n  clip blocks=1\n");
  ASSERT_EQ(se::Post(Key(1), 0), 1);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(se::Post(Key(2), 0), 1);
  g_played.clear();
  // Five posts of 12 clips would make 60. The first four fill the 48 exactly, and the fifth is
  // left out and removed from the queue with the rest.
  EXPECT_EQ(se::PlayNext(0), 48);
  EXPECT_EQ(se::QueuedCount(0), 0);

  ASSERT_EQ(se::Post(Key(3), 0), 1);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(se::Post(Key(4), 0), 1);
  // One opening phrase and ten continuations, each of one clip: only 8 of the 11 play, far below
  // the clip limit, so here it is the phrase limit that acts.
  EXPECT_EQ(se::PlayNext(0), 8);
}

TEST_F(SpeechEventsTest, AnUnsatisfiableSearchEndsAtTheCombinationCap) {
  std::string slots;
  for (int s = 0; s < 12; ++s) slots += "    slot bank=21\n";
  // Every combination of twelve clips of 100 blocks is over the 1 s limit.
  std::string text = "events longest=100\nevent 1 flags=held\n  phrase\n" + slots + "bank words id=21\n";
  // Ten clips in each of twelve slots give 10^12 combinations, far too many to try in turn. The
  // test is as much about PlayNext coming back at all as about its 0.
  for (int c = 0; c < 10; ++c) text += "  clip blocks=100\n";
  Load(text);
  se::SetChannelMode(1, 0);
  ASSERT_EQ(se::Post(Key(1), 0), 1);
  EXPECT_EQ(se::PlayNext(0), 0);
}

// Reference generator that does the carries in 64-bit arithmetic. Each word from s[4] up to s[0]
// takes in the new value of the word below it and the carry of that sum; the carry out of s[0] is
// dropped. A step changes the state and returns s[0].
uint32_t Step64(uint32_t s[6]) {
  uint64_t t = uint64_t{s[4]} + s[5];
  s[4] = uint32_t(t);
  for (int i = 3; i >= 0; --i) {
    t = uint64_t{s[i]} + s[i + 1] + (t >> 32);
    s[i] = uint32_t(t);
  }
  // s5 + 1 with its carry through s4 .. s0: the five words as one 160-bit number plus one.
  uint64_t carry = 1;
  // Goes on only while a word wraps: 0xFFFFFFFF in s[5] becomes 0 and adds one to s[4]; any other
  // value ends the loop after a single round.
  for (int i = 5; i >= 0 && carry != 0; --i) {
    const uint64_t sum = uint64_t{s[i]} + carry;
    s[i] = uint32_t(sum);
    carry = sum >> 32;
  }
  return s[0];
}

TEST(SpeechRandom, TheGeneratorFollowsItsCarries) {
  for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFu, 0xFFFFFFFFu}) {
    uint32_t s[6];
    // Unsigned arithmetic, so it wraps by definition. A 16-bit seed is repeated in both halves:
    // 12345, which is 0x3039, gives 0x30393039. The larger seed 0xFFFFFFFF wraps to 0xFFFEFFFF.
    const uint32_t w = seed * 0x10001u;
    const uint32_t offsets[6] = {0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu, 0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u};
    for (int i = 0; i < 6; ++i) s[i] = w + offsets[i];
    se::SeedRandom(seed);
    // Both generators advance once per round, so they stay in step; one extra draw on either side
    // would make all later comparisons meaningless.
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(se::RandomStep(), Step64(s)) << "seed " << seed << " step " << i;
  }
  se::SeedRandom(0);
  for (uint32_t n : {1u, 2u, 7u, 100u, 65535u, 65536u, 1000000u}) {
    bool reached = false;
    for (int i = 0; i < 2000; ++i) {
      const uint32_t v = se::RandomBelow(n);
      ASSERT_LT(v, n);
      reached = reached || v == n - 1;
    }
    // The top value n - 1 is expected about 20 times in 2000 draws for n = 100, but hardly ever
    // for a million, so it is demanded only of the small ranges. The upper bound is checked for
    // all of them.
    if (n <= 100) {
      EXPECT_TRUE(reached) << n;
    }
  }
  // With n = 0 no value is below n, so this is a case of its own, with 0 as the answer.
  EXPECT_EQ(se::RandomBelow(0), 0u);
}

TEST(SpeechRandom, RecencyAvoidingNumbersSkipTheLastDrawsOfTheirKey) {
  // A null play callback is enough, since this test posts and plays nothing.
  se::Init(nullptr, 7, 44100);
  struct Case {
    uint32_t n;
    // How many earlier draws must differ from the new one: 4 gives 2, 7 gives 3, and 40 would give
    // 20 but is capped at 10. With n = 1 it is 0, as the only value has to repeat.
    int avoid;  // min(n / 2, 10)
  };
  for (const Case c : {Case{4, 2}, Case{7, 3}, Case{40, 10}, Case{1, 0}}) {
    std::vector<uint32_t> a;
    for (int i = 0; i < 200; ++i) {
      a.push_back(se::RecentAvoidingBelow(c.n, 3));
      se::RecentAvoidingBelow(c.n, 4);   // another key does not count
      se::RecentAvoidingBelow(c.n, -1);  // nor does a plain draw
      ASSERT_LT(a.back(), c.n);
      // Looks back only at draws of this case under key 3. The draws with key 4 and -1 in between
      // are thrown away: if they entered the same history, they would push out entries that still
      // have to be avoided.
      for (int back = 1; back <= c.avoid && back < int(a.size()); ++back)
        ASSERT_NE(a.back(), a[a.size() - 1 - back]) << "n " << c.n << " draw " << i;
    }
  }
  se::Shutdown();
}

// Plain functions, because g_during_play is a bare function pointer. RecordPlay calls it while the
// outer PlayNext is still running.
int PostFromPlay() { return se::Post(Key(1), 0); }
int PlayFromPlay() { return se::PlayNext(0); }

TEST_F(SpeechEventsTest, CallsFromInsideThePlayCallbackAreRefused) {
  Load(
      "event 1\n"
      "  phrase\n"
      "    slot bank=21\n"
      "bank words id=21\n"
      "  clip blocks=1\n");
  for (int (*during)() : {&PostFromPlay, &PlayFromPlay}) {
    g_during_play = during;
    g_during_play_result = -1;
    ASSERT_EQ(se::Post(Key(1), 0), 1);
    EXPECT_EQ(se::PlayNext(0), 1);
    // A 0 here means that the inner call was made and refused; -1 would mean it was never made.
    // The outer play is not disturbed and still reports its one clip.
    EXPECT_EQ(g_during_play_result, 0);
    EXPECT_EQ(se::QueuedCount(0), 0);
  }
}

uint32_t g_quiet_played = 0;
// Only counts. RecordPlay appends to a vector, whose growth would be counted as an allocation made
// while the library runs.
void QuietPlay(const se::PlaySegment&) { ++g_quiet_played; }

TEST(SpeechEventsMemory, NothingIsAllocatedWhileTheLibraryRuns) {
  std::string text =
      "events states=2\n"
      "event 1 priority=5 lifetime=50\n"
      "  phrase vars=1\n"
      "    slot bank=20 arg=1 choice=row\n"
      "    slot bank=21\n"
      "      attr source=bind pvar=0\n"
      "      attr source=bind state=1\n"
      "    slot bank=21\n"
      "      attr source=match pvar=0\n"
      "event 2 flags=continuation\n"
      "  phrase\n"
      "    slot bank=21\n"
      "bank numbers id=20 rows=10\n  clip blocks=1\n"
      "bank words id=21 attributes=2 history=2 partitions=1\n"
      "  clip values=0,1 blocks=1\n  clip values=1,2 blocks=1\n  clip values=0,3 blocks=1\n";
  CompiledSpeech compiled;
  std::string error;
  ASSERT_TRUE(CompileSpeechData(
      text, [](const std::string&, int, std::vector<uint8_t>*) { return false; }, &compiled, &error))
      << error;
  // Read after compiling, which is free to allocate, and compared after Shutdown, so the stretch
  // covers starting, registering, loading, posting, playing and stopping. Code added in between
  // must not allocate either.
  const long before = g_allocations.load();
  se::Init(&QuietPlay, 0, 44100);
  se::GetHostCallbacks()->clock = &TestClock;
  se::SetBankTable(16, g_table);
  for (CompiledBank& b : compiled.banks) se::RegisterBank(b.header.data(), b.header.size());
  se::LoadEventFile(compiled.eventFile.data(), compiled.eventFile.size(), 0);
  for (int i = 0; i < 200; ++i) {
    g_clock = uint32_t(i);
    se::Post(Key(1), 1, i % 10);
    se::Post(Key(2), 0);
    // Playing only in every third round leaves three sentences waiting at most plays, so
    // superseding and joined continuations are covered too, not just a post followed at once by
    // its play.
    if (i % 3 == 0) se::PlayNext(0);
  }
  se::Shutdown();
  EXPECT_EQ(g_allocations.load(), before);
  // Without this, a run in which nothing was loaded or played would pass as well, since the
  // results of the calls above are not checked.
  EXPECT_GT(g_quiet_played, 0u);
}

}  // namespace
