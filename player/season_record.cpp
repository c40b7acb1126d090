// SeasonRecord, least form: no season behind it yet.
#include "player/season_record.h"

SeasonRecord& GetSeasonRecord() {
  static SeasonRecord record;
  return record;
}

void SeasonRecord::UpdateCurrent() {}
