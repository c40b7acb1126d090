// The speech file views over hand-laid bytes: the record layouts, weights, clip ranges with
// aliases and rows, the state areas the library writes, and the signature test.
#include "audio/speech_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace speech;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// An event file with one event (N = 3, C = 2, R = 1, flags 0x08 | 0x10) at byte 32, laid out
// by hand; its phrases follow at 96, 144 and 192, each with one variable and one slot.
std::vector<uint8_t> LayoutEventFile() {
  std::vector<uint8_t> f(256, 0);
  f[0] = 3;
  f[1] = 12;
  f[8] = 7;
  f[9] = 9;
  Put16(f, 16, 1);   // E
  Put16(f, 18, 3);   // S
  Put16(f, 20, 450);
  Put16(f, 22, 20);
  Put16(f, 24, 32 / 4);  // event index; state bytes at 28
  const size_t e = 32;
  Put16(f, e + 0, 71);
  Put16(f, e + 2, 600);
  Put16(f, e + 4, 5);
  f[e + 6] = 3;                 // N
  f[e + 7] = 2 | (1 << 4);      // C = 2, R = 1
  f[e + 8] = uint8_t(-1);
  f[e + 9] = 80;
  f[e + 10] = kEventHasPattern | kEventHasFollowUps | kEventSurvives;
  Put16(f, e + 12, 96 / 4);
  Put16(f, e + 14, 144 / 4);
  Put16(f, e + 16, 192 / 4);
  f[e + 20] = 11, f[e + 21] = 1, f[e + 22] = 3;   // condition 0
  f[e + 23] = 12, f[e + 24] = 0, f[e + 25] = 0;   // condition 1
  f[e + 29] = 2;                                  // rule 0: argument 2
  Put32(f, e + 32, 0x9);                          // pattern: arguments 1 and 2 present when not 0
  Put16(f, e + 36, 0x1);
  Put16(f, e + 38, 0x3);
  Put16(f, e + 40, 0x0);
  Put16(f, e + 44, 2);                            // two follow-ups
  Put16(f, e + 46, 72);
  Put16(f, e + 48, 73);
  for (size_t p : {size_t(96), size_t(144), size_t(192)}) {
    f[p + 0] = (1 << 5) | 3;  // weight 12
    f[p + 1] = 100;
    f[p + 4] = (1 << 2) | kModeNot2;  // K = 1
    f[p + 5] = 1;                     // V
    f[p + 6] = 1;                     // R'
    f[p + 8] = 5;                     // slot 20 bytes on, after the variable
    Put32(f, p + 12, 0x6);            // rule mask
    const size_t s = p + 20;
    Put16(f, s, 300);
    f[s + 2] = 1;
    f[s + 3] = kChoiceByRow;
    f[s + 4] = 2;
    f[s + 8] = 1, f[s + 9] = kSourceBind;
    f[s + 12] = 0, f[s + 13] = kNoCondition;
    f[s + 16] = 0, f[s + 17] = kPhraseVariableBit;
    Put32(f, s + 20, 0xFF);
    Put32(f, s + 24, 0xF0);
  }
  f.resize(240);
  return f;
}

// A bank with n = 2 and M = 5, partitioned (P = 2), H = 3, 2 rows, block code 1 (512 bytes),
// end 20: clips 0 (start 0), 1 (start 4), 2 alias of 0, 3 (start 9), 4 alias of 3.
std::vector<uint8_t> LayoutBank() {
  std::vector<uint8_t> b(48, 0);
  Put16(b, 0, 300);
  Put16(b, 2, 2);
  b[4] = 2 | kBankPartitioned;
  b[5] = 5;
  b[6] = 3;
  b[7] = 1;
  Put16(b, 8, 20);
  Put16(b, 10, 2);
  const uint8_t clips[5][4] = {{0, 0, 1, 2}, {0, 4, 3, 4}, {0x80, 0, 5, 6}, {0, 9, 7, 8}, {0x80, 3, 40, 1}};
  for (int c = 0; c < 5; ++c)
    for (int k = 0; k < 4; ++k) b[12 + 4 * c + k] = clips[c][k];
  Put32(b, 32, 0xAA);
  Put32(b, 36, 0x55);
  b[40] = 2;        // P
  b[41] = 0x1F;     // enable bits
  b[42] = 0;        // history position
  b[43] = b[44] = b[45] = kHistoryEmpty;
  b[46] = 0x17;     // row table: row 0 = clips 0, 1, 2, 4; row 1 = clips 0, 1 (bits 5, 6)
  b[47] = 0x00;
  b[46] |= 0x60;
  return b;
}

