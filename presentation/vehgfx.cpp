// VehicleGraphics: the pose, the wheels, the frame update, the view modes and the parts.
#include "presentation/vehgfx.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "audio/vehicle_sounds.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "player/plrfile.h"
#include "presentation/camera_def.h"
#include "presentation/camera_manager.h"
#include "presentation/graphics_utils.h"
#include "presentation/vehgfx_damage.h"
#include "presentation/weather.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

// Names of the parts kept in named_. The three helmets have to stay next to each other, because
// SetHelmetTilt reaches them as kHelmet + h.
const char* const VehicleGraphics::kNamedInstances[kNamedCount] = {
    "COCKPIT",   "SUSPENSION", "HELMET",     "HELMET2", "HELMET3",  "BODY",    "LEFT_ARM",  "RIGHT_ARM", "RIGHT_ARM_MORPH",
    "WHEEL",     "RAINLIGHT",  "BRAKELIGHT", "BACKFIRE", "FLAPSMID", "FLAPSUP", "CPITFMID", "CPITFUP"};

namespace {

// Shown means drawn and updated.
void Show(Instance* instance, bool children) {
  // The first two arguments are drawn and updated, the third passes the change on to the children.
  // A null instance is accepted here and in the helpers below, so callers needn't check which
  // parts a car has.
  if (instance != nullptr) instance->SetVisible(1, 1, children ? 1 : 0, 0);
}
void Hide(Instance* instance, bool children) {
  if (instance != nullptr) instance->SetVisible(0, 0, children ? 1 : 0, 0);
}
// Drawn but not updated.
void ShowStill(Instance* instance) {
  if (instance != nullptr) instance->SetVisible(1, 0, 0, 0);
}
void CastShadow(Instance* instance, bool on) {
  if (instance != nullptr) instance->SetShadowEnabled(on, 0, 0);
}

}  // namespace

VehicleGraphics::VehicleGraphics() { ClearRecords(); }

VehicleGraphics::~VehicleGraphics() = default;

// Puts the car back to having no model. The pointers are dropped and nothing is deleted. owner_,
// timeSource_ and the emissions already queued are left as they are. Some start values are chosen
// so that the first update takes effect, as noted at those lines.
void VehicleGraphics::ClearRecords() {
  root_ = nullptr;
  instancePosition_ = velocity_ = graphicalOffset_ = carPosition_ = Vec3f();
  orientation_ = Mat3f();
  angles_ = EulerAngles();
  anglesPending_ = false;
  loadBoxLow_ = loadBoxHigh_ = shiftBoxLow_ = shiftBoxHigh_ = Vec3f();
  for (WheelRecord& w : wheels_) w = WheelRecord();
  frontWing_ = rearWing_ = PartRecord();
  for (PartRecord& d : debris_) d = PartRecord();
  partsEverDetached_ = false;
  attachedFlag_ = nullptr;
  intact_ = partOff_ = nullptr;
  for (Instance*& n : named_) n = nullptr;
  for (Vec3f& h : helmetPositions_) h = Vec3f();
  leftArmMeshes_[0] = leftArmMeshes_[1] = rightArmMeshes_[0] = rightArmMeshes_[1] = nullptr;
  leftArmMeshCount_ = rightArmMeshCount_ = armAnimationsFound_ = 0;
  armAnimation_[0].clear();
  armAnimation_[1].clear();
  suspensionMesh_ = nullptr;
  helmetTilt_ = flapLevel_ = rawSteer_ = filteredSteer_ = headlightThreshold_ = 0.0f;
  wheelsShown_ = driverShown_ = 1;
  rainLight_ = brakeWanted_ = lightsAvailable_ = blink_ = 0;
  // Differs from brakeWanted_, so the first UpdateLights sees a change and sets the brake light's
  // texture.
  brakeLight_ = 1;
  armsSetOnce_ = wasPlayer_ = armsBehind_ = false;
  lodMultiplier_ = 1.0f;
  // No real frame is -1, so the first UpdateLights sets the flare's texture. With the start so far
  // in the past, the elapsed time exceeds the duration and that frame is 0, no backfire.
  backfireFrame_ = -1;
  backfireStart_ = -FLT_MAX;
  backfireDuration_ = 32.0;
  viewMode_ = kViewExterior;
  wheelMaterialSet_ = 0;
  tread_ = nullptr;
  for (Emitter& e : emitters_) e = Emitter();
  activeEmitters_ = 0;
  visual_ = VisualState();
  skinPending_ = 0;
}

int VehicleGraphics::SlotId() const { return owner_ != nullptr ? owner_->GetSlotId() : 0; }

// The time source, when one is set, replaces the game clock for the blinking light and the
// backfire alike, so a start time and the time compared with it come from the same clock.
double VehicleGraphics::GameTime() const { return timeSource_ != nullptr ? timeSource_() : GetVidMan().GetGameTime(); }

