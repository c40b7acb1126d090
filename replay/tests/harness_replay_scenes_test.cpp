// Scenes of the harness recorded with its recording option on and played back in a session of
// their own:
// - a light car knocks one of the demo oval's cones at 20 m/s: the cone's drawn pose at each
//   time its motion was recorded is the recorded pose, within the codec's quantum, whether
//   the cursor got there by playing forwards or by seeking back;
// - a car driven into the outer wall at 30 m/s: in playback the body shows the recording's
//   dent after the hit, is at rest after a seek to before it, and shows the same dent (not a
//   second one on top) after playing through the hit again;
// - a car scraping the outer wall: its sparks in playback, the same each time it is played;
// - camera and viewed-car changes while playing, scanning back and stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/specialfx.h"
#include "presentation/tests/harness_wall_aim.h"
#include "presentation/vehgfx.h"
#include "presentation/vehgfx_damage.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "race/tests/race_control_plan.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "tests/harness/particles_born.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/demo_trackside.h"
#include "tools/lib/track_description.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/effects_state.h"
#include "vehicles/tests/harness_trackside_plan.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace harness_replay_scenes_test {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;
using M = DynObjectManager;

using trackside_plan::Facing;
using trackside_plan::OneLightCar;
using trackside_plan::ToF;

// The harness recording its sessions, one whole-field tick per frame.
HarnessOptions RecordedFieldTicks() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  o.recordReplays = true;
  return o;
}

// One light car in the race under the green.
SessionPlan OneLightCarRacing() {
  SessionPlan plan{{kModeSimplified}};
  plan.sessionPhase = 5;
  return plan;
}

// Starts a session that plays the replay `name` back as the front end starts one (the name
// set, mode 2); true when the replay opened.
bool PlayBack(RaceHarness& h, const std::string& name, const SessionPlan& plan) {
  GetReplay().SetReplayName(name.c_str());
  GetReplay().SetState(Replay::kStatePlayingBack);
  return h.BeginSession(plan) && GetReplay().GetTape().IsOpenForPlayback();
}

TEST(HarnessReplayCone, AKnockedConeMovesInPlaybackAsRecorded) {
  RaceHarness h(RecordedFieldTicks());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(OneLightCar()));
  ASSERT_EQ(GetReplay().GetState(), Replay::kStateRecording);
  DynObjectManager& objects = GetDynObjectManager();
  const track::TrackDescription track;
  const trackside_plan::ConeRun run = trackside_plan::AlongTheApron(track);
  const int coneIndex = run.cone;
  ASSERT_GT(objects.GetKindCount(M::kKindCone), coneIndex);
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  GetDynMan().GetSlot(0)->SetScriptedControl(true);
  // The cone's recorded states by their time.
  std::map<float, Vec3f> recorded;
  int frame = 0;
  bool stopped = false;
  h.RunSeconds(4.0, [&](RaceHarness&) {
    if (++frame == 1) {
      car.SetMotion(run.start, Facing(run.direction), run.direction * trackside_plan::kConeSpeed);
      car.SetControls(0.0f, 0.0f, 0.0f);
    }
    const DynBody& cone = *objects.GetBody(M::kKindCone, coneIndex);
    if (!stopped && Length(ToF(cone.body.velocity)) > 0.5f) {
      // The car stops where it is, clear of the flying cone.
      car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f());
      stopped = true;
    }
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      if (r.GetClass() != EventRecord::kClassState || r.GetType() != M::kKindCone + 1) continue;
      if (PackedState::UnpackObjectState(r.Payload()).index != coneIndex) continue;
      recorded[r.GetArgumentFloat()] = PackedState::UnpackObjectState(r.Payload()).position;
    }
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(stopped);
  ASSERT_GE(recorded.size(), 3u);
  const Vec3f placed = recorded.begin()->second;
  EXPECT_GT(Length(recorded.rbegin()->second - placed), 1.0f);
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();

  ASSERT_TRUE(PlayBack(h, name, OneLightCar()));
  Replay& replay = GetReplay();
  const Instance* drawn = objects.GetBody(M::kKindCone, coneIndex)->GetInstance();
  ASSERT_NE(drawn, nullptr);
  // Each recorded state but the last (which has no later one to pair with): reached by
  // playing forwards, then by seeking back to each in turn from the end.
  auto check = [&](float t, const Vec3f& want, const char* how) {
    const Vec3f got = drawn->Position();
    EXPECT_NEAR(got.x, want.x, 1.0f / 64.0f) << how << " at " << t;
    EXPECT_NEAR(got.y, want.y, 1.0f / 128.0f) << how << " at " << t;
    EXPECT_NEAR(got.z, want.z, 1.0f / 64.0f) << how << " at " << t;
  };
  const std::vector<std::pair<float, Vec3f>> states(recorded.begin(), std::prev(recorded.end()));
  replay.SetPlaybackCommand(Replay::kCommandStop);
  for (const auto& [t, pose] : states) {
    if (t - 0.01f < replay.GetTape().GetStartTime()) continue;
    // A forward step of play onto the recorded time.
    replay.SeekTo(t - 0.01f);
    replay.ApplyAtCursor();
    replay.SetPlaybackCommand(Replay::kCommandPlay);
    replay.StepPlayback(0.01);
    replay.SetPlaybackCommand(Replay::kCommandStop);
    check(replay.GetTape().GetTime(), pose, "played");
  }
  for (auto it = states.rbegin(); it != states.rend(); ++it) {
    replay.SeekTo(it->first);
    replay.ApplyAtCursor();
    check(it->first, it->second, "sought back");
  }
  h.EndSession();
}