TEST(SpeechEventFileTest, RecordsSitWhereTheLayoutPutsThem) {
  std::vector<uint8_t> bytes = LayoutEventFile();
  const SpeechEventFile file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.HasSignature());
  EXPECT_EQ(file.ByteA(), 7);
  EXPECT_EQ(file.ByteB(), 9);
  EXPECT_EQ(file.EventCount(), 1);
  EXPECT_EQ(file.StateCount(), 3);
  EXPECT_EQ(file.LongestSentence(), 450);
  EXPECT_EQ(file.PriorityThreshold(), 20);
  EXPECT_EQ(file.StateBytesOffset(), 28u);

  const SpeechEventRecord e = file.FindEvent(71);
  ASSERT_TRUE(e.Valid());
  EXPECT_FALSE(file.FindEvent(70).Valid());
  EXPECT_EQ(e.Offset(), 32u);
  EXPECT_EQ(e.Lifetime(), 600);
  EXPECT_EQ(e.Priority(), 5);
  EXPECT_EQ(e.PhraseCount(), 3);
  EXPECT_EQ(e.ConditionCount(), 2);
  EXPECT_EQ(e.RuleCount(), 1);
  EXPECT_EQ(e.RepeatLimit(), -1);
  EXPECT_EQ(e.Chance(), 80);
  // N = 3, C = 2, R = 1: conditions at 20, the rule at 28, the pattern at 32 and the
  // phrases' required sets at 36, 38 and 40 of the record.
  EXPECT_EQ(e.ConditionsOffset() - e.Offset(), 20u);
  EXPECT_EQ(e.RulesOffset() - e.Offset(), 28u);
  EXPECT_EQ(e.PatternOffset() - e.Offset(), 32u);
  EXPECT_EQ(e.FollowUpsOffset() - e.Offset(), 44u);
  EXPECT_EQ(e.Condition(0).id, 11);
  EXPECT_EQ(e.Condition(0).argument, 1);
  EXPECT_EQ(e.Condition(0).kind, 3);
  EXPECT_EQ(e.Condition(1).id, 12);
  EXPECT_EQ(e.RuleArgument(0), 2);
  EXPECT_EQ(e.ArgumentPattern(), 0x9u);
  EXPECT_EQ(e.RequiredSet(0), 0x1);
  EXPECT_EQ(e.RequiredSet(1), 0x3);
  EXPECT_EQ(e.RequiredSet(2), 0x0);
  ASSERT_EQ(e.FollowUpCount(), 2);
  EXPECT_EQ(e.FollowUp(0), 72);
  EXPECT_EQ(e.FollowUp(1), 73);
  EXPECT_EQ(e.End() - e.Offset(), 50u);

  const SpeechPhraseRecord p = e.Phrase(1);
  EXPECT_EQ(p.Offset(), 144u);
  EXPECT_EQ(p.Weight(), 12u);
  EXPECT_EQ(p.ModeRule(), kModeNot2);
  EXPECT_EQ(p.SlotCount(), 1);
  EXPECT_EQ(p.VariableCount(), 1);
  EXPECT_EQ(p.RuleMask(0), 0x6u);
  EXPECT_EQ(p.VariablesOffset(), 144u + 16);
  const SpeechSlotRecord s = p.Slot(0);
  EXPECT_EQ(s.Offset(), 164u);
  EXPECT_EQ(s.BankId(), 300);
  EXPECT_EQ(s.Argument(), 1);
  EXPECT_EQ(s.BankChoice(), kChoiceByRow);
  EXPECT_EQ(s.AttributeCount(), 2);
  EXPECT_EQ(s.Source(1), kSourceBind);
  EXPECT_EQ(s.ConditionNumber(1), kNoCondition);
  EXPECT_EQ(s.Variable(1), kPhraseVariableBit);
  EXPECT_EQ(s.AllowedSet(0), 0xFFu);
  EXPECT_EQ(s.AllowedSet(1), 0xF0u);
  EXPECT_TRUE(ValidateSpeechEventFile(bytes.data(), bytes.size()));
}

