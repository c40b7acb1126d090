// The physics clock: the target tick is floor(clock x 320) within a part in 1e9, at most 161 ticks run in one
// frame, and moving the tick leaves the sub-second counter alone.
#include <cmath>

#include "vehicles/tests/dynman_fixture.h"

namespace {

struct ClockStep {
  enum Kind { kFrame, kSetPhysicsTime } kind;
  double seconds;   // the clock of the frame, or the time given to SetPhysicsTime
  int tick;         // the physics tick afterwards
  int counter;      // the sub-second counter afterwards
};

struct ClockCase {
  const char* name;
  std::vector<ClockStep> steps;
};

TEST_F(DynManTest, ClockRunsWholeTicksAndCapsAFrameAt161) {
  using S = ClockStep;
  const ClockCase cases[] = {
      {"a second in one frame runs 161 ticks, the next frame goes on from the target",
       {{S::kFrame, 1.0, 320, 161}, {S::kFrame, 1.0 + 5.0 / 320, 325, 166}}},
      {"floor, not rounding",
       {{S::kFrame, 0.0031249, 0, 0}, {S::kFrame, 0.003125, 1, 1}, {S::kFrame, 0.0093749, 2, 2}}},
      {"half a second is within the cap",
       {{S::kFrame, 0.5, 160, 160}, {S::kFrame, 0.5, 160, 160}}},
      {"a clock taken back by SetPhysicsTime runs 161 ticks, the counter goes on",
       {{S::kFrame, 0.25, 80, 80}, {S::kSetPhysicsTime, 1.0 / 320 * 3.5, 3, 80},
        {S::kFrame, 1.0, 320, 80 + 161}}},
      {"SetPhysicsTime ahead of the clock runs nothing until the clock passes it",
       {{S::kSetPhysicsTime, 2.0, 640, 0}, {S::kFrame, 1.0, 640, 0}, {S::kFrame, 2.01, 643, 3}}},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session({kModeSimplified});
    for (const ClockStep& s : c.steps) {
      if (s.kind == ClockStep::kFrame) {
        FrameAt(s.seconds);
      } else {
        EXPECT_EQ(dyn().SetPhysicsTime(s.seconds), s.tick);
      }
      EXPECT_EQ(dyn().GetPhysicsTick(), s.tick) << s.seconds;
      EXPECT_EQ(dyn().GetSubSecondCounter(), s.counter) << s.seconds;
    }
    dyn().Post();
  }
}

// The time each step gets is the end of its tick, as a double: late in a long race the
// ticks stay distinct (a float's spacing passes a tick's length after about 9 hours).
TEST_F(DynManTest, StepTimeIsTheEndOfTheTickInDoublePrecision) {
  // A race session: outside one a computer car waits in its garage without stepping.
  const int session = GetGame().GetSession();
  GetGame().SetSession(7);
  Session({kModeSimplified});
  Vehicle& car = dyn().GetSlotById(0)->GetVehicle();
  const double late = 10.0 * 3600.0;  // ten hours
  const double first = std::floor(late * 320);
  dyn().SetPhysicsTime(late);
  // Counters 0..9: field ticks at 0 and 8, the second ending at tick first + 9.
  FrameAt(late + 10.0 / 320);
  EXPECT_NEAR(car.GetLastStepTime(), (first + 9) / 320.0, 1e-9);
  const double last = car.GetLastStepTime();
  FrameAt(late + 20.0 / 320);
  EXPECT_NEAR(car.GetLastStepTime() - last, 8.0 / 320, 1e-9);
  GetGame().SetSession(session);
}

// A game clock summed frame by frame in double precision reaches every whole tick that its
// frames make, whatever the frame step: ten minutes of frames of 1/d s give exactly
// floor(320 n / d) ticks after frame n, so equal frame steps always carry equal ticks (at
// 1/40 s, one whole-field tick each).
TEST(DynManClock, ASummedClockReachesEveryWholeTickOfItsFrames) {
  for (int perSecond : {40, 60, 144, 30, 100, 320}) {
    SCOPED_TRACE(perSecond);
    const double step = 1.0 / perSecond;
    double clock = 0.0;
    int wrong = 0, firstWrong = -1;
    for (int64_t n = 1; n <= 600 * int64_t{perSecond}; ++n) {
      clock += step;
      const int32_t expected = static_cast<int32_t>(n * DynMan::kTicksPerSecond / perSecond);
      if (DynMan::TicksAt(clock) != expected) {
        ++wrong;
        if (firstWrong < 0) firstWrong = static_cast<int>(n);
      }
    }
    EXPECT_EQ(wrong, 0) << "first at frame " << firstWrong;
  }
  // Short of a tick by more than the tolerance is short of it.
  EXPECT_EQ(DynMan::TicksAt((19192.0 - 1e-4) / DynMan::kTicksPerSecond), 19191);
  EXPECT_EQ(DynMan::TicksAt(-1.0 / 320), -1);
}

}  // namespace