std::vector<Vec3f> Positions(const DeformablePart& part) {
  std::vector<Vec3f> out;
  for (const DeformablePart::MeshTable& t : part.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) out.push_back(v.current);
  }
  return out;
}

// The largest distance between two lists of vertex positions (infinite when they differ in
// length).
float Farthest(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
  if (a.size() != b.size()) return INFINITY;
  float most = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, Length(a[i] - b[i]));
  return most;
}

float MostDisplaced(const DeformablePart& part) {
  float most = 0.0f;
  for (const DeformablePart::MeshTable& t : part.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) most = std::max(most, Length(v.current - v.rest));
  }
  return most;
}

TEST(HarnessReplayWallHit, TheDentComesAndGoesWithTheCursor) {
  RaceHarness h(RecordedFieldTicks());
  ASSERT_TRUE(h.Start());
  const SessionPlan plan = OneLightCarRacing();
  ASSERT_TRUE(h.BeginSession(plan));
  ASSERT_EQ(GetReplay().GetState(), Replay::kStateRecording);
  {
    Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
    bool placed = false;
    int frame = 0;
    // A second of driving before the aim, so that the replay holds the car before the hit.
    h.RunFrames(100, [&](RaceHarness&) {
      if (!placed && ++frame == 40) {
        GetPlayerFile().drivingAids.invulnerability.Set(false);
        GetPlayerFile().drivingAids.autopit.Set(false);
        wall_aim::AimAtOuterWall(car, 30.0f);
        car.SetControls(0.0f, 0.0f, 0.0f);
        placed = true;
      }
      return RaceHarness::kGoOn;
    });
  }
  const DeformablePart& recordedBody = *GetDynMan().GetSlot(0)->GetVehicle().GetGraphics().GetDeformablePart(0);
  ASSERT_FALSE(recordedBody.history.empty());
  const std::vector<Vec3f> dented = Positions(recordedBody);
  const float firstHit = recordedBody.history.front().time;
  const float lastHit = recordedBody.history.back().time;
  const size_t impacts = recordedBody.history.size();
  ASSERT_GT(MostDisplaced(recordedBody), 0.01f);
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();

  ASSERT_TRUE(PlayBack(h, name, plan));
  Replay& replay = GetReplay();
  const ReplayTape& tape = replay.GetTape();
  ASSERT_GT(tape.GetEndTime(), lastHit + 0.1f);
  const DeformablePart& body = *GetDynMan().GetSlot(0)->GetVehicle().GetGraphics().GetDeformablePart(0);
  auto playTo = [&](float until) {
    replay.SetPlaybackCommand(Replay::kCommandPlay);
    for (int guard = 0; guard < 400 && tape.GetTime() < until && tape.GetWrapCount() == 0; ++guard) {
      h.RunFrames(1);
    }
    replay.SetPlaybackCommand(Replay::kCommandStop);
    h.RunFrames(1);
  };
  EXPECT_FLOAT_EQ(MostDisplaced(body), 0.0f);
  playTo(lastHit + 0.1f);
  EXPECT_LT(Farthest(Positions(body), dented), 1e-4f) << "played through the hit";
  EXPECT_EQ(body.history.size(), impacts);
  // Back to before the hit: at rest.
  replay.SeekTo(firstHit - 0.05f);
  h.RunFrames(1);

  EXPECT_FLOAT_EQ(MostDisplaced(body), 0.0f) << "sought back before the hit";
  // Through it again: the same dent.
  playTo(lastHit + 0.1f);
  EXPECT_LT(Farthest(Positions(body), dented), 1e-4f) << "played through the hit again";
  // The impacts were taken once: playing through them again adds none.
  EXPECT_EQ(body.history.size(), impacts);
  h.EndSession();
}


