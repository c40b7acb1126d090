// One light car's contact pass on the demo oval: beside the outer wall of the front straight
// its 13 wall probes are cast against the walls and floor pieces near it every pass (the car
// is moved 4 cm between passes, so the probes are always due), and in the middle of the back
// straight, standing, none is cast. The figures are the passes' medians in microseconds
// (targets: 50 us with the probes cast, 2 us without). The game runs in a child process: the
// harness starts once per process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_child.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/contact_list.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  int castContacts = 0;
  double castMedianMicros = 0.0;
  double noneMedianMicros = 0.0;
};

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

Mat3f Facing(const Vec3f& forward) {
  const Vec3f up(0, 1, 0);
  return Mat3f::FromRows(Cross(up, -forward), up, -forward).Transposed();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

Figures Measure() {
  Figures r;
  harness::HarnessOptions options;
  options.frameStep = 1.0 / 40.0;
  harness::RaceHarness h(options);
  harness::SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  if (!h.Start() || !h.BeginSession(plan)) return r;
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  slot.SetScriptedControl(true);
  Vehicle& car = slot.GetVehicle();
  const track::TrackDescription track;
  constexpr int kPasses = 2000;
  // Its side 15 cm inside the outer wall, along the track, standing.
  const double s = 60.0;
  const Vec3f ahead = ToF(track.Heading(s));
  const Vec3f beside = ToF(track.SurfacePoint(s, -(track.HalfWidth(s) - 1.1))) + Vec3f(0.0f, 0.55f, 0.0f);
  std::vector<double> cast, none;
  const auto time = [&](std::vector<double>& out, const Vec3f& at, bool wiggle) {
    for (int k = 0; k < kPasses; ++k) {
      car.SetMotion(at + (wiggle && (k & 1) != 0 ? ahead * 0.04f : Vec3f()), Facing(ahead), Vec3f());
      const auto start = Clock::now();
      car.UpdateContacts();
      out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      r.castContacts += wiggle ? GetContactList().Count() : 0;
    }
  };
  h.RunFrames(1, [&](harness::RaceHarness&) {
    time(cast, beside, true);
    const double b = track.Length() / 2;
    time(none, ToF(track.SurfacePoint(b, 0.0)) + Vec3f(0.0f, 0.55f, 0.0f), false);
    return harness::RaceHarness::kGoOn;
  });
  r.castMedianMicros = Median(cast);
  r.noneMedianMicros = Median(none);
  r.ok = 1;
  h.EndSession();
  h.Finish();
  return r;
}

void BM_ContactPassDemoOval(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>(Measure);
    if (f.ok == 0) {
      state.SkipWithError("the harness did not start");
      return;
    }
    state.SetIterationTime(f.castMedianMicros * 1e-6);
    state.counters["median_us_probes_cast"] = f.castMedianMicros;
    state.counters["median_us_none_cast"] = f.noneMedianMicros;
    state.counters["contacts_while_cast"] = f.castContacts;
  }
}
BENCHMARK(BM_ContactPassDemoOval)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
