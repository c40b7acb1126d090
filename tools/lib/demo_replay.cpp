// The demo replay's cars, samples and line crossings, recorded by the replay tape.
#include "tools/lib/demo_replay.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/timer/tick_clock.h"
#include "engine/util/data_file.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/recorded_car.h"
#include "replay/replay_tape.h"
#include "shell/config.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/track_description.h"

namespace demo_replay {

namespace {

constexpr int kRaceCars = demo_drivers::kDriverCount;
constexpr int kPaceSlot = EventRecord::kPaceCarIndex;
// The car's reference point above the racing surface, along the surface's normal.
constexpr double kRideHeight = 0.35;
// Half the step of the central differences that give speed, acceleration and turn rate.
constexpr double kDiff = 0.01;
constexpr double kPi = 3.14159265358979323846;

// A car's steady run: its distance along the centre line is s0 + pace x time, in a lane of
// the racing surface. The four lanes run at slightly different paces, so cars of different
// lanes pass each other and the places change; the cars of one lane keep their gaps.
struct Runner {
  int slot;
  double s0;    // metres along the lap at time 0 (negative: short of the line)
  double lane;  // lateral offset, positive towards the infield
  double pace;  // metres of centre line per second
};

std::vector<Runner> Runners() {
  static constexpr double kLanes[4] = {-6.0, -2.5, 1.0, 4.5};
  std::vector<Runner> runners;
  for (int i = 0; i < kRaceCars; ++i) {
    runners.push_back({i, -6.0 - 8.0 * i, kLanes[i % 4], 48.0 + 0.8 * (i % 4)});
  }
  // The pace car keeps to the inside, slower, ahead of the field at the start.
  runners.push_back({kPaceSlot, 60.0, 7.5, 38.0});
  return runners;
}

const track::TrackDescription& Track() {
  static const track::TrackDescription d;
  return d;
}

Vec3d Position(const Runner& r, double time) {
  const track::TrackDescription& d = Track();
  const double s = d.Wrap(r.s0 + r.pace * time);
  const Vec3d p = d.SurfacePoint(s, r.lane);
  const Vec3d n = d.SurfaceNormal(s);
  return Vec3d(p.x + n.x * kRideHeight, p.y + n.y * kRideHeight, p.z + n.z * kRideHeight);
}

Vec3d Difference(const Vec3d& a, const Vec3d& b, double scale) {
  return Vec3d((a.x - b.x) * scale, (a.y - b.y) * scale, (a.z - b.z) * scale);
}

// The orientation of a car moving along `velocity` on the surface at distance s: its heading
// on the banked surface's normal (the body looks down its -z axis).
EulerAngles Angles(const Runner& r, double time, const Vec3d& velocity) {
  const track::TrackDescription& d = Track();
  const Vec3d n = d.SurfaceNormal(d.Wrap(r.s0 + r.pace * time));
  const float heading = static_cast<float>(std::atan2(-velocity.x, -velocity.z));
  return HeadingOnGround(heading, Vec3f(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)));
}

Vec3d Velocity(const Runner& r, double time) {
  return Difference(Position(r, time + kDiff), Position(r, time - kDiff), 1.0 / (2.0 * kDiff));
}

double WrapAngle(double a) {
  while (a > kPi) a -= 2.0 * kPi;
  while (a < -kPi) a += 2.0 * kPi;
  return a;
}

EventRecord Sample(const Runner& r, double time) {
  namespace L = VehicleStateLayout;
  const Vec3d p = Position(r, time);
  const Vec3d v = Velocity(r, time);
  const Vec3d accel = Difference(Velocity(r, time + kDiff), Velocity(r, time - kDiff), 1.0 / (2.0 * kDiff));
  const EulerAngles angles = Angles(r, time, v);
  const double yawRate = WrapAngle(static_cast<double>(Angles(r, time + kDiff, Velocity(r, time + kDiff)).y) -
                                   static_cast<double>(Angles(r, time - kDiff, Velocity(r, time - kDiff)).y)) /
                         (2.0 * kDiff);
  const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const double curvature = Track().Curvature(Track().Wrap(r.s0 + r.pace * time));

  EventRecord e;
  e.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassState, 0, L::kFullSize, r.slot, kSessionKind, 0));
  e.SetArgumentFloat(static_cast<float>(time));
  e.SetLink(-1);
  uint32_t c0 = 0;
  PackedState::PackSteering(&c0, static_cast<float>(std::clamp(curvature * 12.0, -1.0, 1.0)));
  PackedState::PackGear(&c0, 4);
  PackedState::PackThrottle(&c0, 0.85f);
  PackedState::PackSpeed(&c0, static_cast<float>(speed * 14.5));  // engine at about 7,000 rpm
  e.SetU32(L::kControl, c0);
  e.SetU32(L::kStatus, 0);
  const uint16_t wheel = PackedState::PackWheelValues(0.02f, static_cast<float>(speed / 0.33));
  for (int w = 0; w < 4; ++w) e.SetU16(L::kWheels + 2 * w, wheel);
  uint32_t m[3] = {};
  PackedState::PackVelocity(Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)), m);
  PackedState::PackAngularVelocity(Vec3f(0.0f, static_cast<float>(yawRate), 0.0f), m);
  PackedState::PackAcceleration(static_cast<float>(accel.x), static_cast<float>(accel.z), m);
  for (int i = 0; i < 3; ++i) e.SetU32(L::kMotion + 4 * i, m[i]);
  e.SetF32(L::kPosition + 0, static_cast<float>(p.x));
  e.SetF32(L::kPosition + 4, static_cast<float>(p.y));
  e.SetF32(L::kPosition + 8, static_cast<float>(p.z));
  for (int i = 0; i < 3; ++i) e.SetF32(L::kAngles + 4 * i, angles[i]);
  return e;
}