TEST(SpeechEventFileTest, WeightsAndThePresentArgumentSet) {
  const struct {
    uint8_t code;
    uint32_t weight;
  } weights[] = {{0, 0}, {1, 1}, {31, 31}, {0x20, 0}, {0x21, 4}, {0x43, 48}, {0xFF, 31u << 14}};
  for (const auto& w : weights) EXPECT_EQ(SpeechPhraseRecord::WeightOf(w.code), w.weight) << int(w.code);

  // Argument 1 present when not 0, 2 when not -1, 3 never (code 3), 4 never (code 0).
  const uint32_t pattern = 1 | (2 << 2) | (3 << 4);
  const int32_t args[][4] = {{0, -1, 5, 5}, {7, -1, 5, 5}, {0, 0, 5, 5}, {-1, 3, 1, 1}};
  const uint16_t present[] = {0x0, 0x1, 0x2, 0x3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SpeechEventRecord::PresentSet(pattern, args[i], 4), present[i]) << i;
}

TEST(SpeechEventFileTest, StateBytesAndPhraseVariablesAreWrittenInPlace) {
  std::vector<uint8_t> bytes = LayoutEventFile();
  SpeechEventFile file(bytes.data(), bytes.size());
  file.ResetStateBytes();
  EXPECT_EQ(bytes[28], 255);
  EXPECT_EQ(bytes[30], 255);
  EXPECT_EQ(bytes[31], 0);  // padding after the three state bytes stays
  file.SetStateByte(1, 4);
  EXPECT_EQ(file.StateByte(1), 4);
  SpeechPhraseRecord p = file.Event(0).Phrase(2);
  p.SetVariable(0, 0xDEADBEEF);
  EXPECT_EQ(p.Variable(0), 0xDEADBEEFu);
  p.ClearVariables();
  EXPECT_EQ(p.Variable(0), 0u);
  EXPECT_TRUE(ValidateSpeechEventFile(bytes.data(), bytes.size()));

  // A view over const bytes reads only; reads outside the file give 0, writes there are
  // dropped.
  const std::vector<uint8_t> frozen = bytes;
  SpeechEventFile readOnly(static_cast<const uint8_t*>(frozen.data()), frozen.size());
  readOnly.SetStateByte(0, 9);
  EXPECT_EQ(readOnly.StateByte(0), 255);
  SpeechBytes raw(bytes.data(), bytes.size());
  EXPECT_EQ(raw.U32(bytes.size() - 2), 0u);
  raw.SetU32(bytes.size() - 2, 0xFFFFFFFF);
  EXPECT_EQ(raw.U8(bytes.size() - 2), bytes[bytes.size() - 2]);
}

