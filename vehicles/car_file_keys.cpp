// The car-file key table and the one routine that applies a line to it. Adding a key means
// adding one row here (and to docs/car-file-keys.md, which a test checks).
#include "vehicles/car_file_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/util/ascii.h"
#include "engine/util/line_parser.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle_description.h"

namespace car_file {

namespace {

constexpr double kDeg = VehicleDescription::kDegToRad;
constexpr double kRpm = VehicleDescription::kRpmToRadPerSec;
constexpr double kKelvin = VehicleDescription::kCelsiusToKelvin;
// The inverse of kRpm, used to turn stored speeds back into rpm for the torque curve's messages.
constexpr double kRadPerSecToRpm = 9.549296585513721;
using VS = VehicleSetup;

// Makes a captureless function that finds the field's address in the context when a line is
// applied, so one table serves every car. The pointer loses its type: the row's Type and arity
// must match the field, since ApplyNumbers casts it to double, float, int32_t or uint8_t without a
// check. For an array field the address is that of its first element.
#define FIELD(expr) [](Context& c) -> void* { return static_cast<void*>(&(expr)); }

// Collects the rows in the order they are added. `group` stays in force until it is set again, so
// a row belongs to the group assigned last before it.
struct Builder {
  std::vector<Key> keys;
  Group group = kGeneral;

