// Fuzzes the speech file check and views: any bytes, taken as an event file and as a bank
// header, are checked and walked without overrunning; a file the check accepts keeps every
// record and clip range it names inside the file, and stays accepted after the writes the
// speech library makes in place (state bytes, phrase variables, enable bits, history).
// Then the same bytes, read as an event file and banks followed by a script, drive the speech
// library through posts and plays: every range it plays must lie inside its bank's audio.
#include <cstdint>
#include <vector>

#include "audio/speech_events.h"
#include "audio/speech_files.h"

using namespace speech;

namespace {

// Walks the event file's records through the views, at most a few of each; with `checked`
// every record must lie in the file.
void WalkEvents(SpeechEventFile& file, bool checked, uint8_t fill) {
  const SpeechBytes& b = file.Bytes();
  // Unchecked bytes can name huge counts: a few of each show the views stay in the file.
  const int cap = checked ? 0x10000 : 8;
  const int events = file.EventCount() < cap ? file.EventCount() : cap;
  for (int i = 0; i < events; ++i) {
    const SpeechEventRecord e = file.Event(i);
    if (checked && !b.Has(e.Offset(), e.End() - e.Offset())) __builtin_trap();
    for (int k = 0; k < e.ConditionCount(); ++k) (void)e.Condition(k);
    for (int k = 0; k < e.RuleCount(); ++k) (void)e.RuleArgument(k);
    for (int k = 0; k < e.PhraseCount() && k < cap; ++k) {
      SpeechPhraseRecord p = e.Phrase(k);
      (void)e.RequiredSet(k);
      if (checked && !b.Has(p.Offset(), p.End() - p.Offset())) __builtin_trap();
      for (int r = 0; r < p.RuleMaskCount() && r < cap; ++r) (void)p.RuleMask(r);
      for (int v = 0; v < p.VariableCount() && v < cap; ++v) p.SetVariable(v, 0x01010101u * fill);
      const int slots = p.SlotCount() < 16 ? p.SlotCount() : 16;
      for (int s = 0; s < slots; ++s) {
        const SpeechSlotRecord slot = p.Slot(s);
        if (checked && !slot.InFile()) __builtin_trap();
        for (int a = 0; a < 4; ++a) (void)(slot.Source(a) + slot.ConditionNumber(a) + slot.Variable(a) + slot.AllowedSet(a));
      }
    }
    const int followUps = e.FollowUpCount() < cap ? e.FollowUpCount() : cap;
    for (int k = 0; k < followUps; ++k) (void)e.FollowUp(k);
  }
  if (events > 0 && checked && !file.FindEvent(file.Event(events - 1).Id()).Valid()) __builtin_trap();
  for (int i = 0; i < file.StateCount() && i < cap; ++i) file.SetStateByte(i, uint8_t(fill + i));
}

void WalkBank(SpeechBankHeader& h, bool checked, uint8_t fill) {
  const int m = h.ClipCount();
  const int lastRow = h.RowCount() > 0 ? h.RowCount() - 1 : 0;
  for (int c = 0; c < m; ++c) {
    for (int k = 0; k < h.AttributeBytes(); ++k) (void)h.Attribute(c, k);
    for (int row : {0, lastRow}) {
      const SpeechClipRange r = h.ClipRange(c, row);
      if (checked && r.offset + r.length > h.AudioBytes()) __builtin_trap();
      if (h.RowCount() > 0) (void)h.InRow(row, c);
    }
    if (h.IsPartitioned()) h.SetEnabled(c, ((fill >> (c % 8)) & 1) != 0);
  }
  if (checked && h.End() > h.Bytes().Size()) __builtin_trap();
  for (int k = 0; k < h.AttributeBytes(); ++k) (void)h.ValueSet(k);
  if (h.HistoryLength() > 0 && m > 0) {
    for (int k = 0; k < h.HistoryLength(); ++k) h.SetHistoryEntry(k, uint8_t((fill + k) % m));
    h.SetHistoryPosition(uint8_t(fill % h.HistoryLength()));
  }
}

// Takes `n` bytes, or what is left.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  size_t Left() const { return size - at; }
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return uint16_t(U8() | (U8() << 8)); }
  std::vector<uint8_t> Take(size_t n) {
    if (n > Left()) n = Left();
    std::vector<uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  }
};

uint32_t g_clock = 0;
uint32_t FuzzClock() { return g_clock; }

void CheckedPlay(const SpeechEvents::PlaySegment& s) {
  const SpeechBankHeader bank = SpeechEvents::GetBank(int(s.bank));
  if (bank.Bytes().Data() == nullptr || uint64_t{s.offset} + s.length > bank.AudioBytes()) __builtin_trap();
}

// u16 event file length, the event file, u8 bank count, per bank u16 length and the header,
// then the script.
void RunLibrary(const uint8_t* data, size_t size) {
  namespace se = SpeechEvents;
  Input in{data, size};
  std::vector<uint8_t> events = in.Take(in.U16());
  const int bankCount = in.U8() % 8;
  std::vector<uint8_t> banks[8];
  for (int i = 0; i < bankCount; ++i) banks[i] = in.Take(in.U16());
  SpeechBankHeader table[8];
  g_clock = 0;
  se::Init(&CheckedPlay, 0, 44100);
  se::GetHostCallbacks()->clock = &FuzzClock;
  se::SetBankTable(8, table);
  for (int i = 0; i < bankCount; ++i) se::RegisterBank(banks[i].data(), banks[i].size());
  se::LoadEventFile(events.data(), events.size(), 0);
  const uint8_t a = events.size() > 9 ? events[8] : 0;
  const uint8_t b = events.size() > 9 ? events[9] : 0;
  int plays = 0;
  for (int op = 0; op < 256 && in.Left() > 0; ++op) {
    const uint8_t code = in.U8();
    switch (code % 8) {
      case 0: {
        const uint16_t id = in.U16();
        const int count = in.U8() % 21;  // 20 is refused
        int32_t args[20] = {};
        for (int k = 0; k < count; ++k) args[k] = int32_t(int8_t(in.U8()));
        se::PostArgs(se::MakeEventKey(a, b, id), count, args);
        break;
      }
      case 1:
        if (plays++ < 32) se::PlayNext(in.U8() % 9);
        break;
      case 2:
        g_clock += in.U8();
        break;
      case 3:
        se::SetVariant(in.U8());
        break;
      case 4:
        se::ClearQueue();
        break;
      case 5:
        if (plays++ < 32) se::Prepare(in.U8() % 9);
        break;
      case 6:
        if (plays++ < 32) se::PlayChannelNow(in.U8() % 9);
        break;
      default: {
        const uint8_t m = in.U8();
        se::SetChannelMode(m % 3, (m >> 2) % 8);
        break;
      }
    }
  }
  se::Shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunLibrary(data, size);
  const uint8_t fill = size > 0 ? data[size - 1] : 0;
  {
    std::vector<uint8_t> bytes(data, data + size);
    SpeechEventFile file(bytes.data(), bytes.size());
    const bool ok = ValidateSpeechEventFile(bytes.data(), bytes.size());
    WalkEvents(file, ok, fill);
    if (ok && !ValidateSpeechEventFile(bytes.data(), bytes.size())) __builtin_trap();
  }
  {
    std::vector<uint8_t> bytes(data, data + size);
    SpeechBankHeader bank(bytes.data(), bytes.size());
    const bool ok = ValidateSpeechBankHeader(bytes.data(), bytes.size());
    WalkBank(bank, ok, fill);
    if (ok && !ValidateSpeechBankHeader(bytes.data(), bytes.size())) __builtin_trap();
  }
  return 0;
}