bool VehicleGraphics::IsPlayerCar() const { return owner_ != nullptr && owner_->IsPlayer(); }

// ------------------------------------------------------------------ pose

void VehicleGraphics::SetTransform(const Vec3f& position, const Vec3f& velocity, const Mat3f& orientation) {
  // The angles still owed are those of the orientation being replaced.
  GetAngles();
  // The offset is given in the car's own axes, so it is turned by the new orientation before it is
  // added. With no turn, a car at (10, 0, 5) and an offset of (0, 1, 0) is drawn at (10, 1, 5).
  carPosition_ = position;
  velocity_ = velocity;
  orientation_ = orientation;
  instancePosition_ = position + orientation * graphicalOffset_;
}

// For callers that already have the angles. The pending mark is cleared before SetTransform, whose
// GetAngles call would otherwise work out the old orientation's angles over the ones just given.
// The offset is fetched first as well, because SetTransform uses it. Without an owner the last
// offset and velocity stay in use.
void VehicleGraphics::SetPose(const Vec3f& position, const EulerAngles& angles, const Mat3f& orientation) {
  angles_ = angles;
  anglesPending_ = false;
  if (owner_ != nullptr) graphicalOffset_ = owner_->GetVehicle().GetGraphicsOffset();
  const Vec3f velocity = owner_ != nullptr ? owner_->GetVehicle().GetVelocity() : velocity_;
  SetTransform(position, velocity, orientation);
}

void VehicleGraphics::SetPose(const Vec3f& position, const Mat3f& orientation) {
  anglesPending_ = false;  // the angles still owed are replaced unread
  if (owner_ != nullptr) graphicalOffset_ = owner_->GetVehicle().GetGraphicsOffset();
  const Vec3f velocity = owner_ != nullptr ? owner_->GetVehicle().GetVelocity() : velocity_;
  SetTransform(position, velocity, orientation);
  // Set after SetTransform and not before: the GetAngles call in there would settle the debt with
  // the orientation that is being replaced. From here the angles are worked out from the new
  // orientation when someone first asks.
  anglesPending_ = true;
}

// ------------------------------------------------------------------ wheels

Vec3f VehicleGraphics::MatrixAngles(const Mat3f& m) {
  // Rounding can leave a rotation's entry slightly beyond 1, where asin would return NaN.
  const float m5 = std::clamp(m.m[5], -1.0f, 1.0f);
  Vec3f out;
  out.x = -std::asin(m5);
  if (std::fabs(m.m[5]) != 1.0f) {
    out.y = std::atan2(m.m[2], m.m[8]);
    out.z = std::atan2(m.m[3], m.m[4]);
  } else {
    // At exactly 1 or -1 the second and third angles turn about the same axis and can't be told
    // apart, so the whole turn goes into y and z is 0.
    out.y = std::atan2(-m.m[6], m.m[0]);
    out.z = 0.0f;
  }
  return out;
}

// Takes the wheel's height, spin and steering for this frame but builds no matrix: it notes the
// values and marks what is out of date for RefreshWheelAngles. Of the position it changes the
// height alone; x and z stay as SetWheelPose or SetWheelMatrices left them. A wheel number out of
// range is ignored.
void VehicleGraphics::UpdateWheel(int n, float height, float spin, float steer) {
  if (n < 0 || n >= kWheels) return;
  WheelRecord& w = wheels_[n];
  w.tire.position.y = w.spindle.position.y = height - graphicalOffset_.y;
  // The wheel's own offset is part of the comparison: steering 0.10 with an offset of 0.02 is kept
  // as 0.12. With an equal total the spindle's matrix stays valid, so a car going straight
  // rebuilds its tyres but not its spindles.
  const float total = steer + w.steerOffset;
  if (total != w.lastSteer) {
    w.spindleTurn = total;
    w.spindleSecond = w.secondAngle;
    w.spindleMatrixStale = w.spindleAnglesStale = true;
    w.lastSteer = total;
  }
  w.spin = spin;
  // The matrices, and their angles (an asin and two atan2 a matrix), are worked out when the
  // parts are placed (RefreshWheelAngles), from the values they were given here.
  w.tireSpin = spin;
  w.tireMatrixStale = w.tireAnglesStale = true;
}

