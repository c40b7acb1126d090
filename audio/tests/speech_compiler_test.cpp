// The speech data compiler and dumper: descriptions compile to files the check passes and dump
// back to the same text; the bank's data file layout; description errors; and a corpus of
// one-field corruptions of compiled files, each refused.
#include "tools/lib/speech_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "tests/unit_support/test_files.h"

using namespace speech;

namespace {

// Canonical text: exactly what the dumper writes.
const char kDescription[] =
    "events b=2 states=3 longest=500 threshold=10\n"
    "event 1 priority=5\n"
    "  phrase\n"
    "    slot bank=10\n"
    "event 71 lifetime=300 priority=20 repeat=2 chance=90 flags=held,survives\n"
    "  condition id=4 arg=1 kind=0\n"
    "  condition id=5 arg=0 kind=3\n"
    "  rule arg=2\n"
    "  pattern 0x5\n"
    "  followup 1 72\n"
    "  phrase weight=48 chance=50 mask=0x80 values=0x80 vars=1 required=0x3 rules=0x6\n"
    "    slot bank=20 arg=1 choice=row\n"
    "    slot bank=21\n"
    "      attr source=bind cond=1 pvar=0 allowed=0xff\n"
    "      attr source=match state=2\n"
    "    slot bank=20 arg=2 choice=row\n"
    "  phrase weight=0 mode=not2 required=0x1\n"
    "    slot bank=22 arg=3 choice=variant\n"
    "      attr source=1\n"
    "event 72 flags=continuation\n"
    "  phrase weightcode=0x20 mode=never\n"
    "    slot bank=21\n"
    "      attr source=any allowed=0x1\n"
    "\n"
    "bank numbers id=20 block=512 rows=4\n"
    "  clip blocks=2\n"
    "\n"
    "bank words id=21 attributes=2 history=2 partitions=2\n"
    "  clip values=1,2 blocks=1\n"
    "  clip alias=0 values=3,0\n"
    "  clip values=0,5 blocks=3\n"
    "  clip values=7,0 blocks=0\n"
    "\n"
    "bank places id=22 variant=1 attributes=1 block=1024 rows=3\n"
    "  clip values=4 blocks=1 inrows=0,2\n"
    "  clip alias=0 values=40\n";

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After an error the
// caller goes on with whatever was compiled, so the tests check counts before indexing. Without an
// audio source, clip sizes have to come from "blocks" in the text.
CompiledSpeech CompileOrFail(const std::string& text, const SpeechAudioSource& audio = nullptr) {
  CompiledSpeech out;
  std::string error;
  EXPECT_TRUE(CompileSpeechData(text, audio, &out, &error)) << error;
  return out;
}

// Goes back to text by way of the binary files: the event file and each bank header are decoded
// into one source, which is then printed. The banks' audio data plays no part in it.
std::string Dump(const CompiledSpeech& compiled) {
  SpeechSource source;
  std::string error;
  // A description with banks alone has no event file, and decoding nothing would fail.
  if (!compiled.eventFile.empty()) {
    EXPECT_TRUE(DecodeSpeechEventFile(compiled.eventFile.data(), compiled.eventFile.size(), &source.events, &error))
        << error;
  }
  for (const CompiledBank& b : compiled.banks) {
    source.banks.emplace_back();
    // The bank's name is handed in beside the header bytes, taken from the compiled bank.
    EXPECT_TRUE(DecodeSpeechBank(b.name, b.header.data(), b.header.size(), &source.banks.back(), &error)) << error;
  }
  return PrintSpeechSource(source);
}

TEST(SpeechCompilerTest, CompiledFilesPassTheCheckAndDumpBackToTheirText) {
  const CompiledSpeech compiled = CompileOrFail(kDescription);
  // Guards the fixed bank indexes used below.
  ASSERT_EQ(compiled.banks.size(), 3u);
  EXPECT_TRUE(ValidateSpeechEventFile(compiled.eventFile.data(), compiled.eventFile.size()));
  for (const CompiledBank& b : compiled.banks)
    EXPECT_TRUE(ValidateSpeechBankHeader(b.header.data(), b.header.size())) << b.name;
  const std::string dumped = Dump(compiled);
  EXPECT_EQ(dumped, kDescription);
  // And the dump compiles to the same bytes.
  const CompiledSpeech again = CompileOrFail(dumped);
  // Comparing bytes as well as text catches a value that the dumper and the decoder would both
  // lose.
  EXPECT_EQ(again.eventFile, compiled.eventFile);
  for (size_t i = 0; i < compiled.banks.size(); ++i) {
    EXPECT_EQ(again.banks[i].header, compiled.banks[i].header) << i;
    EXPECT_EQ(again.banks[i].data, compiled.banks[i].data) << i;
  }

  // The views find what the text says.
  const SpeechEventFile file(compiled.eventFile.data(), compiled.eventFile.size());
  EXPECT_EQ(file.ByteB(), 2);
  const SpeechEventRecord e = file.FindEvent(71);
  ASSERT_TRUE(e.Valid());
  // The text names only "held" and "survives". The other two flags are added by the compiler
  // because the event has a pattern line and a follow-up line.
  EXPECT_EQ(e.Flags(), kEventHeldBack | kEventSurvives | kEventHasPattern | kEventHasFollowUps);
  EXPECT_EQ(e.Phrase(0).Weight(), 48u);
  // Index 1 is the event's second phrase, whose text says required=0x1; the first has 0x3.
  EXPECT_EQ(e.RequiredSet(1), 0x1);
  EXPECT_EQ(e.Phrase(0).Slot(1).Source(0), kSourceBind);
  // The second attribute reads state byte 2, and that number is what its variable field holds.
  EXPECT_EQ(e.Phrase(0).Slot(1).Variable(1), 2);
  EXPECT_EQ(file.StateByte(2), 255);
  const SpeechBankHeader words(compiled.banks[1].header.data(), compiled.banks[1].header.size());
  // Bit n is set when some clip has value n for the first attribute. The clips give 1, 3, 0 and 7,
  // so the alias and the clip of 0 blocks both count.
  EXPECT_EQ(words.ValueSet(0), (1u << 1) | (1u << 3) | (1u << 0) | (1u << 7));
  // The second attribute's values are 2, 0, 5 and 0; the repeated 0 sets the same bit once.
  EXPECT_EQ(words.ValueSet(1), (1u << 2) | (1u << 0) | (1u << 5));
  EXPECT_TRUE(words.IsHistoryFresh());
  EXPECT_EQ(words.PartitionCount(), 2);
  const SpeechBankHeader places(compiled.banks[2].header.data(), compiled.banks[2].header.size());
  EXPECT_EQ(places.ValueSet(0), 1u << 4);  // 40 is kept by the clip but is no value that plays
  // InRow takes the row first and the clip second, the reverse of ClipRange. Clip 0 is listed for
  // rows 0 and 2 and so is absent from row 1, while clip 1 has no "inrows" and is present there.
  EXPECT_FALSE(places.InRow(1, 0));
  EXPECT_TRUE(places.InRow(1, 1));
}

TEST(SpeechCompilerTest, DataFileHoldsEveryClipOnABlockBoundaryWithRowsAsWholeCopies) {
  std::map<std::string, std::vector<uint8_t>> sounds;
  // Looking up with operator[] creates a missing entry, so one helper serves to fill a sound and
  // to read it back. The return type is spelled out because a lambda would otherwise return a
  // copy.
  auto sound = [&](const std::string& name, int row) -> std::vector<uint8_t>& {
    return sounds[name + "/" + std::to_string(row)];
  };
  sound("a", 0).assign(300, 0x11);  // 2 blocks of 256
  sound("a", 1).assign(100, 0x22);
  sound("b", 0).assign(256, 0x33);  // 1 block
  sound("b", 1).assign(10, 0x44);
  // Returning false is how a source says that it has no such sound; the compiler turns that into a
  // description error.
  const SpeechAudioSource audio = [&](const std::string& name, int row, std::vector<uint8_t>* bytes) {
    auto it = sounds.find(name + "/" + std::to_string(row));
    if (it == sounds.end()) return false;
    *bytes = it->second;
    return true;
  };
  const CompiledSpeech c = CompileOrFail(
      "bank mix id=5 rows=2\n"
      "  clip audio=a\n"
      "  clip alias=0\n"
      "  clip audio=b\n"
      "  clip blocks=2\n",
      audio);
  ASSERT_EQ(c.banks.size(), 1u);
  const CompiledBank& b = c.banks[0];
  const SpeechBankHeader h(b.header.data(), b.header.size());
  // Two blocks for "a", none for its alias, one for "b" and two for the clip without audio make 5.
  // A clip takes the size of its longest row: "a" needs 2 blocks for the 300 bytes of row 0,
  // though row 1 has only 100.
  EXPECT_EQ(h.EndBlocks(), 5);
  ASSERT_EQ(b.data.size(), h.AudioBytes());
  // Each row is a full copy of the 5 blocks, so two rows take 2 * 5 * 256 = 2560 bytes.
  ASSERT_EQ(b.data.size(), 2u * 5 * 256);
  for (int row = 0; row < 2; ++row)
    for (int clip = 0; clip < 4; ++clip) {
      const SpeechClipRange r = h.ClipRange(clip, row);
      // Must hold before the iterators below are formed from the range.
      ASSERT_LE(r.offset + r.length, b.data.size());
      // Starts as zeros with the sound copied over the front, so the padding up to the block
      // boundary is checked too. The last clip has no audio and must be zero throughout.
      std::vector<uint8_t> expect(r.length, 0);
      // Clip 1 is an alias of clip 0, so its range must give the same bytes in each row.
      const char* name = clip <= 1 ? "a" : clip == 2 ? "b" : nullptr;
      if (name != nullptr) std::copy(sound(name, row).begin(), sound(name, row).end(), expect.begin());
      EXPECT_EQ(std::vector<uint8_t>(b.data.begin() + r.offset, b.data.begin() + r.offset + r.length), expect)
          << clip << "/" << row;
      EXPECT_EQ(r.offset % 256, 0u);
    }
  // Row 1 starts after the 5 blocks of row 0, and "b" lies 2 blocks into it: 1280 + 512 = 1792.
  EXPECT_EQ(h.ClipRange(2, 1).offset, 5u * 256 + 2 * 256);

  std::string error;
  CompiledSpeech out;
  // Row 0 of "a" has 300 bytes, more than the one block stated. The compiler refuses this instead
  // of cutting the sound.
  EXPECT_FALSE(CompileSpeechData("bank x id=1\n  clip audio=a blocks=1\n", audio, &out, &error));
  EXPECT_NE(error.find("needs 2 blocks"), std::string::npos) << error;
  EXPECT_FALSE(CompileSpeechData("bank x id=1\n  clip audio=zz\n", audio, &out, &error));
  EXPECT_NE(error.find("no audio \"zz\""), std::string::npos) << error;
}

TEST(SpeechCompilerTest, AudioComesFromFilesPerRowAndTheSpeechFolderIsWritten) {
  TempFolder dir;
  const std::vector<uint8_t> row0(300, 0x5A), row1(20, 0xA5);
  // The unnamed stream is destroyed at the end of the statement, which closes the file before the
  // compiler reads it.
  std::ofstream(dir / "n_0.mp2", std::ios::binary).write(reinterpret_cast<const char*>(row0.data()), 300);
  std::ofstream(dir / "n_1.mp2", std::ios::binary).write(reinterpret_cast<const char*>(row1.data()), 20);
  const SpeechAudioSource audio = SpeechAudioFromFolder(dir.Path());
  // "{row}" in the audio name is replaced by the row number, so one clip line draws on n_0.mp2 and
  // n_1.mp2.
  const CompiledSpeech c = CompileOrFail("event 3\n  phrase\n    slot bank=9 arg=1 choice=row\n"
                                         "bank numbers id=9 rows=2\n  clip audio=n_{row}.mp2\n",
                                         audio);
  std::string error;
  // The test creates neither "speech" nor "eventDat"; the writer has to make the folders itself.
  ASSERT_TRUE(WriteCompiledSpeech(c, dir / "speech", &error)) << error;
  EXPECT_EQ(test_files::ReadBytes(dir / "speech/eventDat/events.evt"), c.eventFile);
  EXPECT_EQ(test_files::ReadBytes(dir / "speech/numbers.hdr"), c.banks[0].header);
  const std::vector<uint8_t> data = test_files::ReadBytes(dir / "speech/numbers.dat");
  ASSERT_EQ(data, c.banks[0].data);
  // The 300 bytes of row 0 need 2 blocks, and row 1 gets the same room although it has 20 bytes: 2
  // rows * 2 blocks * 256 = 1024.
  ASSERT_EQ(data.size(), 2u * 2 * 256);
  EXPECT_TRUE(std::equal(row0.begin(), row0.end(), data.begin()));
  EXPECT_TRUE(std::equal(row1.begin(), row1.end(), data.begin() + 512));
  // The first byte after the 20 of row 1 is padding and must be zero.
  EXPECT_EQ(data[512 + 20], 0);

  CompiledSpeech out;
  // Three rows are asked for but there are files for rows 0 and 1 only, so the message has to name
  // row 2.
  EXPECT_FALSE(CompileSpeechData("bank b id=1 rows=3\n  clip audio=n_{row}.mp2\n", audio, &out, &error));
  EXPECT_NE(error.find("for clip 0 row 2"), std::string::npos) << error;
}

// Lines are counted from 1, and a mistake on an indented line is reported at that line, not at the
// event or bank it belongs to. Rows count from 0, so with rows=2 the range 0-2 already goes one
// too far.
TEST(SpeechCompilerTest, DescriptionErrorsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"event 1\n  phrase bogus=1\n", "line 2: \"bogus\" is not a key of phrase"},
      {"event 1\nevent 1\n", "line 2: event 1 is described twice"},
      {"phrase\n", "line 1: \"phrase\" outside an event"},
      {"event 1\n  slot bank=1\n", "line 2: \"slot\" outside a phrase"},
      {"event 1\n  phrase\n  attr\n", "line 3: \"attr\" outside a slot"},
      {"clip\n", "line 1: \"clip\" outside a bank"},
      {"event 1\n  phrase weight=33\n", "line 2: weight 33 is not"},
      {"event 1 repeat=200\n", "line 1: \"repeat\" needs a number from -128 to 127"},
      {"bank b id=1 block=300\n", "multiple of 256"},
      {"bank b id=1 attributes=1\n  clip values=1,2\n", "line 2: a clip has more values"},
      {"bank b id=1\n  clip alias=0 blocks=1\n", "line 2: an alias clip"},
      {"bank b id=1\n  clip inrows=0\n", "line 2: \"inrows\" in a bank without rows"},
      {"bank b id=1 rows=2\n  clip inrows=0-2\n", "line 2: \"inrows\" needs rows below"},
      {"event 1 flags=0x08\n", "unknown flag"},
      {"event 1\n  phrase\n    slot bank=1 arg=\"x y\n", "line 3: a quote is not closed"},
      // Values the parser takes but the check refuses.
      {"event 1\n  phrase\n    slot bank=1\n      attr source=20\n", "would be refused"},
      {"event 1\n  phrase\n    slot bank=1 choice=row\n", "would be refused"},
      {"bank b id=1\n  clip alias=1\n  clip alias=0\n", "would be refused"},
  };
  // No audio source is given, so a refusal comes from the description itself.
  for (const auto& c : cases) {
    CompiledSpeech out;
    std::string error;
    EXPECT_FALSE(CompileSpeechData(c.text, nullptr, &out, &error)) << c.text;
    // Only part of the message is compared, which leaves the rest of its wording free to change.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

// A code keeps a value of 0 to 31 in its low five bits and half the left shift in its top three.
// 48 does not fit in five bits, so it becomes 12 shifted by 2, or 0x20 + 12 = 0x2C. It could also
// be 3 shifted by 4, but the smallest exponent wins. 33 is not a multiple of 4 and has no code,
// and 31 << 14 is the largest weight there is.
TEST(SpeechCompilerTest, WeightCodesTakeTheSmallestExponent) {
  const struct {
    uint32_t weight;
    int code;
  } cases[] = {{0, 0}, {1, 1}, {31, 31}, {32, 0x28}, {48, 0x2C}, {33, -1}, {124, 0x3F}, {31u << 14, 0xFF},
               {(31u << 14) + 1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(WeightCodeFor(c.weight), c.code) << c.weight;
    // Weights marked -1 have no code to turn back into a weight.
    if (c.code >= 0) {
      EXPECT_EQ(SpeechPhraseRecord::WeightOf(uint8_t(c.code)), c.weight);
    }
  }
}

// ---- corruptions ----------------------------------------------------------------------------

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  // Stores the low byte first, the order of the file's 16-bit fields. The caller must make sure
  // that both bytes lie inside the vector.
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Compiles the sample description afresh for each test. Events and Bank return copies, so a patch
// never changes the compiled data that offsets are read from.
class SpeechCorruptionTest : public ::testing::Test {
 protected:
  void SetUp() override { compiled_ = CompileOrFail(kDescription); }
  std::vector<uint8_t> Events() const { return compiled_.eventFile; }
  std::vector<uint8_t> Bank(int i) const { return compiled_.banks[size_t(i)].header; }

  CompiledSpeech compiled_;
};

TEST_F(SpeechCorruptionTest, EveryOneFieldCorruptionOfTheEventFileIsRefused) {
  const std::vector<uint8_t> good = Events();
  // Offsets are read from the good file through the views, so the patches follow the records if
  // the sample text changes. Event 71 is used because it has conditions, a rule, follow-ups and
  // slots with attributes.
  const SpeechEventFile file(good.data(), good.size());
  const SpeechEventRecord e = file.FindEvent(71);
  const SpeechPhraseRecord p = e.Phrase(0);
  // Slot 0 chooses its clip by row and serves the argument cases; slot 1 has two attributes and
  // serves those on sources, conditions and variables.
  const size_t ev = e.Offset(), ph = p.Offset(), row = p.Slot(0).Offset(), s = p.Slot(1).Offset();
  // Positions in the file count units of 4 bytes, so this number is the first position past the
  // end.
  const size_t units = good.size() / 4;
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // Several patches change part of a packed byte. 13 << 2 puts K above the two low bits; 9 | (1 <<
  // 4) asks for nine conditions and keeps the rule count at 1; 128 | 1 marks a phrase variable by
  // the high bit and names number 1, while the phrase has only number 0. An 0xFF byte is read as
  // the signed value -1.
  const struct {
    const char* what;
    // The patches hold references to the offsets and views above, so they can be called only
    // inside this test.
    Patch patch;
    const char* fault;
  } cases[] = {
      {"header cut", [](auto& f) { f.resize(20); }, "shorter than"},
      {"format 2", [](auto& f) { f[0] = 2; }, "instead of 3, 12"},
      {"index past the end", [](auto& f) { Put16(f, 16, 0xFFFF); }, "index of 65535 events leaves"},
      {"state bytes past the end", [](auto& f) { Put16(f, 18, 0xFFFF); }, "state bytes leave"},
      {"event position past the end", [&](auto& f) { Put16(f, 26, uint16_t(units + 1)); }, "leaves the file"},
      {"phrase position past the end", [&](auto& f) { Put16(f, ev + 12, uint16_t(units)); }, "leaves the file"},
      {"slot position past the end", [&](auto& f) { f[ph + 9] = 255; }, "leaves the file"},
      {"K = 13", [&](auto& f) { f[ph + 4] = 13 << 2; }, "K = 13"},
      {"A = 5", [&](auto& f) { f[s + 4] = 5; }, "A = 5"},
      {"A = -1", [&](auto& f) { f[s + 4] = 0xFF; }, "A = -1"},
      {"attribute source 20", [&](auto& f) { f[s + 8] = 20; }, "source 20"},
      {"attribute source 253", [&](auto& f) { f[s + 9] = 253; }, "source 253"},
      {"bank choice 3", [&](auto& f) { f[s + 3] = 3; }, "bank choice 3"},
      {"row choice by argument 0", [&](auto& f) { f[row + 2] = 0; }, "by argument 0"},
      {"row choice by argument 20", [&](auto& f) { f[row + 2] = 20; }, "by argument 20"},
      {"condition argument 20", [&](auto& f) { f[e.ConditionsOffset() + 1] = 20; }, "names argument 20"},
      {"rule argument 0", [&](auto& f) { f[e.RulesOffset() + 1] = 0; }, "rule 0 names argument 0"},
      {"condition number C", [&](auto& f) { f[s + 12] = 2; }, "condition 2 of 2"},
      {"state byte S", [&](auto& f) { f[s + 17] = 3; }, "state byte 3 of 3"},
      {"phrase variable V", [&](auto& f) { f[s + 16] = 128 | 1; }, "phrase variable 1 of 1"},
      {"R' other than R", [&](auto& f) { f[ph + 6] = 2; }, "2 rule masks for 1 rules"},
      {"C = 9", [&](auto& f) { f[ev + 7] = 9 | (1 << 4); }, "9 conditions"},
      {"follow-up count -1", [&](auto& f) { Put16(f, e.FollowUpsOffset(), 0xFFFF); }, "follow-up count -1"},
      {"follow-ups past the end", [&](auto& f) { Put16(f, e.FollowUpsOffset(), 0x7FFF); }, "follow-ups leave"},
      {"slot over its phrase's variables", [&](auto& f) { f[ph + 8] = uint8_t((p.VariablesOffset() - ph) / 4); },
       "overlaps"},
      {"event over the state bytes", [&](auto& f) { Put16(f, 24, uint16_t(file.StateBytesOffset() / 4)); }, ""},
      {"phrase over another event", [&](auto& f) { Put16(f, ev + 14, uint16_t(file.Event(0).Offset() / 4)); },
       "overlaps"},
  };
  SpeechFileFault fault;
  // The unpatched file has to pass first, or the refusals below would prove nothing about the
  // patches.
  ASSERT_TRUE(ValidateSpeechEventFile(good.data(), good.size(), &fault)) << fault.text;
  for (const auto& c : cases) {
    // Each case starts from a new copy, so corruptions do not add up.
    std::vector<uint8_t> bad = good;
    c.patch(bad);
    EXPECT_FALSE(ValidateSpeechEventFile(bad.data(), bad.size(), &fault)) << c.what;
    // Checks the reason as well as the refusal, since a patch could also trip an earlier check and
    // leave its own untested.
    EXPECT_NE(std::string(fault.text).find(c.fault), std::string::npos) << c.what << " gave: " << fault.text;
  }

  // Shared records are no corruption: an event listed twice, two phrases of one record.
  std::vector<uint8_t> shared = good;
  // The event index starts at byte 24 with two bytes per event, so this makes entry 0 point at the
  // record of entry 1.
  Put16(shared, 24, file.EventPosition(1));
  // The phrase positions start 12 bytes into the event, so 14 is the second phrase, now pointing
  // at the first one's record. Two references to the same whole record are accepted; the overlap
  // cases above point into a record of another kind.
  Put16(shared, ev + 14, e.PhrasePosition(0));
  EXPECT_TRUE(ValidateSpeechEventFile(shared.data(), shared.size(), &fault)) << fault.text;
}

TEST_F(SpeechCorruptionTest, EveryOneFieldCorruptionOfABankIsRefused) {
  // The indexes follow the order of the banks in the sample description.
  const int kWords = 1;
  const int kNumbers = 0;
  const SpeechBankHeader words(compiled_.banks[kWords].header.data(), compiled_.banks[kWords].header.size());
  const SpeechBankHeader numbers(compiled_.banks[kNumbers].header.data(), compiled_.banks[kNumbers].header.size());
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // The second byte of a clip record is its start block or, with 0x80 in the first byte, the clip
  // it is an alias of. The "words" clips take 1 + 3 + 0 = 4 blocks, so a start of 5 lies past the
  // end. Clip 2 starts at block 1, so moving clip 0 to block 2 puts them out of order.
  const struct {
    const char* what;
    // "words" has the partitions and the history ring that most cases need; only "numbers" has a
    // row table here that can be cut.
    int bank;
    Patch patch;
    const char* fault;
  } cases[] = {
      {"header cut", kWords, [](auto& f) { f.resize(11); }, "shorter than"},
      {"clips cut", kWords, [&](auto& f) { f.resize(words.ClipOffset(3) + 1); }, "clips leave"},
      {"value sets cut", kWords, [&](auto& f) { f.resize(words.ValueSetsOffset() + 7); }, "value sets leave"},
      {"enable bits cut", kWords, [&](auto& f) { f.resize(words.PartitionOffset() + 1); }, "enable bits leave"},
      {"no partitions", kWords, [&](auto& f) { f[words.PartitionOffset()] = 0; }, "0 partitions"},
      {"history cut", kWords, [&](auto& f) { f.resize(words.HistoryOffset() + 2); }, "history ring leaves"},
      {"history position H", kWords, [&](auto& f) { f[words.HistoryOffset()] = 2; }, "position 2 in a ring of 2"},
      {"history entry M", kWords, [&](auto& f) { f[words.HistoryOffset() + 2] = 4; }, "names clip 4 of 4"},
      {"alias to an alias", kWords, [&](auto& f) {
         f[words.ClipOffset(3)] = 0x80;
         f[words.ClipOffset(3) + 1] = 1;
       }, "alias of the alias 1"},
      {"alias beyond M", kWords, [&](auto& f) { f[words.ClipOffset(1) + 1] = 4; }, "alias of clip 4 of 4"},
      {"clip past the end", kWords, [&](auto& f) { f[words.ClipOffset(2) + 1] = 5; }, "past the end"},
      {"clips out of order", kWords, [&](auto& f) { f[words.ClipOffset(0) + 1] = 2; }, "before clip 0"},
      {"row table cut", kNumbers, [&](auto& f) { f.resize(numbers.End() - 1); }, "row table of 4 rows leaves"},
  };
  for (const auto& c : cases) {
    // A new copy of the chosen bank's header for each case, as the patches shorten or overwrite
    // it.
    std::vector<uint8_t> bad = compiled_.banks[size_t(c.bank)].header;
    c.patch(bad);
    SpeechFileFault fault;
    EXPECT_FALSE(ValidateSpeechBankHeader(bad.data(), bad.size(), &fault)) << c.what;
    EXPECT_NE(std::string(fault.text).find(c.fault), std::string::npos) << c.what << " gave: " << fault.text;
  }
}

TEST_F(SpeechCorruptionTest, ARefusedFileIsNamedInTheTrace) {
  TempFolder dir;
  // Held as a string of its own, since the setting is about to be replaced and is needed again at
  // the end.
  const std::string savedLogDir = GetConfig().GetLogDir();
  GetConfig().SetLogDir((dir.Path() + "/").c_str());
  GetTraceLog().ParseCommandLine("trace=1");
  std::vector<uint8_t> bad = Bank(1);
  bad.resize(11);
  // The Check functions take the file's name as well, so that a refusal can be written to the
  // trace with it; the Validate functions above only hand back the fault.
  EXPECT_FALSE(CheckSpeechBankHeader(bad.data(), bad.size(), "Audio\\Commentary\\words.hdr"));
  bad = Events();
  // A good file starts with 3, 12, so the message below has to quote the changed second byte.
  bad[1] = 11;
  EXPECT_FALSE(CheckSpeechEventFile(bad.data(), bad.size(), "Audio\\Commentary\\eventDat\\events.evt"));
  // The trace is closed before it is read back, and the folder setting is restored before the
  // checks, so a failed check cannot leave the temporary folder configured.
  GetTraceLog().Close();
  GetConfig().SetLogDir(savedLogDir.c_str());
  std::ifstream in(dir / "trace.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Speech bank Audio\\Commentary\\words.hdr refused: 11 bytes"), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("Speech event file Audio\\Commentary\\eventDat\\events.evt refused: starts with 3, 11"),
            std::string::npos)
      << text.str();
}

}  // namespace
