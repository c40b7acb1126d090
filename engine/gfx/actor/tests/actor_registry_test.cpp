/*
 * Checks an actor registry through local instances, and once through the shared one that
 * EngineCore forwards to. Tests register named callbacks with a data word, attach them to plain
 * attachment structs and dispatch one attachment against another. The callbacks write to a shared
 * log, so both the order of calls and the data word handed over can be compared. Failed calls are
 * checked by their -1 and by the engine's last error text.
 */
#include "engine/gfx/actor/actor_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"

namespace {

// Shared by the callbacks of this file, so a test that compares it has to clear it just before
// dispatching.
std::vector<std::string> gCalls;

// Returning the data word lets a test tell from Dispatch's result which callback ran last.
int Record(const char* who, ActorDispatch* r) {
  gCalls.push_back(std::string(who) + ":" + std::to_string(r->data));
  return static_cast<int>(r->data);
}
int VehicleA(ActorDispatch* r) { return Record("vehicleA", r); }
int VehicleB(ActorDispatch* r) { return Record("vehicleB", r); }
int Timing(ActorDispatch* r) { return Record("timing", r); }
int Pitstop(ActorDispatch* r) { return Record("pitstop", r); }

TEST(ActorRegistry, FirstRegistrationWins) {
  ActorRegistry reg;
  EXPECT_EQ(reg.AddActor("VEHICLE", VehicleA, 1), 0);
  EXPECT_EQ(reg.AddActor("VEHICLE", VehicleB, 2), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Actor VEHICLE already exists");
  // The refused second call must leave the first callback in place, not merely return -1.
  EXPECT_EQ(reg.FindActor("VEHICLE")->callback, VehicleA);
  EXPECT_EQ(reg.FindActor("vehicle"), nullptr) << "names compare exactly";
  EXPECT_EQ(reg.AddResponse("TIMING", Timing, 3), 0);
  EXPECT_EQ(reg.AddResponse("TIMING", Pitstop, 4), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Response TIMING already exists");
  EXPECT_EQ(reg.ActorCount(), 1u);
  EXPECT_EQ(reg.ResponseCount(), 1u);
}

TEST(ActorRegistry, AttachingSharesBindingsAndReportsMisses) {
  ActorRegistry reg;
  reg.AddActor("VEHICLE", VehicleA, 1);
  reg.AddResponse("TIMING", Timing, 10);
  ActorAttachment line1, line2, car;
  EXPECT_EQ(reg.AttachResponse(&line1, "VEHICLE", "TIMING"), 0);
  EXPECT_EQ(reg.AttachResponse(&line2, "VEHICLE", "TIMING"), 0);
  EXPECT_EQ(line1.bindings[0], line2.bindings[0]);
  // Two attachments of the same actor and response pair still make one binding.
  EXPECT_EQ(reg.BindingCount(), 1u);
  EXPECT_EQ(reg.AttachResponse(&line1, "PEDESTRIAN", "TIMING"), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not find actor PEDESTRIAN");
  EXPECT_EQ(reg.AttachResponse(&line1, "VEHICLE", "SCORING"), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not find resposne SCORING");
  EXPECT_EQ(reg.AttachActor(&car, "VEHICLE", 1), 0);
  EXPECT_EQ(car.heightAboveTrackMark, 1);
  EXPECT_EQ(reg.AttachActor(&car, "NOBODY", 0), -1);
  EXPECT_STREQ(car.actor->name.c_str(), "VEHICLE") << "a failed attach keeps the actor";
  reg.Clear();
  EXPECT_EQ(reg.BindingCount(), 0u);
  EXPECT_EQ(reg.FindActor("VEHICLE"), nullptr);
}

TEST(ActorRegistry, DispatchOrderAndDataWords) {
  struct Case {
    const char* what;
    bool actorHasCallback;
    std::vector<std::string> calls;
    // The last callback's return value: 1 from the actor, or 20 from PITSTOP when the actor has no
    // callback.
    int result;
  } cases[] = {
      {"responses first, then the actor", true, {"timing:10", "pitstop:20", "vehicleA:1"}, 1},
      {"an actor without a callback runs only the responses", false, {"timing:10", "pitstop:20"}, 20},
  };
  for (const Case& c : cases) {
    ActorRegistry reg;
    reg.AddActor("VEHICLE", c.actorHasCallback ? VehicleA : nullptr, 1);
    reg.AddActor("PACE", VehicleB, 2);
    reg.AddResponse("TIMING", Timing, 10);
    reg.AddResponse("PITSTOP", Pitstop, 20);
    ActorAttachment car, other, line;
    reg.AttachActor(&car, "VEHICLE", 0);
    reg.AttachActor(&other, "PACE", 0);
    reg.AttachResponse(&line, "VEHICLE", "TIMING");
    reg.AttachResponse(&line, "PACE", "TIMING");  // another actor's binding: not run
    reg.AttachResponse(&line, "VEHICLE", "PITSTOP");
    gCalls.clear();
    // This overload takes the attachments directly, so the record's instances stay unset and the
    // callbacks here must not read them.
    ActorDispatch record;
    EXPECT_EQ(reg.Dispatch(&record, car, line), c.result) << c.what;
    EXPECT_EQ(gCalls, c.calls) << c.what;
  }
}

TEST(ActorRegistry, EngineCoreForwardsToTheOneRegistry) {
  // The registry outlives a single test, so it is cleared on both sides to keep VEHICLE and TIMING
  // from clashing with other registrations.
  GetActorRegistry().Clear();
  EXPECT_EQ(EngineCore::AddActor("VEHICLE", VehicleA, 1), 0);
  EXPECT_EQ(EngineCore::AddActor("VEHICLE", VehicleB, 1), -1);
  EXPECT_EQ(EngineCore::AddResponse("TIMING", Timing, 1), 0);
  EXPECT_NE(GetActorRegistry().FindResponse("TIMING"), nullptr);
  GetActorRegistry().Clear();
}

}  // namespace