EventRecord Crossing(int slot, double time, int line, float lapTime, int laps) {
  EventRecord e;
  e.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassRace, 8, 8, slot, kSessionKind, 3));
  e.SetArgumentFloat(static_cast<float>(time));
  e.SetLink(-1);
  e.SetF32(0, lapTime);
  e.SetU16(4, static_cast<uint16_t>(line));
  e.SetU16(6, static_cast<uint16_t>(laps));
  return e;
}

// Every timing-line crossing of a runner within the recording's `length` seconds, in time
// order, as the car's race status posts them: the first crossing of the finish line starts its
// timing (a crossing before the start, laps 65535), later ones count laps. The pace car's
// carry time 0 and 65535.
std::vector<EventRecord> Crossings(const Runner& r, double length) {
  const double lap = Track().Length();
  struct Hit {
    double time;
    int line;
  };
  std::vector<Hit> hits;
  for (int line = 0; line < 3; ++line) {
    const double mark = lap * line / 3.0;
    for (double c = mark + std::floor((r.s0 - mark) / lap + 1.0) * lap;; c += lap) {
      const double t = (c - r.s0) / r.pace;
      if (t > length) break;
      if (t > 0.0) hits.push_back({t, line});
    }
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.time < b.time; });
  std::vector<EventRecord> out;
  constexpr int kBeforeStart = 65535;
  bool timing = false;
  double lapStart = 0.0;
  int laps = 0;
  for (const Hit& h : hits) {
    if (r.slot == kPaceSlot) {
      out.push_back(Crossing(r.slot, h.time, h.line, 0.0f, kBeforeStart));
      continue;
    }
    if (!timing) {
      if (h.line == 0) {
        timing = true;
        lapStart = h.time;
      }
      out.push_back(Crossing(r.slot, h.time, h.line, -1.0f, kBeforeStart));
      continue;
    }
    const float lapTime = static_cast<float>(h.time - lapStart);
    if (h.line == 0) {
      ++laps;
      lapStart = h.time;
    }
    out.push_back(Crossing(r.slot, h.time, h.line, lapTime, laps));
  }
  return out;
}

}  // namespace

vcr::Header DemoHeader() {
  vcr::Header header;
  header.trackName = kTrackName;
  header.aiDatabaseName = kAiDatabaseName;
  header.playerSlot = kPlayerSlot;
  header.sessionKind = kSessionKind;
  for (int i = 0; i < kRaceCars; ++i) {
    const demo_drivers::Driver& d = demo_drivers::kDrivers[i];
    vcr::VehicleEntry e;
    e.slot = i;
    e.driverName = std::string(d.first) + " " + d.last;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Car%02d.veh", d.number);
    e.vehiclePrefix = prefix;
    e.graphicsEntry = "STOCKCAR.GEN";
    header.entries.push_back(e);
  }
  vcr::VehicleEntry pace;
  pace.slot = kPaceSlot;
  pace.driverName = "Pace Car";
  pace.vehiclePrefix = "PaceCar.veh";
  pace.graphicsEntry = "PACECAR.GEN";
  header.entries.push_back(pace);
  return header;
}

namespace {

// A runner as the tape sees a car.
class DemoCar : public RecordedCar {
 public:
  DemoCar(const Runner& runner, const vcr::VehicleEntry& entry) : runner_(runner), entry_(entry) {}
  int GetSlotId() const override { return runner_.slot; }
  bool IsPlayer() const override { return runner_.slot == kPlayerSlot; }
  void CaptureSample(float time, EventRecord& out) const override { out = Sample(runner_, time); }
  std::string GetDriverName() const override { return entry_.driverName; }
  std::string GetVehicleFile() const override { return entry_.vehiclePrefix; }
  bool GetGraphicsEntry(std::string* name) const override {
    *name = entry_.graphicsEntry;
    return true;
  }
  const PartSet* GetAppearance() const override { return nullptr; }