// Brings a wheel's matrices and angles up to date in the order they depend on each other: the
// spindle's matrix, the tyre's as a copy of it turned by the spin, then the angles of both. It
// must run before anything reads the angles in the tire or spindle record. With nothing marked it
// returns at once, so calling it twice costs little.
void VehicleGraphics::RefreshWheelAngles(WheelRecord& w) const {
  if (!w.spindleAnglesStale && !w.tireAnglesStale) return;
  if (w.spindleMatrixStale) {
    TwoAngleMatrix(w.spindleMatrix, w.spindleTurn, w.spindleSecond);
    w.spindleMatrixStale = false;
  }
  if (w.tireMatrixStale) {
    w.tireMatrix = w.spindleMatrix;
    MatrixRotateX(w.tireMatrix, w.tireSpin);
    w.tireMatrixStale = false;
  }
  // Tested apart from the matrix marks, because SetWheelMatrices supplies finished matrices whose
  // angles are still to be found.
  if (w.spindleAnglesStale) w.spindleAngles = MatrixAngles(w.spindleMatrix);
  if (w.tireAnglesStale) w.tireAngles = MatrixAngles(w.tireMatrix);
  w.tire.angles = w.tireAngles;
  w.spindle.angles = w.spindleAngles;
  w.spindleAnglesStale = w.tireAnglesStale = false;
}

void VehicleGraphics::SetWheelPose(int n, const Vec3f& centre, float spin, float steer, float secondAngle) {
  if (n < 0 || n >= kWheels) return;
  WheelRecord& w = wheels_[n];
  w.tire.position = w.spindle.position = centre - graphicalOffset_;
  if (secondAngle != w.secondAngle) {
    w.secondAngle = secondAngle;
    // NaN is unequal to any number, so the test in UpdateWheel passes even when the steering
    // itself hasn't changed.
    w.lastSteer = std::nanf("");  // the spindle matrix is rebuilt below
  }
  UpdateWheel(n, centre.y, spin, steer);
}

void VehicleGraphics::SetWheelMatrices(int n, const Vec3f& centre, const Mat3f& tireMatrix, const Mat3f& spindleMatrix) {
  if (n < 0 || n >= kWheels) return;
  WheelRecord& w = wheels_[n];
  w.tire.position = w.spindle.position = centre - graphicalOffset_;
  w.tireMatrix = tireMatrix;
  w.spindleMatrix = spindleMatrix;
  // The matrices count as finished, or RefreshWheelAngles would write over them with ones built
  // from the steering and the spin. Their angles are still owed.
  w.tireMatrixStale = w.spindleMatrixStale = false;
  w.spindleAnglesStale = w.tireAnglesStale = true;
}

// Picks one of three tyre textures by the size of the speed, so turning backwards blurs as well: 2
// from kBlurFast up, 1 from kBlurBlurred up, 0 below. The textures are touched when that number
// changes and not in the frames between.
void VehicleGraphics::UpdateWheelBlur(int n, float angularSpeed) {
  if (n < 0 || n >= kWheels) return;
  WheelRecord& w = wheels_[n];
  const float s = std::fabs(angularSpeed);
  const int state = s >= kBlurFast ? 2 : s >= kBlurBlurred ? 1 : 0;
  if (state == w.blur) return;
  w.blur = state;
  if (w.tire.instance == nullptr) return;
  w.tire.instance->SetTextureFrame(state, nullptr, 0);
  // Has to come second: the call before it names no material, and this one gives the tread
  // material the frame of the chosen set.
  if (tread_ != nullptr) w.tire.instance->SetTextureFrame(wheelMaterialSet_, tread_, 0);
}

void VehicleGraphics::SetWheelMaterialSet(int set) {
  wheelMaterialSet_ = set;
  // -1 equals none of the three states, so the next UpdateWheelBlur sets the textures again, now
  // with the new set.
  for (WheelRecord& w : wheels_) w.blur = -1;
}

// ------------------------------------------------------------------ frame update

void VehicleGraphics::PlacePart(const PartRecord& record) {
  // A part that is off no longer hangs under the root, so its position relative to the car would
  // put it in the wrong place.
  if (record.instance == nullptr || record.attached == 0) return;
  record.instance->SetPlacement(record.position.x, record.position.y, record.position.z, record.angles.x,
                                record.angles.y, record.angles.z);
}