// The sparks of a wall scrape in playback: a car sliding along the outer wall is recorded; in
// playback the car throws sparks exactly while its recorded effects state has spark emitters
// set, the scrape's marks are on the wall, and a replay rewound and played through the
// scrape again shows sparks born at the same times in the same numbers. The sparks move once
// a frame, by the replay's step.
TEST(HarnessReplaySparks, AScrapeThrowsTheSameSparksEachTimeItIsPlayed) {
  RaceHarness h(RecordedFieldTicks());
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.specialFX.Set(SpecialFX::kMaxDetail);
  const SessionPlan plan = OneLightCarRacing();
  ASSERT_TRUE(h.BeginSession(plan));
  ASSERT_EQ(GetReplay().GetState(), Replay::kStateRecording);
  GetPlayerFile().drivingAids.invulnerability.Set(false);
  SpecialFX& fx = GetSpecialFX();
  ASSERT_NE(fx.GetSparkReaction(), nullptr);
  // The car's recorded effects states: whether each had spark emitters set, by time.
  std::map<float, bool> sparking;
  int recordedSparks = 0;
  {
    Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
    const track::TrackDescription track;
    const double s = 60.0;
    const Vec3f ahead = ToF(track.Heading(s)), left = ToF(track.Left(s));
    const float yaw = 0.3f;  // towards the outer wall
    const Vec3f forward = ahead * std::cos(yaw) - left * std::sin(yaw);
    const Vec3f position = ToF(track.SurfacePoint(s, -5.0)) + Vec3f(0, 0.55f, 0);
    const double start = fx.Context().Now();
    int frame = 0;
    h.RunFrames(70, [&](RaceHarness&) {
      // Half a second of the car standing, so that the replay begins before the scrape.
      if (++frame == 20) car.SetMotion(position, Facing(forward), forward * 30.0f);
      if (frame >= 20) car.SetControls(0.0f, 0.0f, 0.0f);
      recordedSparks = std::max(recordedSparks, harness::BornSince(reaction_kind::kSpark, start));
      for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
        if (r.GetClass() != EventRecord::kClassAppearance || r.GetType() != 2 || r.GetSubIndex() != 0) continue;
        EffectsState state;
        EXPECT_TRUE(DecodeEffectsState(r.Payload(), r.GetSize(), &state));
        sparking[r.GetArgumentFloat()] = state.sparkMask != 0;
      }
      return RaceHarness::kGoOn;
    });
  }
  ASSERT_GT(recordedSparks, 0) << "the scrape threw no sparks while recorded";
  float firstSparks = -1.0f, lastSparks = -1.0f;
  for (const auto& [t, on] : sparking) {
    if (!on) continue;
    if (firstSparks < 0.0f) firstSparks = t;
    lastSparks = t;
  }
  ASSERT_GT(firstSparks, 0.0f) << "no recorded effects state carries sparks";
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();

  ASSERT_TRUE(PlayBack(h, name, plan));
  Replay& replay = GetReplay();
  const ReplayTape& tape = replay.GetTape();
  ASSERT_LT(tape.GetStartTime(), firstSparks - 0.2f);
  // Sparks near the cars are not pushed aside, so that each one's flight is its own.
  GetPlayerFile().graphics.sparkFlow.Set(0);
  TerrainReaction& sparks = *fx.GetSparkReaction();
  // The recorded state in force at a time: sparks or none.
  auto sparkingAt = [&](double t) {
    auto at = sparking.upper_bound(static_cast<float>(t));
    return at != sparking.begin() && std::prev(at)->second;
  };
  // Plays from a little before the first sparks to a little after the last, one frame at a
  // time; the sparks born on the way, by birth time.
  const float from = firstSparks - 0.2f;
  const int frames = static_cast<int>((lastSparks + 0.3f - from) * 40.0f);
  int movedChecks = 0;
  auto play = [&]() {
    std::map<double, int> born;
    replay.SetPlaybackCommand(Replay::kCommandStop);
    replay.SeekTo(from);
    h.RunFrames(1);
    replay.SetPlaybackCommand(Replay::kCommandPlay);
    for (int i = 0; i < frames; ++i) {
      // Each live spark before the frame: its number, birth, place and velocity.
      struct Before {
        double birth;
        Vec3f position, velocity;
      };
      std::map<int, Before> before;
      for (int k = 0; k < sparks.liveCount; ++k) {
        const ParticleState& p = sparks.LiveState(k);
        before[p.index] = {p.birth, p.position, p.velocity};
      }
      h.RunFrames(1);
      const double now = tape.GetTime();
      const float step = static_cast<float>(replay.GetElapsedTime());
      for (int k = 0; k < sparks.liveCount; ++k) {
        const ParticleState& p = sparks.LiveState(k);
        EXPECT_LE(p.birth, now) << "a spark born after the cursor";
        if (p.birth > now - step * 0.5) ++born[p.birth];
        const auto was = before.find(p.index);
        if (was == before.end() || was->second.birth != p.birth) continue;
        // Unless it bounced off the ground this frame, a spark fell by one step's gravity
        // and moved by one step of its velocity: once, not twice.
        const Vec3f fell = was->second.velocity - Vec3f(0.0f, 9.81f * step, 0.0f);
        if (Length(p.velocity - fell) > 1e-3f) continue;
        EXPECT_LT(Length(p.position - (was->second.position + was->second.velocity * step)), 1e-3f);
        ++movedChecks;
      }
    }
    replay.SetPlaybackCommand(Replay::kCommandStop);
    return born;
  };
  const std::map<double, int> first = play();
  ASSERT_FALSE(first.empty()) << "no sparks in playback";
  for (const auto& [birth, n] : first) EXPECT_TRUE(sparkingAt(birth)) << "sparks at " << birth << " where none were recorded";
  EXPECT_GT(movedChecks, 0);
  // The scrape's marks are on the wall.
  EXPECT_GT(harness::BornSince(reaction_kind::kWallSkid, from), 0);
  // Rewound by a reverse scan, then played through the scrape again.
  replay.SetPlaybackCommand(2);
  h.RunFrames(10);
  const std::map<double, int> again = play();
  EXPECT_EQ(again, first);
  h.EndSession();
}

