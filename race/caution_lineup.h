// CautionLineup: the order in which the cars line up behind the pace car under caution and
// restart, in an outside and an inside line of at most ten cars each.
// Least form: what the race events hand it, each noted in the call log; the caution rules
// put the real line-up here.
#pragma once

#include <cstdint>

class CautionLineup {
 public:
  static constexpr int kMaxPerLine = 10;
  static constexpr int kMaxEntries = 2 * kMaxPerLine;

  // One line-up byte per entry, outside line first: bits 0-5 the car, bit 6 the holding flag,
  // bit 7 set for the inside line. The change time is noted when any entry differs.
  void TakeBroadcast(const uint8_t* entries, int count, float time);
  void Remove(int slot);
  void Reinsert(int slot, float time);
  void Recheck(int slot);
  // Empties the line-up.
  void Clear() { count_ = 0; }

  // True when the car (slot id) stands in the line-up's outside line.
  bool IsInOutsideLine(int slot) const {
    for (int i = 0; i < count_; ++i) {
      if ((entries_[i] & 63) == slot) return (entries_[i] & 128) == 0;
    }
    return false;
  }
  int GetCount() const { return count_; }
  uint8_t GetEntry(int i) const { return i >= 0 && i < count_ ? entries_[i] : 0; }
  float GetChangeTime() const { return changeTime_; }

 private:
  uint8_t entries_[kMaxEntries] = {};
  int count_ = 0;
  float changeTime_ = 0.0f;
};

CautionLineup& GetCautionLineup();
