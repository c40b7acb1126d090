// The demo installation's replay: about 90 s of the demo field lapping the oval, recorded by
// the replay tape from cars made by code. The ten race cars and the pace car are open-ended
// entries; each car runs in a lane of the racing surface at a steady pace along the lap, with
// its speed, heading, banking and turn rate taken from the track description. The tape
// records them at fidelity 1 (a full state every 1/8 s) on a clock that advances 1/8 s a
// frame, with the thinning of the recording steps held off so every car keeps its even
// samples (the save thins only the last pending ones). Every crossing of a timing line is a
// race-control line crossing, posted in the frame it falls in, so laps and places follow in
// playback. Two bookmarks, dropped during the recording, mark a stretch to cut a clip from.
// Shared by the generator and its read-back test.
#pragma once

#include <cstdint>
#include <vector>

#include "replay/vcr_format.h"

namespace demo_replay {

// Below the installation root; a recording of the oval is named after the track ("Demo
// Oval.Vcr"), so none ever replaces this one.
inline constexpr char kFile[] = "VCR/Demo Oval Exhibition.Vcr";
inline constexpr char kTrackName[] = "Oval.scn";
inline constexpr char kAiDatabaseName[] = "Oval.AIW";
inline constexpr float kLength = 90.0f;
// The recording's fidelity, its sample interval and the frame step of its clock.
inline constexpr int kFidelity = 1;
inline constexpr float kSampleInterval = 0.125f;
inline constexpr float kBookmarkTimes[2] = {20.0f, 50.0f};
inline constexpr int kPlayerSlot = 0;
inline constexpr int kSessionKind = 7;  // a race

// The names and the entries the recording is opened with.
vcr::Header DemoHeader();
// The whole file uncompressed, as the tape saves it at compression level 0 (empty when the
// recording could not be made).
std::vector<uint8_t> DemoReplayBytes();

}  // namespace demo_replay