TEST(SpeechEventFileTest, OnlyFormatThreeWithTwelveSlotsIsTaken) {
  const struct {
    uint8_t first, second;
    bool ok;
  } cases[] = {{3, 12, true}, {2, 12, false}, {3, 11, false}, {12, 3, false}, {0, 0, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = LayoutEventFile();
    bytes[0] = c.first;
    bytes[1] = c.second;
    EXPECT_EQ(SpeechEventFile(bytes.data(), bytes.size()).HasSignature(), c.ok);
    SpeechFileFault fault;
    EXPECT_EQ(ValidateSpeechEventFile(bytes.data(), bytes.size(), &fault), c.ok) << fault.text;
  }
  const uint8_t one[1] = {3};
  EXPECT_FALSE(SpeechEventFile(one, 1).HasSignature());
  EXPECT_FALSE(ValidateSpeechEventFile(one, 1));
  EXPECT_FALSE(ValidateSpeechEventFile(nullptr, 0));
}

TEST(SpeechBankHeaderTest, FieldsSitWhereTheLayoutPutsThem) {
  std::vector<uint8_t> bytes = LayoutBank();
  const SpeechBankHeader h(bytes.data(), bytes.size());
  EXPECT_EQ(h.BankId(), 300);
  EXPECT_EQ(h.Variant(), 2);
  EXPECT_EQ(h.AttributeBytes(), 2);
  EXPECT_TRUE(h.IsPartitioned());
  EXPECT_EQ(h.ClipCount(), 5);
  EXPECT_EQ(h.HistoryLength(), 3);
  EXPECT_EQ(h.BlockBytes(), 512u);
  EXPECT_EQ(h.EndBlocks(), 20);
  EXPECT_EQ(h.RowCount(), 2);
  // n = 2 and M = 5: value sets at 32 (12 + 5 x 4), the partition count at 40 and one enable
  // byte at 41.
  EXPECT_EQ(h.ValueSetsOffset(), 32u);
  EXPECT_EQ(h.PartitionOffset(), 40u);
  EXPECT_EQ(h.EnableBytes(), 1u);
  EXPECT_EQ(h.HistoryOffset(), 42u);
  EXPECT_EQ(h.RowTableOffset(), 46u);
  EXPECT_EQ(h.RowTableBytes(), 2u);
  EXPECT_EQ(h.End(), 48u);
  EXPECT_EQ(h.ValueSet(0), 0xAAu);
  EXPECT_EQ(h.ValueSet(1), 0x55u);
  EXPECT_EQ(h.PartitionCount(), 2);
  EXPECT_EQ(h.Attribute(1, 0), 3);
  EXPECT_EQ(h.Attribute(4, 0), 40);
  EXPECT_TRUE(h.IsAlias(2));
  EXPECT_EQ(h.AliasTarget(2), 0);
  EXPECT_FALSE(h.IsAlias(3));
  EXPECT_EQ(h.StartBlock(3), 9);
  EXPECT_TRUE(h.IsHistoryFresh());

  const bool rows[2][5] = {{true, true, true, false, true}, {true, true, false, false, false}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(h.InRow(r, c), rows[r][c]) << r << "," << c;
  // A clip value above 31 never plays but is no reason to refuse the bank.
  EXPECT_TRUE(ValidateSpeechBankHeader(bytes.data(), bytes.size()));
}

TEST(SpeechBankHeaderTest, ClipRangesFollowAliasesTheEndAndRows) {
  std::vector<uint8_t> bytes = LayoutBank();
  const SpeechBankHeader h(bytes.data(), bytes.size());
  const struct {
    int clip, row;
    uint64_t offset, length;
  } cases[] = {
      {0, 0, 0, 4 * 512},                 // up to clip 1's start
      {1, 0, 4 * 512, 5 * 512},           // up to clip 3's start, passing the alias 2
      {2, 0, 0, 4 * 512},                 // alias of 0
      {3, 0, 9 * 512, 11 * 512},          // the last non-alias clip ends at the end field
      {4, 0, 9 * 512, 11 * 512},          // alias of 3
      {1, 1, 20 * 512 + 4 * 512, 5 * 512},  // row 1 lies one whole audio further on
      {3, 1, 20 * 512 + 9 * 512, 11 * 512},
      {5, 0, 0, 0},                       // no such clip
  };
  for (const auto& c : cases) {
    const SpeechClipRange r = h.ClipRange(c.clip, c.row);
    EXPECT_EQ(r.offset, c.offset) << c.clip << "/" << c.row;
    EXPECT_EQ(r.length, c.length) << c.clip << "/" << c.row;
  }
  EXPECT_EQ(h.AudioBytes(), 2u * 20 * 512);
}

TEST(SpeechBankHeaderTest, EnableBitsAndTheHistoryRingAreWrittenInPlace) {
  std::vector<uint8_t> bytes = LayoutBank();
  SpeechBankHeader h(bytes.data(), bytes.size());
  h.SetEnabled(3, false);
  EXPECT_EQ(bytes[41], 0x17);
  EXPECT_FALSE(h.IsEnabled(3));
  EXPECT_TRUE(h.IsEnabled(4));
  h.SetEnabled(3, true);
  EXPECT_EQ(bytes[41], 0x1F);
  h.SetHistoryEntry(0, 4);
  h.SetHistoryPosition(1);
  EXPECT_EQ(bytes[42], 1);
  EXPECT_EQ(bytes[43], 4);
  EXPECT_FALSE(h.IsHistoryFresh());
  EXPECT_TRUE(ValidateSpeechBankHeader(bytes.data(), bytes.size()));
}

}  // namespace