  // The returned reference is into `keys` and holds only until the next Add, which may move the
  // vector; set `offset`, `extra`, `param` or `required` at once. The name pointer is kept, not
  // copied, so it must be a literal or come from Name().
  Key& Add(const char* name, int arity, Type type, Target target, Action action = Action::kNone, double scale = 1.0) {
    Key k{};
    k.group = group;
    k.name = name;
    k.arity = arity;
    k.type = type;
    k.scale = scale;
    k.target = target;
    k.action = action;
    // -1 marks an optional key; required keys carry a bit number from 0 up.
    k.required = -1;
    std::snprintf(k.upper, sizeof(k.upper), "%s", name);
    // ApplyLine searches the raw line for this upper-case form before it asks the parser for the
    // key.
    AsciiUpperInPlace(k.upper);
    keys.push_back(k);
    return keys.back();
  }
  Key& D(const char* name, int arity, Target t, Action a = Action::kNone) { return Add(name, arity, Type::kDouble, t, a); }
  Key& Required(Key& k, int bit) {
    k.required = bit;
    return k;
  }
};

// Range/Setting pairs: names are built once and live as long as the table.
const char* Name(const std::string& text) {
  // Each string has its own allocation, so growth of the vector moves only the pointers and the
  // c_str() results already stored in rows stay valid. Short strings held directly in the vector
  // could take their characters with them when they move.
  static std::vector<std::unique_ptr<std::string>> names;
  names.push_back(std::make_unique<std::string>(text));
  return names.back()->c_str();
}

// Adds two rows for one record: "FW" gives "FWRange", three numbers for minimum, step and count,
// and "FWSetting", one index into that range. The scale and the action go to the range row alone,
// because an index has no unit.
void RangeSetting(Builder& b, const char* value, Target record, double scale = 1.0,
                  Action action = Action::kNone) {
  b.Add(Name(std::string(value) + "Range"), 3, Type::kRange, record, action, scale);
  b.Add(Name(std::string(value) + "Setting"), 1, Type::kSetting, record);
}

// The record number is a template argument, so each record gets a plain function of its own that
// needs nothing captured.
template <int R>
void* General(Context& c) { return &c.s->general[R]; }
template <int R>
void* WheelRecord(Context& c) { return &c.s->Wheel(c.index, R); }
// Counts on the right flare's record following the left one directly: index 0 is the left fender's
// section and 1 the right one's. The [SUSPENSION] keys for the left and right flare reach the same
// two records.
void* FenderFlare(Context& c) { return &c.s->general[VS::kLeftFenderFlare + c.index]; }

// Direction blocks: 0 the front wing, 1 the rear wing, 2 the body.
template <int B>
AeroDirectionBlock& Block(Context& c) {
  if constexpr (B == 0) return c.d->frontWing.directions;
  else if constexpr (B == 1) return c.d->rearWing.directions;
  else return c.d->body.directions;
}

// B and the prefix must name the same part, since nothing ties them together. The six directions
// each carry their own action so that CheckDirection can tell which axis and sign to look at after
// the values are stored.
template <int B>
void AddDirectionBlock(Builder& b, const char* prefix) {
  const std::string p(prefix);
  b.D(Name(p + "Left"), 3, [](Context& c) -> void* { return Block<B>(c).left; }, Action::kDirLeft);
  b.D(Name(p + "Right"), 3, [](Context& c) -> void* { return Block<B>(c).right; }, Action::kDirRight);
  b.D(Name(p + "Up"), 3, [](Context& c) -> void* { return Block<B>(c).up; }, Action::kDirUp);
  b.D(Name(p + "Down"), 3, [](Context& c) -> void* { return Block<B>(c).down; }, Action::kDirDown);
  b.D(Name(p + "Aft"), 3, [](Context& c) -> void* { return Block<B>(c).aft; }, Action::kDirAft);
  b.D(Name(p + "Fore"), 3, [](Context& c) -> void* { return Block<B>(c).fore; }, Action::kDirFore);
  // The rotation values are stored without their signs: (-1,2,-3) becomes (1,2,3).
  b.D(Name(p + "Rot"), 3, [](Context& c) -> void* { return Block<B>(c).rot; }, Action::kAbsolute);
}

// Travel records: -1 the section's wheel, 0 and 1 the front and rear third springs.
template <int Which>
SpringTravelDescription& Travel(Context& c) {
  // The wheel case depends on c.index being the section's wheel, 0 to 3; the third springs ignore
  // the index.
  if constexpr (Which < 0) return c.d->wheels[c.index].travel;
  else return c.d->thirdSprings[Which];
}

// With an empty prefix the names stand bare, as "BumpTravel" in the wheel sections; "Front3rd"
// gives "Front3rdBumpTravel". Both forms share one list, so a field added here becomes a key for
// the wheels and for both third springs.
template <int Which>
void AddTravelKeys(Builder& b, const char* prefix) {
  const std::string p(prefix);
  b.D(Name(p + "BumpTravel"), 1, [](Context& c) -> void* { return &Travel<Which>(c).bumpTravel; });
  b.D(Name(p + "ReboundTravel"), 1, [](Context& c) -> void* { return &Travel<Which>(c).reboundTravel; });
  b.D(Name(p + "BumpStopSpring"), 1, [](Context& c) -> void* { return &Travel<Which>(c).bumpStopSpring; });
  b.D(Name(p + "BumpStopRisingSpring"), 1,
      [](Context& c) -> void* { return &Travel<Which>(c).bumpStopRisingSpring; });
  b.D(Name(p + "BumpStopDamper"), 1, [](Context& c) -> void* { return &Travel<Which>(c).bumpStopDamper; });
  b.D(Name(p + "BumpStopRisingDamper"), 1,
      [](Context& c) -> void* { return &Travel<Which>(c).bumpStopRisingDamper; });
  b.D(Name(p + "BumpStage2"), 1, [](Context& c) -> void* { return &Travel<Which>(c).bumpStage2; });
  b.D(Name(p + "ReboundStage2"), 1, [](Context& c) -> void* { return &Travel<Which>(c).reboundStage2; });
}

template <int N>
void* Feeler(Context& c) { return c.d->feelers[N]; }
template <int W>
void* Undertray(Context& c) { return c.d->wheels[W].undertray; }
template <int W>
void* DamageWheelMass(Context& c) { return c.d->damage.wheels[W].massInertia; }
template <int W>
void* DamageWheelColl(Context& c) { return c.d->damage.wheels[W].collParams; }

// Five rows for one detachable part, its number written into the names: P = 2 gives "Part2Detach"
// to "Part2CollParams". P is known at compile time, so the FIELD functions can use it without
// capturing it.
template <int P>
void AddPart(Builder& b) {
  const std::string p = "Part" + std::to_string(P);
  b.Add(Name(p + "Detach"), 1, Type::kFloat, FIELD(c.d->damage.parts[P].detach));
  b.Add(Name(p + "Random"), 1, Type::kFloat, FIELD(c.d->damage.parts[P].random));
  b.Add(Name(p + "Pos"), 3, Type::kFloat, FIELD(c.d->damage.parts[P].pos));
  b.Add(Name(p + "MassInertia"), 4, Type::kFloat, FIELD(c.d->damage.parts[P].massInertia));
  b.Add(Name(p + "CollParams"), 3, Type::kFloat, FIELD(c.d->damage.parts[P].collParams));
}
// The fold over the comma operator calls AddPart for each number from left to right, so the rows
// stand in part order.
template <int... P>
void AddParts(Builder& b, std::integer_sequence<int, P...>) { (AddPart<P>(b), ...); }

// The names count from 1 while the records count from 0: G = 0 gives "Gear1Setting" and the record
// kGear1.
template <int G>
void AddGearSetting(Builder& b) {
  Key& k = b.Add(Name("Gear" + std::to_string(G + 1) + "Setting"), 1, Type::kSetting, &General<VS::kGear1 + G>,
                 Action::kGearSetting);
  // The zero-based gear number, which ApplyNumbers uses as the index into gearGiven.
  k.param = G;
}
template <int... G>
void AddGearSettings(Builder& b, std::integer_sequence<int, G...>) { (AddGearSetting<G>(b), ...); }

// Builds the rows of all groups: the car file's sections, the engine file and the damage file. A
// name may stand in several groups, and twice in one group when a value goes to two places. Adding
// a row in the middle is harmless to lookups, but a required row added there shifts the bit
// numbers of the required rows after it.
std::vector<Key> BuildTable() {
  Builder b;
  // One run of bit numbers over all groups, 0 for Mass up to 12 for IdleRPMLogic. The bits are
  // made by shifting 1u, so they have to stay below 32.
  int bit = 0;
  // [GENERAL]
  b.group = kGeneral;
  // The same name stands twice, once for the description and once for the setup. ApplyLine does
  // not stop at the first match, so one line fills both fields; dropping either row would leave
  // its copy unset.
  b.Add("Rules", 1, Type::kInt, FIELD(c.d->rules));
  b.Add("Rules", 1, Type::kInt, FIELD(c.s->rules));
  b.Add("GarageDisplayFlags", 1, Type::kInt, FIELD(c.d->garageDisplayFlags));
  b.Add("GarageDisplayFlags", 1, Type::kInt, FIELD(c.s->garageDisplayFlags));
  b.Required(b.D("Mass", 1, FIELD(c.d->mass)), bit++);
  b.Required(b.D("Inertia", 3, FIELD(c.d->inertia)), bit++);
  b.D("CGHeight", 1, FIELD(c.d->cgHeight));
  b.D("WedgePushrod", 1, FIELD(c.d->wedgePushrod));
  b.D("WedgePushrod", 1, FIELD(c.s->wedgePushrod));
  b.D("GraphicalOffset", 3, FIELD(c.d->graphicalOffset));
  // The wheel order is front left, front right, rear left, rear right, the same numbering as the
  // wheel sections in PhysicsSections.
  b.D("FLUndertray", 3, &Undertray<0>);
  b.D("FRUndertray", 3, &Undertray<1>);
  b.D("RLUndertray", 3, &Undertray<2>);
  b.D("RRUndertray", 3, &Undertray<3>);
  // A text row may have a null target when its action does the storing; ApplyText asks for the
  // target only for instance pairs.
  b.Add("TireBrand", 1, Type::kText, nullptr, Action::kTireBrand);
  b.Required(b.D("FuelTankPos", 3, FIELD(c.d->fuelTankPos)), bit++);
  b.D("FuelTankMotion", 2, FIELD(c.d->fuelTankMotion));
  b.Add("AIMinPassesPerTick", 1, Type::kInt, FIELD(c.d->aiMinPassesPerTick));
  b.D("AIRotationThreshold", 1, FIELD(c.d->aiRotationThreshold));
  b.D("AIEvenSuspension", 1, FIELD(c.d->aiEvenSuspension));
  b.D("AISpringRate", 1, FIELD(c.d->aiSpringRate));
  b.D("AIDamperSlow", 1, FIELD(c.d->aiDamperSlow));
  b.D("AIDamperFast", 1, FIELD(c.d->aiDamperFast));
  b.D("AIDownforceZArm", 1, FIELD(c.d->aiDownforceZArm));
  b.D("AIDownforceBias", 1, FIELD(c.d->aiDownforceBias));
  b.Required(b.D("AITorqueStab", 3, FIELD(c.d->aiTorqueStab)), bit++);
  b.Add("Notes", 1, Type::kText, nullptr, Action::kNotes);
  b.Add("Symmetric", 1, Type::kFlag, FIELD(c.s->symmetric));
  b.Add("FeelerFlags", 1, Type::kInt, FIELD(c.d->feelerFlags));
  b.D("FeelerOffset", 3, FIELD(c.d->feelerOffset));
  b.Add("FeelersAtCGHeight", 1, Type::kFlag, FIELD(c.d->feelersAtCGHeight));
  // The feeler points are stored as floats, unlike the FeelerOffset above, so these rows must name
  // the type themselves and cannot go through D(). The template number is the index into
  // feelers[], 0 to 12.
  b.Add("FeelerFrontLeft", 3, Type::kFloat, &Feeler<0>);
  b.Add("FeelerFrontRight", 3, Type::kFloat, &Feeler<1>);
  b.Add("FeelerRearLeft", 3, Type::kFloat, &Feeler<2>);
  b.Add("FeelerRearRight", 3, Type::kFloat, &Feeler<3>);
  b.Add("FeelerFront", 3, Type::kFloat, &Feeler<4>);
  b.Add("FeelerRear", 3, Type::kFloat, &Feeler<5>);
  b.Add("FeelerRight", 3, Type::kFloat, &Feeler<6>);
  b.Add("FeelerLeft", 3, Type::kFloat, &Feeler<7>);
  b.Add("FeelerTopFrontLeft", 3, Type::kFloat, &Feeler<8>);
  b.Add("FeelerTopFrontRight", 3, Type::kFloat, &Feeler<9>);
  b.Add("FeelerTopRearLeft", 3, Type::kFloat, &Feeler<10>);
  b.Add("FeelerTopRearRight", 3, Type::kFloat, &Feeler<11>);
  b.Add("FeelerBottom", 3, Type::kFloat, &Feeler<12>);
  b.Add("DamageFile", 1, Type::kText, nullptr, Action::kDamageFile);
  RangeSetting(b, "CGRight", &General<VS::kCGRight>);
  RangeSetting(b, "CGRear", &General<VS::kCGRear>);
  RangeSetting(b, "Wedge", &General<VS::kWedge>);
  RangeSetting(b, "Fuel", &General<VS::kFuel>);
  RangeSetting(b, "NumPitstops", &General<VS::kNumPitstops>);
  RangeSetting(b, "Pitstop1", &General<VS::kPitstop1>);
  RangeSetting(b, "Pitstop2", &General<VS::kPitstop2>);
  RangeSetting(b, "Pitstop3", &General<VS::kPitstop3>);
  // Only an index is read here; this table has no range row for the compound record. The same
  // holds for the final drive, reverse and gear settings.
  b.Add("TireCompoundSetting", 1, Type::kSetting, &General<VS::kTireCompound>);

  // [FRONTWING]
  b.group = kFrontWing;
  {
    // The drag line also switches the wing on: once its numbers are stored, the flag behind
    // `extra` becomes 1. The fender's center, the rear wing's drag and the diffuser's base do the
    // same for their parts.
    Key& k = b.D("FWDragParams", 3, FIELD(c.d->frontWing.drag), Action::kSetsPresent);
    k.extra = FIELD(c.d->frontWing.present);
  }
  b.D("FWLiftParams", 3, FIELD(c.d->frontWing.lift));
  b.D("FWMaxHeight", 1, FIELD(c.d->frontWing.maxHeight));
  b.D("FWLiftHeight", 1, FIELD(c.d->frontWing.liftHeight));
  b.D("FWLiftSideways", 1, FIELD(c.d->frontWing.liftSideways));
  // Two numbers with different treatment: the first is converted from degrees to radians, the
  // second is stored as written.
  b.D("FWLiftPeakYaw", 2, FIELD(c.d->frontWing.liftPeakYaw), Action::kFirstDegrees);
  AddDirectionBlock<0>(b, "FW");
  b.D("FWCenter", 3, FIELD(c.d->frontWing.center));
  RangeSetting(b, "FW", &General<VS::kFrontWing>);

  // [LEFTFENDER], [RIGHTFENDER]
  b.group = kFender;
  {
    // c.index picks the fender, so [LEFTFENDER] and [RIGHTFENDER] share these rows and each sets
    // the flag of its own side.
    Key& k = b.D("FenderCenter", 3, FIELD(c.d->fenders[c.index].center), Action::kSetsPresent);
    k.extra = FIELD(c.d->fenders[c.index].present);
  }
  b.D("FenderDragParams", 3, FIELD(c.d->fenders[c.index].drag));
  b.D("FenderLiftParams", 3, FIELD(c.d->fenders[c.index].lift));
  b.D("FenderSideways", 1, FIELD(c.d->fenders[c.index].sideways));
  b.D("FenderPeakYaw", 2, FIELD(c.d->fenders[c.index].peakYaw), Action::kFirstDegrees);
  RangeSetting(b, "FenderFlare", &FenderFlare);

  // [REARWING]
  b.group = kRearWing;
  {
    Key& k = b.D("RWDragParams", 3, FIELD(c.d->rearWing.drag), Action::kSetsPresent);
    k.extra = FIELD(c.d->rearWing.present);
  }
  b.D("RWLiftParams", 3, FIELD(c.d->rearWing.lift));
  b.D("RWLiftSideways", 1, FIELD(c.d->rearWing.liftSideways));
  b.D("RWLiftPeakYaw", 2, FIELD(c.d->rearWing.liftPeakYaw), Action::kFirstDegrees);
  AddDirectionBlock<1>(b, "RW");
  b.D("RWCenter", 3, FIELD(c.d->rearWing.center));
  RangeSetting(b, "RW", &General<VS::kRearWing>);

  // [BODYAERO]
  b.group = kBodyAero;
  b.D("BodyDragBase", 1, FIELD(c.d->body.dragBase));
  b.D("BodyDragHeightAvg", 1, FIELD(c.d->body.dragHeightAvg));
  b.D("BodyDragHeightDiff", 1, FIELD(c.d->body.dragHeightDiff));
  b.D("BodyMaxHeight", 1, FIELD(c.d->body.maxHeight));
  AddDirectionBlock<2>(b, "Body");
  b.D("BodyCenter", 3, FIELD(c.d->body.center));
  b.D("RadiatorDrag", 1, FIELD(c.d->radiatorDrag));
  b.D("RadiatorLift", 1, FIELD(c.d->radiatorLift));
  RangeSetting(b, "Radiator", &General<VS::kRadiator>);
  b.D("BrakeDuctDrag", 1, FIELD(c.d->brakeDuctDrag));
  b.D("BrakeDuctLift", 1, FIELD(c.d->brakeDuctLift));
  RangeSetting(b, "BrakeDuct", &General<VS::kBrakeDuct>);

  // [DIFFUSER]
  b.group = kDiffuser;
  {
    Key& k = b.D("DiffuserBase", 3, FIELD(c.d->diffuser.base), Action::kSetsPresent);
    k.extra = FIELD(c.d->diffuser.present);
  }
  b.D("DiffuserFrontHeight", 1, FIELD(c.d->diffuser.frontHeight));
  b.D("DiffuserRake", 3, FIELD(c.d->diffuser.rake));
  // The three numbers go to three separate fields that ApplyNumbers fills by the action, so there
  // is no single target.
  b.D("DiffuserLimits", 3, nullptr, Action::kDiffuserLimits);
  b.D("DiffuserSideways", 1, FIELD(c.d->diffuser.sideways));
  b.D("DiffuserPeakYaw", 2, FIELD(c.d->diffuser.peakYaw), Action::kFirstDegrees);
  b.D("DiffuserCenter", 3, FIELD(c.d->diffuser.center));

  // [SUSPENSION]
  b.group = kSuspension;
  b.Add("PhysicalModelFile", 1, Type::kText, nullptr, Action::kPhysicalModelFile);
  b.D("FixInnerSuspHeight", 1, FIELD(c.d->fixInnerSuspHeight));
  b.Add("ApplySlowToFastDampers", 1, Type::kFlag, FIELD(c.d->applySlowToFastDampers));
  b.Add("ApplySlowToFastDampers", 1, Type::kFlag, FIELD(c.s->applySlowToFastDampers));
  b.Add("AdjustSuspRates", 1, Type::kFlag, FIELD(c.d->adjustSuspRates));
  b.Add("AlignWheels", 1, Type::kFlag, FIELD(c.d->alignWheels));
  b.D("FrontWheelTrack", 1, FIELD(c.d->frontWheelTrack));
  b.D("RearWheelTrack", 1, FIELD(c.d->rearWheelTrack));
  b.D("LeftWheelBase", 1, FIELD(c.d->leftWheelBase));
  b.D("RightWheelBase", 1, FIELD(c.d->rightWheelBase));
  b.Add("SpringBasedAntiSway", 1, Type::kFlag, FIELD(c.d->springBasedAntiSway));
  b.Add("SpringBasedAntiSway", 1, Type::kFlag, FIELD(c.s->springBasedAntiSway));
  b.Add("AllowNoAntiSway", 1, Type::kFlag, FIELD(c.d->allowNoAntiSway));
  b.Add("AllowNoAntiSway", 1, Type::kFlag, FIELD(c.s->allowNoAntiSway));
  b.D("FrontAntiSwayBase", 1, FIELD(c.d->frontAntiSwayBase));
  b.D("FrontAntiSwayRate", 2, FIELD(c.d->frontAntiSwayRate));
  b.D("RearAntiSwayBase", 1, FIELD(c.d->rearAntiSwayBase));
  b.D("RearAntiSwayRate", 2, FIELD(c.d->rearAntiSwayRate));
  AddTravelKeys<0>(b, "Front3rd");
  AddTravelKeys<1>(b, "Rear3rd");
  RangeSetting(b, "FrontAntiSway", &General<VS::kFrontAntiSway>);
  RangeSetting(b, "RearAntiSway", &General<VS::kRearAntiSway>);
  // The range is written in degrees and kept in radians. The scale touches the minimum and the
  // step; the count is taken from the unscaled number.
  RangeSetting(b, "FrontToeIn", &General<VS::kFrontToeIn>, kDeg);
  RangeSetting(b, "RearToeIn", &General<VS::kRearToeIn>, kDeg);
  RangeSetting(b, "LeftFenderFlare", &General<VS::kLeftFenderFlare>);
  RangeSetting(b, "RightFenderFlare", &General<VS::kRightFenderFlare>);
  RangeSetting(b, "LeftCaster", &General<VS::kLeftCaster>, kDeg);
  RangeSetting(b, "RightCaster", &General<VS::kRightCaster>, kDeg);
  RangeSetting(b, "LeftTrackBar", &General<VS::kLeftTrackBar>);
  RangeSetting(b, "RightTrackBar", &General<VS::kRightTrackBar>);
  RangeSetting(b, "Front3rdPacker", &General<VS::kFront3rdPacker>);
  RangeSetting(b, "Front3rdSpring", &General<VS::kFront3rdSpring>);
  RangeSetting(b, "Front3rdSlowBump", &General<VS::kFront3rdSlowBump>);
  RangeSetting(b, "Front3rdFastBump", &General<VS::kFront3rdFastBump>);
  RangeSetting(b, "Front3rdSlowRebound", &General<VS::kFront3rdSlowRebound>);
  RangeSetting(b, "Front3rdFastRebound", &General<VS::kFront3rdFastRebound>);
  RangeSetting(b, "Rear3rdPacker", &General<VS::kRear3rdPacker>);
  RangeSetting(b, "Rear3rdSpring", &General<VS::kRear3rdSpring>);
  RangeSetting(b, "Rear3rdSlowBump", &General<VS::kRear3rdSlowBump>);
  RangeSetting(b, "Rear3rdFastBump", &General<VS::kRear3rdFastBump>);
  RangeSetting(b, "Rear3rdSlowRebound", &General<VS::kRear3rdSlowRebound>);
  RangeSetting(b, "Rear3rdFastRebound", &General<VS::kRear3rdFastRebound>);

  // [CONTROLS]
  b.group = kControls;
  b.D("AutoUpshiftGripThresh", 1, FIELD(c.d->autoUpshiftGripThresh));
  b.D("AutoDownshiftGripThresh", 1, FIELD(c.d->autoDownshiftGripThresh));
  b.D("TractionControlGrip", 2, FIELD(c.d->tractionControlGrip));
  b.D("TractionControlLevel", 2, FIELD(c.d->tractionControlLevel));
  b.Add("ABS4Wheel", 1, Type::kFlag, FIELD(c.d->abs4Wheel));
  b.D("ABSGrip", 2, FIELD(c.d->absGrip));
  b.D("ABSLevel", 2, FIELD(c.d->absLevel));
  b.Add("OnboardBrakeBias", 1, Type::kFlag, FIELD(c.d->onboardBrakeBias));
  RangeSetting(b, "SteerLock", &General<VS::kSteerLock>, kDeg);
  RangeSetting(b, "RearBrake", &General<VS::kRearBrake>);
  RangeSetting(b, "BrakePressure", &General<VS::kBrakePressure>);
  RangeSetting(b, "HandbrakePress", &General<VS::kHandbrakePress>);

  // [ENGINE]: the multipliers stand before the engine-file keys that use them.
  b.group = kEngine;
  b.Add("SpeedLimiter", 1, Type::kFlag, FIELD(c.d->speedLimiter));
  b.Add("RevMultiplier", 1, Type::kFloat, FIELD(c.d->revMultiplier));
  b.Add("TorqueMultiplier", 1, Type::kFloat, FIELD(c.d->torqueMultiplier));
  b.Add("RestrictorPlate", 1, Type::kText, nullptr, Action::kRestrictorPlate);
  b.Add("Normal", 1, Type::kText, nullptr, Action::kNormalEngine);
  // The minimum and step are also multiplied by the description's revMultiplier as it stands when
  // this line is applied. A RevMultiplier line that comes later does not change a range already
  // stored.
  RangeSetting(b, "RevLimit", &General<VS::kRevLimit>, kRpm, Action::kRevLimitRange);
  RangeSetting(b, "EngineMap", &General<VS::kEngineMap>);
  RangeSetting(b, "EngineBrakingMap", &General<VS::kEngineBrakingMap>);

  // [DRIVELINE]
  b.group = kDriveline;
  b.Required(b.D("ClutchInertia", 1, FIELD(c.d->clutchInertia)), bit++);
  b.Required(b.D("ClutchTorque", 1, FIELD(c.d->clutchTorque)), bit++);
  b.Required(b.D("ClutchWear", 1, FIELD(c.d->clutchWear)), bit++);
  b.Required(b.D("ClutchFriction", 1, FIELD(c.d->clutchFriction)), bit++);
  b.Required(b.D("BaulkTorque", 1, FIELD(c.d->baulkTorque)), bit++);
  b.Add("AllowManualOverride", 1, Type::kFlag, FIELD(c.d->allowManualOverride));
  b.Add("SemiAutomatic", 1, Type::kFlag, FIELD(c.d->semiAutomatic));
  b.D("UpshiftDelay", 1, FIELD(c.d->upshiftDelay));
  b.D("UpshiftClutchTime", 1, FIELD(c.d->upshiftClutchTime));
  b.D("DownshiftDelay", 1, FIELD(c.d->downshiftDelay));
  b.D("DownshiftClutchTime", 1, FIELD(c.d->downshiftClutchTime));
  b.D("DownshiftBlipThrottle", 1, FIELD(c.d->downshiftBlipThrottle));
  b.D("DiffPumpTorque", 1, FIELD(c.d->diffPumpTorque));
  // The word decides whether the key counts as given: ApplyText sets the bit only for a drive type
  // it knows.
  b.Required(b.Add("WheelDrive", 1, Type::kText, nullptr, Action::kWheelDrive), bit++);
  b.Add("GearFile", 1, Type::kText, nullptr, Action::kGearFile);
  b.Required(b.Add("ForwardGears", 1, Type::kInt, FIELD(c.d->forwardGears)), bit++);
  b.Add("FinalDriveSetting", 1, Type::kSetting, &General<VS::kFinalDrive>);
  b.Add("ReverseSetting", 1, Type::kSetting, &General<VS::kReverse>);
  AddGearSettings(b, std::make_integer_sequence<int, VS::kMaxGears>());
  RangeSetting(b, "DiffPump", &General<VS::kDiffPump>);
  RangeSetting(b, "DiffPower", &General<VS::kDiffPower>);
  RangeSetting(b, "DiffCoast", &General<VS::kDiffCoast>);
  RangeSetting(b, "DiffPreload", &General<VS::kDiffPreload>);

  // [FRONTLEFT] [FRONTRIGHT] [REARLEFT] [REARRIGHT]
  b.group = kWheel;
  // The empty prefix gives the bare names; -1 selects the travel record of the section's wheel.
  AddTravelKeys<-1>(b, "");
  b.D("FrictionTorque", 1, FIELD(c.d->wheels[c.index].frictionTorque));
  b.D("BrakeTorque", 1, FIELD(c.d->wheels[c.index].brakeTorque));
  b.D("BrakeWearRate", 1, FIELD(c.d->wheels[c.index].brakeWearRate));
  b.D("BrakeFailure", 2, FIELD(c.d->wheels[c.index].brakeFailure));
  // The file gives degrees Celsius and the field holds kelvin. The offset is set on the row just
  // added, while the reference is still good.
  b.D("BrakeOptimumTemp", 1, FIELD(c.d->wheels[c.index].brakeOptimumTemp)).offset = kKelvin;
  b.D("BrakeFadeRange", 1, FIELD(c.d->wheels[c.index].brakeFadeRange));
  b.D("BrakeDiscInertia", 1, FIELD(c.d->wheels[c.index].brakeDiscInertia));
  b.D("BrakeHeating", 1, FIELD(c.d->wheels[c.index].brakeHeating));
  b.D("BrakeCooling", 2, FIELD(c.d->wheels[c.index].brakeCooling));
  b.D("BrakeDuctCooling", 1, FIELD(c.d->wheels[c.index].brakeDuctCooling));
  b.D("SpinInertia", 1, FIELD(c.d->wheels[c.index].spinInertia));
  b.D("CGOffsetX", 1, FIELD(c.d->wheels[c.index].cgOffsetX));
  b.D("SpringMult", 1, FIELD(c.d->wheels[c.index].springMult));
  b.D("PushrodSpindle", 3, FIELD(c.d->wheels[c.index].pushrodSpindle));
  b.D("PushrodBody", 3, FIELD(c.d->wheels[c.index].pushrodBody));
  RangeSetting(b, "Camber", &WheelRecord<VS::kCamber>, kDeg);
  RangeSetting(b, "Pressure", &WheelRecord<VS::kPressure>);
  RangeSetting(b, "RideHeight", &WheelRecord<VS::kRideHeight>);
  RangeSetting(b, "Packer", &WheelRecord<VS::kPacker>);
  RangeSetting(b, "Spring", &WheelRecord<VS::kSpring>);
  RangeSetting(b, "SlowBump", &WheelRecord<VS::kSlowBump>);
  RangeSetting(b, "FastBump", &WheelRecord<VS::kFastBump>);
  RangeSetting(b, "SlowRebound", &WheelRecord<VS::kSlowRebound>);
  RangeSetting(b, "FastRebound", &WheelRecord<VS::kFastRebound>);
  RangeSetting(b, "BrakeDisc", &WheelRecord<VS::kBrakeDisc>);
  RangeSetting(b, "BrakePad", &WheelRecord<VS::kBrakePad>);

  // [BASIC]
  b.group = kBasic;
  b.Add("Downforce", 1, Type::kFloat, FIELD(c.s->sliders[0]));
  b.Add("Balance", 1, Type::kFloat, FIELD(c.s->sliders[1]));
  b.Add("Ride", 1, Type::kFloat, FIELD(c.s->sliders[2]));
  b.Add("Gearing", 1, Type::kFloat, FIELD(c.s->sliders[3]));
  b.Add("Custom", 1, Type::kFlag, FIELD(c.s->custom));

  // The engine file: no sections; the [ENGINE] settings are accepted too.
  b.group = kEngineFile;
  b.D("FuelConsumption", 1, FIELD(c.d->engine.fuelConsumption));
  b.D("FuelEstimate", 1, FIELD(c.d->engine.fuelEstimate));
  // The inertia is multiplied by the engine's torque multiplier, the same factor that scales the
  // torque points.
  b.Required(b.D("EngineInertia", 1, FIELD(c.d->engine.inertia), Action::kEngineTorque), bit++);
  b.D("IdleThrottle", 1, FIELD(c.d->engine.idleThrottle), Action::kIdleThrottle);
  // Both ends are converted from rpm to rad/s and multiplied by the engine's rev multiplier. A
  // pair whose second number is not above the first is reported but still stored.
  b.Required(b.Add("IdleRPMLogic", 2, Type::kDouble, FIELD(c.d->engine.idleRPMLogic), Action::kIdleRange, kRpm), bit++);
  b.D("LaunchEfficiency", 1, FIELD(c.d->engine.launchEfficiency));
  b.Add("LaunchRPMLogic", 2, Type::kDouble, FIELD(c.d->engine.launchRPMLogic), Action::kLaunchRange, kRpm);
  b.Add("RevLimitLogic", 1, Type::kDouble, FIELD(c.d->engine.revLimitLogic), Action::kEngineRpm, kRpm);
  // Each line adds one point to the curve, so the key is meant to be repeated; the raw numbers go
  // to ApplyTorquePoint, which converts them itself.
  b.Add("RPMTorque", 3, Type::kDouble, nullptr, Action::kTorquePoint);
  b.Add("LifetimeEngineRPM", 2, Type::kDouble, FIELD(c.d->engine.lifetimeEngineRPM), Action::kEngineRpm, kRpm);
  // Only the first number is moved to kelvin. The second is stored as given, because ApplyNumbers
  // adds the offset to v[0] alone.
  b.D("LifetimeOilTemp", 2, FIELD(c.d->engine.lifetimeOilTemp)).offset = kKelvin;
  b.D("LifetimeAvg", 1, FIELD(c.d->engine.lifetimeAvg));
  b.D("LifetimeVar", 1, FIELD(c.d->engine.lifetimeVar));
  b.D("EngineEmission", 3, FIELD(c.d->engine.emission));
  b.Add("OnboardStarter", 1, Type::kFlag, FIELD(c.d->engine.onboardStarter));
  b.D("StarterTiming", 3, FIELD(c.d->engine.starterTiming));
  b.D("OptimumOilTemp", 1, FIELD(c.d->engine.optimumOilTemp)).offset = kKelvin;
  b.D("CombustionHeat", 1, FIELD(c.d->engine.combustionHeat));
  b.D("EngineSpeedHeat", 1, FIELD(c.d->engine.engineSpeedHeat));
  b.D("OilMinimumCooling", 1, FIELD(c.d->engine.oilMinimumCooling));
  b.D("OilWaterHeatTransfer", 2, FIELD(c.d->engine.oilWaterHeatTransfer));
  b.D("WaterMinimumCooling", 1, FIELD(c.d->engine.waterMinimumCooling));
  b.D("RadiatorCooling", 2, FIELD(c.d->engine.radiatorCooling));
  // The same record as the [ENGINE] range, but multiplied by the context's engineRevMultiplier,
  // not the description's revMultiplier. Whichever range line is applied last sets the minimum,
  // step and count.
  RangeSetting(b, "RevLimit", &General<VS::kRevLimit>, kRpm, Action::kEngineRpm);
  RangeSetting(b, "EngineMap", &General<VS::kEngineMap>);
  RangeSetting(b, "EngineBrakingMap", &General<VS::kEngineBrakingMap>);

  // The damage file's [PHYSICAL] section.
  b.group = kDamageFile;
  // These damage fields are floats, so a shorthand like D() but with kFloat keeps a row from being
  // written as doubles over its neighbours.
  auto f = [&b](const char* name, int arity, Target t) { b.Add(name, arity, Type::kFloat, t); };
  f("RadiusAdd", 1, FIELD(c.d->damage.radiusAdd));
  f("RadiusMult", 1, FIELD(c.d->damage.radiusMult));
  f("RadiusMax", 1, FIELD(c.d->damage.radiusMax));
  f("Engine", 1, FIELD(c.d->damage.engine));
  f("AeroDiv", 1, FIELD(c.d->damage.aeroDiv));
  f("AeroMin", 1, FIELD(c.d->damage.aeroMin));
  f("VertMult", 1, FIELD(c.d->damage.vertMult));
  f("FrontWingDetach", 1, FIELD(c.d->damage.frontWing.detach));
  f("FrontWingRandom", 1, FIELD(c.d->damage.frontWing.random));
  f("FrontWingPos", 3, FIELD(c.d->damage.frontWing.pos));
  f("FrontWingMassInertia", 4, FIELD(c.d->damage.frontWing.massInertia));
  f("FrontWingCollParams", 3, FIELD(c.d->damage.frontWing.collParams));
  f("RearWingDetach", 1, FIELD(c.d->damage.rearWing.detach));
  f("RearWingRandom", 1, FIELD(c.d->damage.rearWing.random));
  f("RearWingPos", 3, FIELD(c.d->damage.rearWing.pos));
  f("RearWingMassInertia", 4, FIELD(c.d->damage.rearWing.massInertia));
  f("RearWingCollParams", 3, FIELD(c.d->damage.rearWing.collParams));
  f("TireCutDull", 2, FIELD(c.d->damage.tireCutDull));
  f("TireCutSharp", 2, FIELD(c.d->damage.tireCutSharp));
  f("WheelBend", 1, FIELD(c.d->damage.wheelBend));
  f("WheelDetach", 1, FIELD(c.d->damage.wheelDetach));
  f("WheelRandom", 1, FIELD(c.d->damage.wheelRandom));
  f("Wheel0MassInertia", 4, &DamageWheelMass<0>);
  f("Wheel0CollParams", 3, &DamageWheelColl<0>);
  f("Wheel1MassInertia", 4, &DamageWheelMass<1>);
  f("Wheel1CollParams", 3, &DamageWheelColl<1>);
  f("Wheel2MassInertia", 4, &DamageWheelMass<2>);
  f("Wheel2CollParams", 3, &DamageWheelColl<2>);
  f("Wheel3MassInertia", 4, &DamageWheelMass<3>);
  f("Wheel3CollParams", 3, &DamageWheelColl<3>);
  AddParts(b, std::make_integer_sequence<int, DamageDescription::kParts>());
  // Text with a target: the field is a pair of fixed-size names that ApplyText fills together.
  b.Add("RadiatorCoverInstance", 2, Type::kText, FIELD(c.d->damage.radiatorCoverInstance), Action::kInstancePair);
  b.Add("DeactivateInstance", 2, Type::kText, FIELD(c.d->damage.deactivateInstance), Action::kInstancePair);
  b.Add("ActivateInstance", 2, Type::kText, FIELD(c.d->damage.activateInstance), Action::kInstancePair);
  f("WallSkidThresh", 1, FIELD(c.d->damage.wallSkidThresh));
  // A member of a local object is not moved on return by itself; std::move avoids copying the
  // whole table.
  return std::move(b.keys);
}

#undef FIELD

// Reads `arity` numbers: "v" or "(v1,v2,...)". 1 when read and all finite, 0 when a number
// is not finite, -1 when fewer numbers stand there than asked.
int ParseNumbers(const char* token, int arity, double* out) {
  const char* p = token;
  // The bracket is optional for a single number, so "5" and "(5)" both read, but two or more
  // numbers need it. The closing bracket is not looked at, and numbers beyond `arity` are ignored.
  const bool tuple = *p == '(';
  if (tuple) ++p;
  for (int i = 0; i < arity; ++i) {
    char* end = nullptr;
    // strtod skips blanks before a number, so "(1, 2)" reads as two values, while a blank before
    // the comma ends the reading with -1.
    const double v = std::strtod(p, &end);
    if (end == p) return -1;
    out[i] = v;
    p = end;
    if (i + 1 < arity) {
      if (!tuple || *p != ',') return -1;
      ++p;
    }
  }
  // strtod accepts "inf" and "nan" and returns infinity on overflow, as for 1e999. The check runs
  // after all numbers are read, so a line that is too short gives -1 even if it also holds such a
  // value.
  for (int i = 0; i < arity; ++i)
    if (!std::isfinite(out[i])) return 0;
  return 1;
}

// A cast from a double outside the int32_t range is undefined, so the ends are cut first. The rest
// is truncated toward zero: 2.9 gives 2 and -2.9 gives -2. NaN would pass both tests, so callers
// must hand in finite numbers, as ParseNumbers ensures.
int32_t ToInt(double v) {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Copies text into a fixed field, cut to size - 1 characters.
void CopyCut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// The order is fixed by the indices used in CheckDirection: left, right, up, down, aft, fore.
const char* const kDirectionMessages[] = {
    "+x force applied when moving in +x direction", "-x force applied when moving in -x direction",
    "+y force applied when moving in +y direction", "-y force applied when moving in -y direction",
    "+z force applied when moving in +z direction", "-z force applied when moving in -z direction"};

// Reports a force that pushes the car along its own motion instead of against it. It changes
// nothing: the values are already stored. For a Left key, (0.5,0,0) is traced, while 0 or a
// negative x is silent.
void CheckDirection(Action action, const double* v) {
  switch (action) {
    case Action::kDirLeft: if (v[0] > 0) Trace("%s", kDirectionMessages[0]); break;
    case Action::kDirRight: if (v[0] < 0) Trace("%s", kDirectionMessages[1]); break;
    case Action::kDirUp: if (v[1] > 0) Trace("%s", kDirectionMessages[2]); break;
    case Action::kDirDown: if (v[1] < 0) Trace("%s", kDirectionMessages[3]); break;
    case Action::kDirAft: if (v[2] > 0) Trace("%s", kDirectionMessages[4]); break;
    case Action::kDirFore: if (v[2] < 0) Trace("%s", kDirectionMessages[5]); break;
    default: break;
  }
}

// Takes the numbers as read and applies the units and engine multipliers itself. With a rev
// multiplier of 1, 6000 rpm is stored as about 628.3 rad/s.
void ApplyTorquePoint(const double* v, Context& c) {
  // Every line is counted, also those past the limit that are not stored, so the count can exceed
  // the size of the curve.
  ++c.torquePoints;
  EngineDescription::TorquePoint p{v[0] * kRpm * c.engineRevMultiplier, v[1] * c.engineTorqueMultiplier,
                    v[2] * c.engineTorqueMultiplier};
  if (c.torquePoints >= EngineDescription::kMaxTorquePoints)
    Trace("Too many RPM-torque points @ %f", p.speed * kRadPerSecToRpm);
  if (p.throttleTorque < p.brakeTorque) Trace("RPM-torque brake > throttle @ %f", p.speed * kRadPerSecToRpm);
  // The negated test also catches two points at equal speed. The point is still stored after the
  // message, so readers of the curve cannot assume that the speeds rise.
  if (!c.torque->empty() && !(p.speed > c.torque->back().speed))
    Trace("RPM-torque curve out of order @ %f", p.speed * kRadPerSecToRpm);
  // The point that reaches the limit is traced and still kept; those after it are traced and
  // dropped.
  if (c.torquePoints <= EngineDescription::kMaxTorquePoints) c.torque->push_back(p);
}

// The numeric keys: store, then the key's own checks.
void ApplyNumbers(const Key& k, const double* in, Context& c) {
  // Four is the largest arity of the numeric rows, that of the MassInertia keys. A row with more
  // numbers would need this array and the one in ApplyLine to grow.
  double v[4] = {};
  // `in` keeps the numbers as written and v holds the converted ones. Flags, indices, range counts
  // and torque points must use `in`, since they have no unit to convert.
  for (int i = 0; i < k.arity; ++i) v[i] = in[i] * k.scale;
  v[0] += k.offset;
  switch (k.action) {
    case Action::kFirstDegrees: v[0] *= kDeg; break;
    case Action::kAbsolute: for (int i = 0; i < k.arity; ++i) v[i] = std::fabs(v[i]); break;
    case Action::kEngineRpm:
    case Action::kIdleRange:
    case Action::kLaunchRange:
      // A range is left alone here because its third number is a count; the multiplier is applied
      // to the minimum and step further down.
      if (k.type != Type::kRange)
        for (int i = 0; i < k.arity; ++i) v[i] *= c.engineRevMultiplier;
      break;
    case Action::kEngineTorque: v[0] *= c.engineTorqueMultiplier; break;
    // The throttle is a fraction, so a large multiplier cannot take it past 1: 0.6 with a
    // multiplier of 2 is stored as 1.
    case Action::kIdleThrottle: v[0] = std::clamp(v[0] * c.engineRevMultiplier, 0.0, 1.0); break;
    // This case and the next return early because their rows have no target; going on would call a
    // null function.
    case Action::kTorquePoint: ApplyTorquePoint(in, c); return;
    case Action::kDiffuserLimits:
      c.d->diffuser.rakeExtra = v[0];
      c.d->diffuser.baseLimit = v[1];
      c.d->diffuser.rakeLimit = v[2];
      return;
    default: break;
  }
  // Looked up for each line, since the address depends on the context's car and on the section's
  // wheel or fender.
  void* target = k.target(c);
  switch (k.type) {
    case Type::kDouble:
      for (int i = 0; i < k.arity; ++i) static_cast<double*>(target)[i] = v[i];
      break;
    case Type::kFloat:
      for (int i = 0; i < k.arity; ++i) static_cast<float*>(target)[i] = static_cast<float>(v[i]);
      break;
    case Type::kInt: *static_cast<int32_t*>(target) = ToInt(v[0]); break;
    // Any number other than 0 sets the flag, also a fraction or a negative one.
    case Type::kFlag: *static_cast<uint8_t*>(target) = in[0] != 0.0 ? 1 : 0; break;
    case Type::kRange: {
      auto* r = static_cast<VehicleSetupValue*>(target);
      // A revMultiplier of 1 turns (6000,250,10) into a minimum of about 628.3 rad/s, a step of
      // about 26.18 and a count of 10; a multiplier of 2 would double the first two and leave the
      // count.
      double factor = 1.0;
      if (k.action == Action::kRevLimitRange) factor = c.d->revMultiplier;
      if (k.action == Action::kEngineRpm) factor = c.engineRevMultiplier;
      r->minimum = v[0] * factor;
      r->step = v[1] * factor;
      // The fraction is cut before the comparison, so 10.9 quietly becomes 10, while -3 becomes 0
      // with a message. Limiting before the cast also keeps the conversion to int32_t in range.
      const double count = std::trunc(in[2]);
      const double limited = std::clamp(count, 0.0, static_cast<double>(VehicleDescription::kMaxRangeCount));
      if (limited != count) Trace("%s: %s count %g limited to %g", c.path, k.name, count, limited);
      r->count = static_cast<int32_t>(limited);
      // A range given again, shorter, must leave the setting on one of its steps.
      r->SetIndex(r->index);
      break;
    }
    case Type::kSetting:
      static_cast<VehicleSetupValue*>(target)->SetIndex(ToInt(in[0]));
      // Stores the index the record holds after SetIndex, which need not be the number written in
      // the line.
      if (k.action == Action::kGearSetting) c.gearGiven[k.param] = static_cast<VehicleSetupValue*>(target)->index;
      break;
    case Type::kText: break;
  }
  // Reached only when the numbers were read and stored, so a malformed line does not switch the
  // part on.
  if (k.action == Action::kSetsPresent) *static_cast<uint8_t*>(k.extra(c)) = 1;
  // Compares the converted values, which keep their order under a positive multiplier; two equal
  // numbers are reported too.
  if (k.action == Action::kIdleRange && !(v[1] > v[0])) Trace("Bad engine idle range");
  if (k.action == Action::kLaunchRange && !(v[1] > v[0])) Trace("Bad engine launch range");
  CheckDirection(k.action, v);
}

// Works in place: `out` is at or behind p, so no character is overwritten before it has been read.
void StripQuotes(char* text) {
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (*p != '"') *out++ = *p;
  *out = '\0';
}

// Reads the value according to the row's action: two names for an instance pair, otherwise one
// quoted text. A line the parser cannot read changes no field and does not mark the key as seen.
void ApplyText(const Key& k, LineParser& parser, Context& c) {
  if (k.action == Action::kInstancePair) {
    // The target is an array of two names, and the cast restores the row length so that pair[1]
    // starts kNameSize bytes after pair[0] and sizeof(pair[0]) is the full field.
    auto* pair = static_cast<char(*)[DamageDescription::kNameSize]>(k.target(c));
    char first[DamageDescription::kNameSize] = {}, second[DamageDescription::kNameSize] = {};
    if (!parser.GetStringPair(k.name, first, sizeof(first), second, sizeof(second))) return;
    StripQuotes(first);
    StripQuotes(second);
    CopyCut(pair[0], sizeof(pair[0]), first);
    CopyCut(pair[1], sizeof(pair[1]), second);
    // Leaves before the seen bit is set; that is enough while no pair key is required.
    return;
  }
  char text[LineParser::kLineSize];
  if (!parser.GetQuoted(k.name, text, sizeof(text))) return;
  VehicleDescription& d = *c.d;
  switch (k.action) {
    // Repeated Notes lines add up in the order they are read, with nothing put between them.
    case Action::kNotes: c.s->notes += text; break;
    case Action::kWheelDrive:
      // The comparison ignores case. Any other word leaves the drive type as it was and returns
      // before the seen bit is set, so it does not count as giving the required key.
      if (AsciiEqualNoCase(text, "REAR")) d.wheelDrive = VehicleDescription::kRearDrive;
      else if (AsciiEqualNoCase(text, "FOUR")) d.wheelDrive = VehicleDescription::kFourDrive;
      else if (AsciiEqualNoCase(text, "FRONT")) d.wheelDrive = VehicleDescription::kFrontDrive;
      else return;
      break;
    // The remaining text actions are passed on with the whole context, which lets a key change
    // more than one field.
    default: ApplyFileKey(k.action, text, c); break;
  }
  // Sets the row's bit in the caller's mask; RequiredKeyNames gives the name for each bit.
  if (k.required >= 0) *c.seen |= 1u << k.required;
}

}  // namespace

const std::vector<Key>& AllKeys() {
  // Built on the first call and constant afterwards. KeysOf keeps pointers to the elements, so the
  // vector must not be changed or replaced.
  static const std::vector<Key> keys = BuildTable();
  return keys;
}

const std::vector<const Key*>& KeysOf(Group group) {
  // Sorts the rows once into one list per group, in table order. Iterating by reference matters
  // here: the pointers must be to the static table's rows, not to copies.
  static const auto byGroup = [] {
    std::vector<std::vector<const Key*>> groups(kGroups);
    for (const Key& k : AllKeys()) groups[k.group].push_back(&k);
    return groups;
  }();
  return byGroup[group];
}

// The position in the result is the bit number in the seen mask, so bit 0 is "Mass" and bit 1
// "Inertia".
const std::vector<const char*>& RequiredKeyNames() {
  static const auto names = [] {
    std::vector<const char*> n;
    for (const Key& k : AllKeys())
      if (k.required >= 0) {
        // Grows the list as far as the bit needs, whatever order the rows come in. A bit number
        // skipped in the table would leave a null name.
        if (static_cast<int>(n.size()) <= k.required) n.resize(k.required + 1);
        n[k.required] = k.name;
      }
    return n;
  }();
  return names;
}

// Sections with the same layout share a group, and the last number tells them apart: 0 and 1 for
// the fenders, 0 to 3 for the wheels. Those numbers index fenders[] and wheels[] in the targets,
// so they must keep to those arrays' order. The engine and damage groups are not listed here.
const std::vector<Section>& PhysicsSections() {
  static const std::vector<Section> sections = {
      {"[GENERAL]", kGeneral, 0},     {"[FRONTWING]", kFrontWing, 0}, {"[LEFTFENDER]", kFender, 0},
      {"[RIGHTFENDER]", kFender, 1},  {"[REARWING]", kRearWing, 0},   {"[BODYAERO]", kBodyAero, 0},
      {"[DIFFUSER]", kDiffuser, 0},   {"[SUSPENSION]", kSuspension, 0}, {"[CONTROLS]", kControls, 0},
      {"[ENGINE]", kEngine, 0},       {"[DRIVELINE]", kDriveline, 0}, {"[FRONTLEFT]", kWheel, 0},
      {"[FRONTRIGHT]", kWheel, 1},    {"[REARLEFT]", kWheel, 2},      {"[REARRIGHT]", kWheel, 3},
      {"[BASIC]", kBasic, 0}};
  return sections;
}

// Tries the line against each row of the group and goes on after a match, which is how a name with
// two rows fills both fields. Text rows go to ApplyText, number rows through ParseNumbers to
// ApplyNumbers. c.index must already be that of the section for fender and wheel groups.
void ApplyLine(LineParser& parser, Group group, Context& c) {
  const char* line = parser.RawLine();
  for (const Key* k : KeysOf(group)) {
    // A cheap first test that spares most rows the parser's key search. It is case-sensitive, so
    // it relies on RawLine giving upper-case text. It also accepts longer names: "FEELERFRONT" is
    // found in a FeelerFrontLeft line, and FindKey has to settle which key is meant.
    if (std::strstr(line, k->upper) == nullptr) continue;
    if (k->type == Type::kText) {
      ApplyText(*k, parser, c);
      continue;
    }
    if (!parser.FindKey(k->name)) continue;
    double v[4] = {};
    const int read = ParseNumbers(parser.Token(), k->arity, v);
    // Too few numbers: the row is passed over without a message, the field keeps its earlier value
    // and a required key stays unseen.
    if (read < 0) continue;
    // One value that is not finite rejects the whole line, so a tuple is not stored in part.
    if (read == 0) {
      Trace("%s: %s ignored, a value is not a finite number", c.path, k->name);
      continue;
    }
    ApplyNumbers(*k, v, c);
    // Marked only after the values are applied, so a rejected line does not count as giving the
    // key.
    if (k->required >= 0) *c.seen |= 1u << k->required;
  }
}

void Trace(const char* format, ...) {
  // Messages are dropped while the game is in its frame phase, before any formatting is done.
  if (GetGame().GetPhase() == kPhaseFrame) return;
  // The place passed on is this line, not the caller's, so the message text has to say what it is
  // about.
  if (!GetTraceLog().Check(1, __FILE__, __LINE__)) return;
  // Longer messages are cut to 511 characters; vsnprintf still ends them with a zero.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // The finished text goes in as an argument, not as the format, so a percent sign from a path or
  // a key is printed as it is.
  GetTraceLog().Printf("%s", text);
}

}  // namespace car_file