void VehicleGraphics::Update() {
  if (root_ == nullptr) return;
  // 1. The root, the wheels and the brake discs' glow. The root's position is set whoever
  // looks; its angles, the rest and the matrices built from them only the drawing reads (the
  // cameras follow the pose through GetAngles, the probes place the root by the body's own
  // matrix). Unseen, the angles are not worked out: the next seen frame places it whole.
  const bool seen = GraphicsDevice::Global().IsDrawingSeen();
  if (seen) {
    const EulerAngles& angles = GetAngles();
    root_->SetPlacement(instancePosition_.x, instancePosition_.y, instancePosition_.z, angles.x, angles.y, angles.z);
  } else {
    root_->SetPosition(instancePosition_.x, instancePosition_.y, instancePosition_.z);
  }
  for (WheelRecord& w : wheels_) {
    // The stale marks are left standing, so the next seen frame still works out what the unseen
    // ones passed over.
    if (!seen) continue;
    RefreshWheelAngles(w);
    PlacePart(w.tire);
    PlacePart(w.spindle);
    // The glow is clamped to 0 to 1 and spread over 0 to 254: 0.5 gives 127 and 1 gives 254. It
    // becomes the alpha of an otherwise white vertex colour.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(w.glowLevel, 0.0f, 1.0f) * 254.0f + 0.5f);
    const uint32_t colour = (alpha << 24) | 0xFFFFFFu;
    for (Mesh* mesh : w.glow) {
      if (mesh == nullptr) continue;
      for (MeshSection& s : mesh->sections) {
        // This loop gives a whole section one colour, so the first vertex answers for the rest,
        // and a section whose glow hasn't changed is neither rewritten nor marked for upload.
        if (!s.vertices.empty() && s.vertices[0].colour == colour) continue;
        for (MeshVertex& v : s.vertices) v.colour = colour;
        s.flags |= section_marks::kVerticesChanged;
      }
      UploadChangedSectionsKeepingAlpha(*mesh);
    }
  }
  // 2. The close-up wheels.
  if (seen) CloseUpWheels();
  // 3. The steering wheel: filtered for the other cars, the raw input for the player's.
  filteredSteer_ = 0.05f * rawSteer_ + 0.95f * filteredSteer_;
  const bool player = IsPlayerCar();
  // The filter above takes a twentieth of the raw value per call, whatever the frame's length: raw
  // steering jumping from 0 to 1 gives 0.05, then 0.0975. It runs in unseen frames too, so the
  // wheel is in the right place when the car comes into view.
  const float steer = player ? rawSteer_ : filteredSteer_;
  if (Instance* wheel = seen ? named_[kWheel] : nullptr) {
    Mat3f m;
    EulerAngles a;
    // The vector's direction is the steering column's axis and its length the angle to turn.
    MatrixRotateByVector(m, definition_[kSteeringAxisVector] * (steer * kSteeringWheelTurn), a);
    wheel->SetOrientation(a.x, a.y, a.z);
  }
  // 4. The arms.
  UpdateArms(seen);
  // 5-7. Rain light, brake light, backfire.
  UpdateLights();
}

// Bends the suspension mesh so that its outer ends follow the wheels. It works near the camera
// only, for the player's car when its detail setting is above 0, or for any car while a replay
// plays. Having no suspension mesh or no camera ends it early, as does a cockpit camera with the
// wheels set to be hidden.
void VehicleGraphics::CloseUpWheels() {
  if (suspensionMesh_ == nullptr) return;
  const PlayerFile& profile = GetPlayerFile();
  const CameraDef* camera = GetCameraManager().GetCurrentCamera();
  const bool cockpitView =
      camera != nullptr && camera->GetName() == "Cockpit" && !profile.graphics.wheelsVisibleInCockpit.Get();
  if (cockpitView) return;
  const bool replay = GetReplay().IsPlayingBack();
  if (!((IsPlayerCar() && profile.graphics.playerDetail.Get() > 0) || replay)) return;
  if (camera == nullptr) return;
  const Vec3f d = camera->GetCurrentPosition() - instancePosition_;
  // Compares squares to spare the square root. Written as "not less than", so a NaN distance
  // leaves as well.
  if (!(d.x * d.x + d.y * d.y + d.z * d.z < kCloseUpDistanceSquared)) return;
  // How many wheels the view shows: four from outside, the first two from the cockpit, four in the
  // full cockpit view when the dash setting is 2 or more. The nose view leaves it at 0 and no
  // vertex moves.
  int count = 0;
  if (viewMode_ == kViewExterior) {
    count = 4;
  } else if (viewMode_ == kViewCockpit || viewMode_ == kViewCockpitFull) {
    count = viewMode_ == kViewCockpitFull && profile.graphics.inCarDash.Get() >= 2 ? 4 : 2;
  }
  bool changed = false;
  for (int n = 0; n < count; ++n) {
    WheelRecord& w = wheels_[n];
    if (w.tire.instance == nullptr || w.spindle.instance == nullptr || w.suspension.empty()) continue;
    RefreshWheelAngles(w);
    // The spindle's turn about the first axis, applied to each vertex's offset.
    Mat3f turn;
    EulerAngles unused;
    MatrixRotateX(turn, w.spindleAngles.x, unused);
    for (const SuspensionVertex& sv : w.suspension) {
      MeshVertex* v = suspensionMesh_->GetVertex(sv.index);
      if (v == nullptr) continue;
      const Vec3f target = w.tire.position + turn * sv.offset;
      // Starts from the vertex's rest position and not from where it was last frame, so errors
      // can't add up. Weight 0 stays at rest and weight 1 goes all the way: with rest 0.30, target
      // 0.40 and weight 0.5 the result is 0.35.
      v->position = sv.rest + (target - sv.rest) * sv.weight;
      changed = true;
    }
  }
  if (changed) {
    // The vertices are reached by an index over the whole mesh, with no note of which section each
    // belongs to, so the sections are marked together.
    for (MeshSection& s : suspensionMesh_->sections) s.flags |= section_marks::kVerticesChanged;
    UploadChangedSections(*suspensionMesh_);
  }
}

