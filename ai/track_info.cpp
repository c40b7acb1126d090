// TrackInfo, least form: every call the lifecycle makes, with no work yet.
#include "ai/track_info.h"

TrackInfo& GetTrackInfo() {
  static TrackInfo manager;
  return manager;
}

void TrackInfo::ReadTrackType() {}