// Camera and viewed-car changes in playback: the same script of play, reverse scan and stop
// run twice from one time, once with the camera keys pressed along the way. The replay's
// step is positive playing, negative scanning back and 0 stopped; the swingman camera keeps
// to the viewed car; and the cars' poses at each cursor time are the same either way.
TEST(HarnessReplayCameras, SwitchingCamerasAndCarsLeavesThePosesAlone) {
  HarnessOptions o;
  o.recordReplays = true;
  o.seed = 9;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(5)));
  h.RunSeconds(3.0);
  const std::string name = GetReplay().GetReplayName();
  h.EndSession();

  ASSERT_TRUE(PlayBack(h, name, race_control_plan::TenCarRace(5)));
  Replay& replay = GetReplay();
  const ReplayTape& tape = replay.GetTape();
  CameraManager& cams = GetCameraManager();
  DynMan& dyn = GetDynMan();
  struct Step {
    int command, frames, sign;
  };
  const Step script[] = {{Replay::kCommandPlay, 30, 1}, {3, 30, -1}, {Replay::kCommandStop, 10, 0}};
  // What the camera keys do, asked of the camera manager directly: in playback the keyboard
  // reads the recorded keys, not the live ones.
  const std::function<void()> switches[] = {
      [&] { cams.SelectCameraGroup(CameraManager::kGroupTrackside, 0); },
      [&] { cams.CycleTargetVehicle(1); },
      [&] { cams.SelectCameraGroup(CameraManager::kGroupSwingman, 0); },
      [&] { cams.SelectCameraGroup(CameraManager::kGroupOnboard, 0); },
      [&] { cams.CycleTargetVehicle(1); },
      [&] { cams.SelectCameraGroup(CameraManager::kGroupSwingman, 0); }};
  int swingmanChecks = 0;
  auto run = [&](bool switching) {
    std::map<float, std::vector<Vec3f>> poses;
    replay.SetPlaybackCommand(Replay::kCommandStop);
    h.RunFrames(1, [&](RaceHarness&) {
      replay.SeekToFraction(0.5f);
      return RaceHarness::kGoOn;
    });
    h.RunFrames(1);
    int n = 0;
    for (const Step& s : script) {
      replay.SetPlaybackCommand(s.command);
      for (int i = 0; i < s.frames; ++i, ++n) {
        const bool change = switching && n % 4 == 1;
        const size_t which = static_cast<size_t>(n / 4) % std::size(switches);
        h.RunFrames(1, [&](RaceHarness&) {
          if (change) switches[which]();
          return RaceHarness::kGoOn;
        });
        const double step = replay.GetElapsedTime();
        if (s.sign > 0) {
          EXPECT_GT(step, 0.0) << n;
        } else if (s.sign < 0) {
          EXPECT_LT(step, 0.0) << n;
        } else {
          EXPECT_EQ(step, 0.0) << n;
        }
        const CameraDef* cam = cams.GetCurrentCamera();
        if (switching && cam != nullptr && cam->GetName() == "Swingman" && dyn.GetViewedSlot() != nullptr) {
          EXPECT_LT(Length(cam->GetCurrentPosition() - dyn.GetViewedSlot()->GetVehicle().GetPosition()), 20.0f) << n;
          ++swingmanChecks;
        }
        std::vector<Vec3f>& at = poses[tape.GetTime()];
        at.clear();
        for (const harness::CarSnapshot& c : h.TakeSnapshot().cars) at.push_back(c.position);
      }
    }
    return poses;
  };
  const auto plain = run(false);
  const int viewed = dyn.GetViewedIndex();
  const auto switched = run(true);
  EXPECT_NE(dyn.GetViewedIndex(), viewed) << "the switches changed no viewed car";
  EXPECT_GT(swingmanChecks, 0);
  ASSERT_EQ(plain.size(), switched.size());
  for (const auto& [t, cars] : plain) {
    const auto other = switched.find(t);
    ASSERT_NE(other, switched.end()) << t;
    ASSERT_EQ(cars.size(), other->second.size()) << t;
    for (size_t i = 0; i < cars.size(); ++i) EXPECT_LT(Length(cars[i] - other->second[i]), 1e-5f) << t;
  }
  h.EndSession();
}

}  // namespace harness_replay_scenes_test