// Poses the arms from the steering. The player's arms are posed in each seen frame. Other cars'
// arms go to the middle once and are left there, unless the car was the player's a moment ago or
// has been out of sight.
void VehicleGraphics::UpdateArms(bool seen) {
  Instance* left = named_[kLeftArm];
  Instance* right = named_[kRightArm];
  if (left == nullptr || right == nullptr || driverShown_ == 0) return;
  const bool player = IsPlayerCar();
  // Only the drawing reads the arms' vertices (the car's probes and contacts test its body
  // mesh): an unseen frame leaves them, and the next seen frame poses them. A pose is a
  // function of the position alone, so that frame shows what posing every frame would have.
  if (!seen) {
    armsBehind_ = true;
    wasPlayer_ = player;
    return;
  }
  float position = 0.0f;
  if (player) {
    // Straight ahead is 0.975 on the animation's scale; the other cars' fixed pose is 1.
    position = rawSteer_ + 1.0f - 0.025f;
  } else if (!armsSetOnce_ || wasPlayer_ || armsBehind_) {
    position = 1.0f;
  } else {
    wasPlayer_ = player;
    return;
  }
  armsBehind_ = false;
  armsSetOnce_ = true;
  wasPlayer_ = player;
  const auto pose = [&](Mesh* const* meshes, int count, const std::string& name) {
    for (int i = 0; i < count; ++i) {
      if (meshes[i] == nullptr) continue;
      // A mesh that lacks the named animation keeps the pose it has.
      if (AnimController* c = meshes[i]->FindAnimation(name.c_str())) meshes[i]->SampleAnimation(c, position);
    }
  };
  pose(leftArmMeshes_, leftArmMeshCount_, armAnimation_[0]);
  pose(rightArmMeshes_, rightArmMeshCount_, armAnimation_[1]);
}

void VehicleGraphics::UpdateLights() {
  const double gameTime = GameTime();
  // Rain light: blinking, or by the light level against the car's own threshold.
  uint8_t rain = 0;
  // One blink lasts a second: off for the first 0.335 s, then on. At game time 12.2 the light is
  // off, at 12.5 it is on. Blinking takes no account of the light level or of lightsAvailable_.
  if (blink_ != 0) {
    rain = std::fmod(gameTime, 1.0) >= 0.335 ? 1 : 0;
  } else {
    const float sun = GetWeather().GetSunLight();
    // The sum halved is the sun light itself. With a threshold of 0.4, heavy rain at 0.05 turns
    // the light on and full sun at 1 leaves it off, provided the car has lights available.
    const float ambient = (sun + sun) * 0.5f;
    rain = ambient <= headlightThreshold_ && lightsAvailable_ != 0 ? 1 : 0;
  }
  if (rain != rainLight_) {
    rainLight_ = rain;
    if (Instance* light = named_[kRainLight]) light->SetTextureFrame(rain, nullptr, 0);
  }
  if (brakeWanted_ != brakeLight_) {
    brakeLight_ = brakeWanted_;
    if (Instance* light = named_[kBrakeLight]) light->SetTextureFrame(brakeLight_, nullptr, 0);
  }
  // Backfire: the frame by the time since it started, at the profile's rate.
  const double r = GetPlayerFile().graphics.backfireAnimSpeed.Get();
  const double elapsed = gameTime - backfireStart_;
  int frame = 0;
  // Rounded to the nearest frame: at 20 frames a second, 0.12 s is 2.4 and shows frame 2. Before
  // the start, which a clock set back can bring about, and after the duration it stays at 0.
  if (elapsed >= 0.0 && elapsed < backfireDuration_) frame = static_cast<int>(elapsed * r + 0.5);
  if (frame != backfireFrame_) {
    backfireFrame_ = frame;
    if (Instance* flare = named_[kBackfire]) {
      flare->SetTextureFrame(0, nullptr, 0);
      flare->SetTextureFrame(frame, nullptr, 0);
    }
  }
}

// Notes the time and nothing else; the next UpdateLights works out the frame from it. A call
// during a backfire starts it over.
void VehicleGraphics::StartBackfire() { backfireStart_ = GameTime(); }

// Moves the flaps by 0.3 a call towards 0.9 while `drive` is above 25 and back towards 0
// otherwise. With the limits in SetFlaps, 0.3 and 0.6 show the middle flaps and 0.9 the raised
// ones.
void VehicleGraphics::UpdateFlaps(float drive) {
  const float old = flapLevel_;
  flapLevel_ = drive > 25.0f ? std::min(flapLevel_ + 0.3f, 0.9f) : std::max(flapLevel_ - 0.3f, 0.0f);
  // Forced, because the view mode is the same as before and SetViewMode would return without
  // reaching SetFlaps.
  if (flapLevel_ != old) SetViewMode(viewMode_, true);
}

