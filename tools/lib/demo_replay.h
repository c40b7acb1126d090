// The demo installation's replay: about 90 s of the demo field lapping the oval, made by code.
// The ten race cars and the pace car are open-ended entries; each car runs in a lane of the
// racing surface at a steady pace along the lap, with its speed, heading, banking and turn
// rate taken from the track description, and is sampled every 1/8 s as a full state (the
// replay fidelity 1). Every crossing of a timing line is a race-control line crossing, so
// laps and places follow in playback. Two bookmarks mark a stretch to cut a clip from.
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
inline constexpr float kSampleInterval = 0.125f;
// A frame gathers the records of this span after its first one.
inline constexpr float kFrameSpan = 0.02f;
inline constexpr float kBookmarkTimes[2] = {20.0f, 50.0f};
inline constexpr int kPlayerSlot = 0;
inline constexpr int kSessionKind = 7;  // a race

// The header's entries and bookmarks (counts and duration as the frames give them).
vcr::Header DemoHeader();
// Every record in time order: samples and line crossings, each with its time.
std::vector<EventRecord> DemoRecords();
// The whole file uncompressed: the header, then the frames.
std::vector<uint8_t> DemoReplayBytes();

}  // namespace demo_replay
