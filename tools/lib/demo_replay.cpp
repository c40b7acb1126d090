// The demo replay's cars, samples, line crossings and frames.
#include "tools/lib/demo_replay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "race/packed_state.h"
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

// Every timing-line crossing of a runner within the recording, in time order, as the
// car's race status posts them: the first crossing of the finish line starts its timing (a
// crossing before the start, laps 65535), later ones count laps. The pace car's carry time 0
// and 65535.
std::vector<EventRecord> Crossings(const Runner& r) {
  const double length = Track().Length();
  struct Hit {
    double time;
    int line;
  };
  std::vector<Hit> hits;
  for (int line = 0; line < 3; ++line) {
    const double mark = length * line / 3.0;
    for (double c = mark + std::floor((r.s0 - mark) / length + 1.0) * length;; c += length) {
      const double t = (c - r.s0) / r.pace;
      if (t > kLength) break;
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
  for (int i = 0; i < 2; ++i) header.bookmarks.push_back({kBookmarkTimes[i], std::to_string(i + 1)});
  return header;
}

std::vector<EventRecord> DemoRecords() {
  std::vector<EventRecord> records;
  const std::vector<Runner> runners = Runners();
  const int samples = static_cast<int>(std::lround(kLength / kSampleInterval));
  for (int k = 0; k <= samples; ++k) {
    for (const Runner& r : runners) records.push_back(Sample(r, k * static_cast<double>(kSampleInterval)));
  }
  for (const Runner& r : runners) {
    const std::vector<EventRecord> c = Crossings(r);
    records.insert(records.end(), c.begin(), c.end());
  }
  std::stable_sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
    return a.GetArgumentFloat() < b.GetArgumentFloat();
  });
  return records;
}

std::vector<uint8_t> DemoReplayBytes() {
  const std::vector<EventRecord> records = DemoRecords();
  // Frames as the recorder closes them: from the earliest record on, every record within the
  // frame's span.
  struct Frame {
    float time;
    size_t first, count;
  };
  std::vector<Frame> frames;
  for (size_t i = 0; i < records.size();) {
    Frame f{records[i].GetArgumentFloat(), i, 0};
    while (i < records.size() && records[i].GetArgumentFloat() < f.time + kFrameSpan) ++i;
    f.count = i - f.first;
    frames.push_back(f);
  }
  vcr::Header header = DemoHeader();
  header.frameCount = static_cast<uint32_t>(frames.size());
  header.recordCount = static_cast<uint32_t>(records.size());
  header.duration = frames.empty() ? 0.0f : frames.back().time - frames.front().time;
  ByteWriter out;
  vcr::EncodeHeader(out, header);
  for (const Frame& f : frames) {
    vcr::EncodeFrameHeader(out, {f.time, static_cast<uint16_t>(f.count)});
    for (size_t i = f.first; i < f.first + f.count; ++i) vcr::EncodeRecord(out, records[i], f.time);
  }
  return out.Bytes();
}

}  // namespace demo_replay