void VehicleGraphics::SetHelmetTilt(float angle) {
  helmetTilt_ = angle;
  for (int h = 0; h < 3; ++h) {
    Instance* helmet = named_[kHelmet + h];
    if (helmet == nullptr) continue;
    const Vec3f& p = helmetPositions_[h];
    // Worked out from the stored positions, so repeated calls don't push the helmet further. An
    // angle of 0.5 moves it 0.1 along x as it tilts.
    helmet->SetPlacement(p.x - angle * 0.2f, p.y, p.z, 0.0f, 0.0f, angle);
  }
}

// ------------------------------------------------------------------ view modes

float VehicleGraphics::ShadowSetting() const { return static_cast<float>(GetPlayerFile().graphics.shadows.Get()); }

void VehicleGraphics::SwitchSound(bool inside) {
  if (owner_ == nullptr) return;
  VehicleSounds& sounds = owner_->GetVehicle().GetSounds();
  if (sounds.IsInside() != inside) sounds.SetInside(inside);
}

// A part the model doesn't have doesn't count as off. Spindles needn't be asked, since
// SetPartDetached moves them together with their tyre.
bool VehicleGraphics::IsAnyPartOff() const {
  if (frontWing_.instance != nullptr && frontWing_.attached == 0) return true;
  if (rearWing_.instance != nullptr && rearWing_.attached == 0) return true;
  for (const WheelRecord& w : wheels_) {
    if (w.tire.instance != nullptr && w.tire.attached == 0) return true;
  }
  for (const PartRecord& d : debris_) {
    if (d.instance != nullptr && d.attached == 0) return true;
  }
  return false;
}

// Shows at most one flap position out of two sets: the body's own for the outside view, the
// cockpit's for the others. Above 0.8 it is the raised one, above 0.2 the middle one, otherwise
// none; 0.8 itself still counts as middle.
void VehicleGraphics::SetFlaps(int mode) {
  const float f = flapLevel_;
  if (mode == kViewExterior) {
    Hide(named_[kCockpitFlapsUp], true);
    Hide(named_[kCockpitFlapsMid], true);
    if (f > 0.8f) Show(named_[kFlapsUp], true); else Hide(named_[kFlapsUp], true);
    if (f > 0.2f && f <= 0.8f) Show(named_[kFlapsMid], true); else Hide(named_[kFlapsMid], true);
    return;
  }
  Hide(named_[kFlapsUp], true);
  Hide(named_[kFlapsMid], true);
  Hide(named_[kCockpitFlapsUp], true);
  Hide(named_[kCockpitFlapsMid], true);
  if (f <= 0.2f) return;
  Show(named_[f > 0.8f ? kCockpitFlapsUp : kCockpitFlapsMid], true);
}

// A car whose owner has flag bit 1 clear is held in the nose view whatever is asked. `force`
// applies the current mode again, which is how changes to flaps and parts reach the screen. A mode
// outside 0 to 3 is remembered but changes nothing drawn.
void VehicleGraphics::SetViewMode(int mode, bool force) {
  if (owner_ != nullptr && (owner_->GetFlags() & (1u << 1)) == 0) mode = kViewNose;
  if (mode == viewMode_ && !force) return;
  viewMode_ = mode;
  if (mode < 0 || mode > 3) return;
  ApplyViewMode(mode);
}

