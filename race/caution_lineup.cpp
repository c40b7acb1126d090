// CautionLineup, least form.
#include "race/caution_lineup.h"

#include <cstring>

#include "shell/call_log.h"

CautionLineup& GetCautionLineup() {
  static CautionLineup lineup;
  return lineup;
}

void CautionLineup::TakeBroadcast(const uint8_t* entries, int count, float time) {
  LogCall("CautionLineup::TakeBroadcast");
  if (count < 0) count = 0;
  if (count > kMaxEntries) count = kMaxEntries;
  if (count != count_ || std::memcmp(entries, entries_, static_cast<size_t>(count)) != 0) changeTime_ = time;
  std::memcpy(entries_, entries, static_cast<size_t>(count));
  count_ = count;
}

void CautionLineup::Remove(int slot) { LogCall("CautionLineup::Remove", slot); }
void CautionLineup::Reinsert(int slot, float /*time*/) { LogCall("CautionLineup::Reinsert", slot); }
void CautionLineup::Recheck(int slot) { LogCall("CautionLineup::Recheck", slot); }
