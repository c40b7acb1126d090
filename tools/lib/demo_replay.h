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
#include <string>
#include <vector>

#include "replay/replay_controls.h"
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

// The player's camera keys pressed during the demo race (seconds from the recording's
// start), kept beside the replay in its control-event file, so that its playback changes
// cameras as a recorded race does: the trackside, onboard, swingman and drivable groups.
inline constexpr char kControlFile[] = "VCR/Demo Oval Exhibition.rhf";
struct ControlPress {
  int scanCode;
  float from;
  float to;
};
inline constexpr ControlPress kControlPresses[] = {
    {201, 6.0f, 6.25f}, {199, 20.0f, 20.25f}, {209, 38.0f, 38.25f}, {210, 55.0f, 55.25f}, {201, 72.0f, 72.25f}};
// The presses as a control table, times from 0.
ReplayControls DemoControls();

// The names and the entries the recording is opened with.
vcr::Header DemoHeader();
// The whole file uncompressed, as the tape saves it at compression level 0 (empty when the
// recording could not be made). With a shorter `length` the same race is recorded up to that
// time only: the integration tests that watch a replay play through take its first seconds.
std::vector<uint8_t> DemoReplayBytes(float length = kLength);
// The recording of `length` seconds written to `path` at gzip level 9, as the game saves
// replays; false (with a message on stderr) when it could not be made or written.
bool WriteDemoReplay(const std::string& path, float length = kLength);

}  // namespace demo_replay