// Sets visibility, shadows and sound for one view. The branches work from the whole to the
// details, first showing or hiding the root with its children and then making the exceptions, so
// the order of the calls matters: a later call on the root would undo them.
void VehicleGraphics::ApplyViewMode(int mode) {
  if (root_ == nullptr) {
    // Without a drawn car only the sound follows the view.
    if (mode != kViewExterior) SwitchSound(true);
    return;
  }
  // Every view mode draws the car at its full level of detail (Render holds a car it puts
  // in the reduced form at its coarsest).
  root_->SetLodHeld(false, true);
  const PlayerFile& profile = GetPlayerFile();
  const bool player = IsPlayerCar();
  const float shadows = ShadowSetting();
  const bool partOff = IsAnyPartOff();
  const int arms = profile.graphics.cockpitArms.Get();
  if (mode == kViewExterior) {
    Show(root_, true);
    Hide(named_[kCockpit], true);
    // The player's car casts a shadow at any setting above 0, the other cars above 1.
    CastShadow(root_, shadows > (player ? 0.0f : 1.0f));
    bool inside = false;
    // The inside sound from an outside view is for the car being watched, and then only with a
    // camera from one of these groups.
    if (owner_ != nullptr && GetDynMan().GetViewedSlot() == owner_) {
      if (const CameraDef* camera = GetCameraManager().GetCurrentCamera()) {
        const std::string& group = camera->GetGroup();
        inside = group == "Drivable" || group == "Onboard" || group == "Swingman";
      }
    }
    SwitchSound(inside);
    if (wheelsShown_ == 0) {
      for (WheelRecord& w : wheels_) Hide(w.tire.instance, true);
    }
    if (driverShown_ == 0) {
      for (int n : {kHelmet, kHelmet2, kHelmet3, kBody, kLeftArm, kRightArm}) Hide(named_[n], true);
    }
    for (PartRecord& d : debris_) {
      if (d.attached != 0 && d.shownAtLoad == 0) Hide(d.instance, true);
    }
    SetFlaps(mode);
    // Of the two alternative bodies, hides the one that doesn't match the car's state.
    Hide(partOff ? intact_ : partOff_, true);
    return;
  }
  if (mode == kViewNose) {
    // Hidden with its children and then shown without them, which leaves the root alone in view.
    Hide(root_, true);
    Show(root_, false);
    CastShadow(root_, false);
    ShowStill(named_[kLeftArm]);
    ShowStill(named_[kRightArm]);
    SwitchSound(true);
    return;
  }
  // Modes 1 and 2: the root alone, drawn without update, then the cockpit's parts.
  Hide(root_, true);
  ShowStill(root_);
  const bool full = mode == kViewCockpitFull;
  const bool cockpitDetail = profile.graphics.inCarDash.Get() >= 1;
  if (frontWing_.attached != 0) Show(frontWing_.instance, true);
  // The full cockpit view brings in the first two wheels and the suspension whatever the setting;
  // the plain one needs a dash setting of 1 or more.
  if (full || cockpitDetail) {
    for (int n = 0; n < 2; ++n) {
      if (wheels_[n].tire.attached != 0 && wheelsShown_ != 0) Show(wheels_[n].tire.instance, true);
      Show(wheels_[n].spindle.instance, true);
    }
    Show(named_[kSuspension], true);
  }
  // The steps build on each other: the steering wheel from 1, the arms as well from 2. The full
  // view shows both regardless.
  if (full || arms >= 1) Show(named_[kWheel], true);
  if (full || arms >= 2) {
    Show(named_[kLeftArm], true);
    Show(named_[kRightArm], true);
  }
  Show(named_[kCockpit], true);
  CastShadow(root_, false);
  if (full) {
    const bool tireShadows = shadows > (player ? 1.0f : 2.0f);
    for (int n = 0; n < 2; ++n) CastShadow(wheels_[n].tire.instance, tireShadows);
    for (PartRecord& d : debris_) {
      if (d.attached != 0 && d.shownAtLoad != 0) Show(d.instance, true);
    }
  }
  SetFlaps(mode);
  SwitchSound(true);
  if (full) {
    Show(partOff ? partOff_ : intact_, true);
    Hide(partOff ? intact_ : partOff_, true);
  }
}

// ------------------------------------------------------------------ level of detail

void VehicleGraphics::SetLODMultiplier(float m) {
  if (m == lodMultiplier_) return;
  // The distances in the meshes already contain the old multiplier, so they are scaled by the
  // change: going from 2 to 3 multiplies by 1.5, and a distance loaded as 100 goes from 200 to
  // 300. An old value of 0 can't be divided by, so the new one is used as it is.
  const float ratio = lodMultiplier_ != 0.0f ? m / lodMultiplier_ : m;
  lodMultiplier_ = m;
  if (root_ == nullptr) return;
  const auto scale = [ratio](Instance* instance) {
    for (int i = 0; i < instance->GetMeshCount(); ++i) {
      Mesh* mesh = instance->GetMesh(i);
      mesh->lodIn *= ratio;
      mesh->lodOut *= ratio;
    }
  };
  scale(root_);
  for (Instance* child = root_->FirstChild(); child != nullptr; child = child->NextSibling()) scale(child);
}

// ------------------------------------------------------------------ parts

const VehicleGraphics::PartRecord* VehicleGraphics::GetPartRecord(int part) const {
  if (part >= 0 && part < kWheels) return &GetWheelRecord(part).tire;  // its angles up to date
  return PartRecordOf(part);
}

// Turns a part number into its record: the wheels first, 4 the front wing, 5 the rear wing, from 6
// the debris, null for anything else. Wheel angles may be out of date here, which does no harm to
// callers that look at `attached` alone.
const VehicleGraphics::PartRecord* VehicleGraphics::PartRecordOf(int part) const {
  if (part >= 0 && part < kWheels) return &wheels_[part].tire;
  if (part == 4) return &frontWing_;
  if (part == 5) return &rearWing_;
  if (part >= 6 && part < kPartNumbers) return &debris_[part - 6];
  return nullptr;
}

bool VehicleGraphics::IsPartDetached(int part) const {
  if (!partsEverDetached_) return false;
  const PartRecord* record = PartRecordOf(part);
  return record != nullptr && record->instance != nullptr && record->attached == 0;
}

