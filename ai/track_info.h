// TrackInfo: the track description (track type and segment fractions) of the session.
// Least form: nothing is read yet; the AI subsystem puts the real description here.
#pragma once

class TrackInfo {
 public:
  void ReadTrackType();
};

TrackInfo& GetTrackInfo();
