// Fuzzes the speech file check and views: any bytes, taken as an event file and as a bank
// header, are checked and walked without overrunning; a file the check accepts keeps every
// record and clip range it names inside the file, and stays accepted after the writes the
// speech library makes in place (state bytes, phrase variables, enable bits, history).
#include <cstdint>
#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