 private:
  Runner runner_;
  vcr::VehicleEntry entry_;
};

class DemoCars : public RecordedCars {
 public:
  std::vector<DemoCar> cars;
  int Gather(const RecordedCar* out[kMaxCars]) override {
    int n = 0;
    for (const DemoCar& c : cars) {
      if (n < kMaxCars) out[n++] = &c;
    }
    return n;
  }
};

// The recording's stopwatch: moved by the frame step by hand. A power-of-two frequency keeps
// the steps exact, so every car's accumulator reaches the interval on the frame it should.
class StepClock : public TickClock {
 public:
  static constexpr uint64_t kFrequency = uint64_t{1} << 20;
  uint64_t Frequency() const override { return kFrequency; }
  uint64_t ReadCounter() const override { return ticks_; }
  uint64_t ReadTimeStamp() const override { return ticks_; }
  void Advance(double seconds) { ticks_ += static_cast<uint64_t>(std::llround(seconds * kFrequency)); }

 private:
  uint64_t ticks_ = 1;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t piece[4096];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
    std::fclose(f);
  }
  return bytes;
}

// Records the demo's first `length` seconds into `destination` through a tape whose temporary
// file lies in Config's replay folder.
bool Record(const std::string& destination, double length) {
  const vcr::Header header = DemoHeader();
  const std::vector<Runner> runners = Runners();
  DemoCars cars;
  for (const Runner& r : runners) {
    for (const vcr::VehicleEntry& e : header.entries) {
      if (e.slot == r.slot) cars.cars.emplace_back(r, e);
    }
  }
  std::vector<EventRecord> crossings;
  for (const Runner& r : runners) {
    const std::vector<EventRecord> c = Crossings(r, length);
    crossings.insert(crossings.end(), c.begin(), c.end());
  }
  std::stable_sort(crossings.begin(), crossings.end(), [](const EventRecord& a, const EventRecord& b) {
    return a.GetArgumentFloat() < b.GetArgumentFloat();
  });

  StepClock clock;
  auto tape = std::make_unique<ReplayTape>();
  auto queue = std::make_unique<EventQueue>();
  tape->SetSamplingClock(clock);
  tape->SetSampleSource(&cars);
  tape->SetCompressionLevel(DataFile::kPlain);
  tape->SetFidelity(kFidelity);
  tape->SetThinningEnabled(false);
  if (!tape->OpenForRecording(destination.c_str())) return false;
  tape->SetNames(kTrackName, kAiDatabaseName);
  tape->SetSessionKind(kSessionKind);
  // The entries stay open-ended: the cars are the field's from before the recording to after.
  for (const vcr::VehicleEntry& e : header.entries) tape->AddEntry(e);

  // The first frame comes one frame step after the recording opened.
  const double step = kSampleInterval;
  const int frames = static_cast<int>(std::lround(length / kSampleInterval));
  size_t next = 0;
  int bookmark = 0;
  for (int k = 0; k <= frames; ++k) {
    clock.Advance(step);
    const double now = k * step;
    queue->Clear();
    for (; next < crossings.size() && crossings[next].GetArgumentFloat() <= now; ++next) {
      queue->Append() = crossings[next];
    }
    if (bookmark < 2 && now >= kBookmarkTimes[bookmark]) {
      tape->SetTimeRange(0.0f, static_cast<float>(now));
      tape->SetTime(static_cast<float>(now));
      tape->DropBookmark();
      ++bookmark;
    }
    tape->Record(queue.get(), nullptr, now);
  }
  tape->SavePending(true);
  return true;
}

}  // namespace

std::vector<uint8_t> DemoReplayBytes(float length) {
  char pattern[] = "/tmp/vortrek_demo_replay_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return {};
  const std::string folder = made;
  const std::string destination = folder + "/Demo.Vcr";
  const std::string oldReplayDir = GetConfig().GetReplayDir();
  GetConfig().SetReplayDir((folder + "/").c_str());
  std::vector<uint8_t> bytes;
  if (Record(destination, length)) bytes = ReadFile(destination);
  GetConfig().SetReplayDir(oldReplayDir.c_str());
  std::remove(destination.c_str());
  std::remove((folder + "/" + ReplayTape::kTemporaryName).c_str());
  rmdir(folder.c_str());
  return bytes;
}

bool WriteDemoReplay(const std::string& path, float length) {
  const std::vector<uint8_t> bytes = DemoReplayBytes(length);
  if (bytes.empty()) {
    std::fprintf(stderr, "the demo replay could not be recorded\n");
    return false;
  }
  DataFile file;
  if (!file.OpenWrite(path.c_str(), DataFile::kGzipBest, false, true) ||
      file.Write(bytes.data(), bytes.size()) != bytes.size() || !file.Close()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

ReplayControls DemoControls() {
  ReplayControls table;
  for (const ControlPress& p : kControlPresses) {
    table.AddEvent(p.scanCode, p.from, true);
    table.AddEvent(p.scanCode, p.to, false);
  }
  return table;
}

}  // namespace demo_replay