uint32_t VehicleGraphics::DetachedParts() const {
  static_assert(kWheels + 2 + kDebris == kPartNumbers, "part numbers: wheels, two wings, debris");
  // Only a part taken off since the records were cleared can be off (a cleared or filled
  // record is on), and most cars never lose one.
  if (!partsEverDetached_) return 0;
  const auto off = [](const PartRecord& r) { return r.instance != nullptr && r.attached == 0 ? 1u : 0u; };
  // The bit's place is the part number used by PartRecordOf: wheel 1 and the rear wing off give 2
  // + 32 = 34.
  uint32_t mask = 0;
  for (int n = 0; n < kWheels; ++n) mask |= off(wheels_[n].tire) << n;
  mask |= off(frontWing_) << kWheels;
  mask |= off(rearWing_) << (kWheels + 1);
  for (int n = 0; n < kDebris; ++n) mask |= off(debris_[n]) << (kWheels + 2 + n);
  return mask;
}

void VehicleGraphics::SetDetached(PartRecord* record, bool detached) {
  Instance* instance = record->instance;
  if (instance == nullptr) return;
  if (detached) {
    // An instance that already hangs elsewhere is left there, since the root can only let go of
    // its own child.
    if (root_ != nullptr && instance->Parent() == root_) root_->Detach(instance);
    Show(instance, true);
    // Shown, but put far below the scene, so that it isn't seen at its old place until something
    // moves it.
    instance->SetPosition(0.0f, -FLT_MAX, 0.0f);
    record->attached = 0;
    partsEverDetached_ = true;
  } else {
    if (root_ != nullptr && instance->Parent() != root_) {
      // A part that was off may have become a top-level object of the scene. It leaves that list
      // before it goes under the root, or it would be listed in both.
      if (InstanceSceneLists* lists = instance->Scene(); lists != nullptr && (instance->Flags() & instance_flags::kTopLevel) != 0) {
        lists->RemoveTopLevel(instance);
      }
      root_->AttachChild(instance, false);
    }
    instance->SetPlacement(record->position.x, record->position.y, record->position.z, record->angles.x,
                           record->angles.y, record->angles.z);
    record->attached = 1;
    LogCall("DynObjectManager::ReleasePartObject", SlotId());
    GetDynObjectManager().ReleasePartObject(instance);
  }
}

// Takes a part off or puts it back, then applies the view again. A number out of range, a part the
// model lacks and a part already in the wanted state are ignored, so a repeated call does nothing.
void VehicleGraphics::SetPartDetached(int part, bool detached) {
  if (part < 0 || part >= kPartNumbers) return;
  // Can't be null here, because the range was checked above.
  PartRecord* record = const_cast<PartRecord*>(GetPartRecord(part));
  if (record->instance == nullptr) return;
  if ((record->attached == 0) == detached) return;
  if (part < kWheels) {
    WheelRecord& w = wheels_[part];
    RefreshWheelAngles(w);  // a wheel put back is placed at its angles
    SetDetached(&w.tire, detached);
    if (w.spindle.instance != nullptr) {
      SetDetached(&w.spindle, detached);
      if (detached) {
        // Has to follow SetDetached, which shows what it takes off: the spindle leaves with its
        // tyre but is not to be seen.
        Hide(w.spindle.instance, true);
      } else {
        Show(w.spindle.instance, true);
      }
    }
    if (detached) w.blur = 0;
  } else {
    SetDetached(record, detached);
  }
  SetViewMode(viewMode_, true);
}

// ------------------------------------------------------------------ effects

void VehicleGraphics::SetEmitter(int n, int kind, int variant, const Vec3f& position, const Vec3f& velocity) {
  // Setting an emitter that is already active replaces its values. The active flag and its bit in
  // activeEmitters_ are changed together here and in ClearEmitter, and must agree.
  if (n < 0 || n >= kEmitters) return;
  Emitter& e = emitters_[n];
  e.active = 1;
  activeEmitters_ |= 1u << n;
  e.kind = static_cast<uint8_t>(kind);
  e.variant = static_cast<uint8_t>(variant);
  e.position = position;
  e.velocity = velocity;
}

void VehicleGraphics::ClearEmitter(int n) {
  if (n < 0 || n >= kEmitters) return;
  emitters_[n] = Emitter();
  activeEmitters_ &= ~(1u << n);
}

// Adds one emission per active emitter to the queue and leaves what is already there. The
// emitter's position is in the car's axes, so it is turned by the orientation before the car's
// position is added.
void VehicleGraphics::EmitEffects(const Mat3f& orientation, const Vec3f& position, double time) {
  for (const Emitter& e : emitters_) {
    if (e.active == 0) continue;
    Emission out;
    out.kind = e.kind;
    out.variant = e.variant;
    out.position = orientation * e.position + position;
    out.colour = 0xFFFFFFu;
    out.size = -1.0f;
    out.time = time;
    emissions_.push_back(out);
  }
}
