// CameraManager: the camera list, selection by name and group, the player's camera keys,
// free look, the rear look, the trackside switch, the per-frame camera move, the look
// angles, the views, the listener and the mirror.
#include "presentation/camera_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "player/plrfile.h"
#include "presentation/camera_context.h"
#include "presentation/camera_file.h"
#include "presentation/graphics_utils.h"
#include "shell/controls.h"
#include "shell/trace_log.h"

// Keeps a list of cameras, picks the current one by key, name, group or trackside distance, and
// turns it once a frame into the placement of the main view, the rear view and the listener. Init
// finds the main view, loads the camera files and selects a camera. Update gathers input into look
// state, then moves the camera and places the views from it. The rear view comes later, once the
// player's cockpit exists. Selections pass through SetCamera, and Update notices a change by
// comparing with last frame's camera. After Post, mainView_ comes back only through Init.
unsigned char g_freeLookActive = 0;

namespace {


// Case is ignored, and a null name matches nothing, so FindCamera and the selection methods can
// take a null without a test of their own.
bool SameName(const std::string& a, const char* b) { return b != nullptr && AsciiEqualNoCase(a.c_str(), b); }

// The rotation (column vectors) of `angle` about the unit `axis`.
Mat3f AxisRotation(const Vec3f& axis, float angle) {
  // Axis-angle formula, stored row by row. For the axis (0, 1, 0) and a quarter turn, c = 0, s = 1
  // and t = 1, so column 0 becomes (0, 0, -1): x turns onto -z.
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const Vec3f a = Normalized(axis);
  Mat3f r;
  r.m[0] = t * a.x * a.x + c;
  r.m[1] = t * a.x * a.y - s * a.z;
  r.m[2] = t * a.x * a.z + s * a.y;
  r.m[3] = t * a.x * a.y + s * a.z;
  r.m[4] = t * a.y * a.y + c;
  r.m[5] = t * a.y * a.z - s * a.x;
  r.m[6] = t * a.x * a.z - s * a.y;
  r.m[7] = t * a.y * a.z + s * a.x;
  r.m[8] = t * a.z * a.z + c;
  return r;
}

// The nine values are stored by rows, so a column's entries lie three apart.
Vec3f Column(const Mat3f& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

// A camera's orientation (EulerToMatrix columns: -right, up, -forward) turned into the
// view's convention: both direction vectors (the -forward column and up) negated, then
// turned by pi about the view direction, which leaves the forward vector and up.
void FlipCameraBasis(const Mat3f& m, Vec3f* forward, Vec3f* up) {
  // Column 0 is not read: ViewAngles rebuilds the right vector from up and forward.
  const Vec3f direction = Column(m, 2);
  const Vec3f upColumn = Column(m, 1);
  *forward = -direction;
  const Vec3f negatedUp = -upColumn;
  *up = -negatedUp;  // half a turn about the forward vector
}

// The view's angles for a forward and an up vector (see View::RebuildRotation: the view
// matrix's columns are right, up and forward).
Vec3f ViewAngles(const Vec3f& forward, const Vec3f& up) {
  // The up vector need not be exactly perpendicular to forward. The cross products drop the part
  // of it along f, and they scale right.y and u.y alike, which atan2 ignores. Looking along +z
  // with y up gives three zero angles; looking along -x gives b = pi / 2.
  const Vec3f f = Normalized(forward);
  const Vec3f right = Cross(up, f);
  // Rounding can push f.y a little past 1, where asin would return NaN, hence the clamp.
  const float a = std::asin(std::clamp(f.y, -1.0f, 1.0f));
  const float b = std::atan2(-f.x, f.z);
  const Vec3f u = Cross(f, right);
  const float c = std::atan2(-right.y, u.y);
  return {a, b, c};
}

// The eye goes in negated, as the offset that brings the eye to the origin.
void PlaceView(View& view, const Vec3f& eye, const Vec3f& forward, const Vec3f& up) {
  const Vec3f a = ViewAngles(forward, up);
  view.SetPlacement(-eye.x, -eye.y, -eye.z, a.x, a.y, a.z);
}

// The head tracker's angle with its exponent: sign(a) pi (r / pi)^e, r = |a| brought
// within pi by steps of pi.
float TrackerExponent(float a, float exponent) {
  // An exponent of 1 returns the angle untouched, without bringing it within pi.
  if (exponent == 1.0f) return a;
  float r = std::fabs(a);
  while (r > kPi) r -= kPi;
  // Zero and pi map to themselves and the angles between are bent: for a = -pi / 2 and an exponent
  // of 2, r / pi is 0.5, its square 0.25, and the result is -pi / 4.
  const float shaped = kPi * std::pow(r / kPi, exponent);
  return a < 0.0f ? -shaped : shaped;
}

float MoveToward(float value, float target, float maxStep) {
  if (value < target) return std::min(value + maxStep, target);
  if (value > target) return std::max(value - maxStep, target);
  return value;
}

// Plain functions for a view to hold; the data word carries the manager. CreateRearView installs
// both through SetUserWords, with `this` as the data.
void PreRenderMain(void* data) { static_cast<CameraManager*>(data)->PrepareMainView(); }
void PreRenderRear(void* data) { static_cast<CameraManager*>(data)->PrepareRearView(); }

}  // namespace

// The manager is built on the first call and lives until the program ends.
CameraManager& GetCameraManager() {
  static CameraManager manager;
  return manager;
}

// The list's end stands for "no camera" in cursor_, as after a failed FindCamera.
CameraManager::CameraManager() : cursor_(cameras_.end()) {}
CameraManager::~CameraManager() = default;

// Null brings the default context back. Context() decides anew at each call, so a switch takes
// effect at once, even for a frame in progress.
void CameraManager::SetContext(CameraContext* context) { context_ = context; }
CameraContext& CameraManager::Context() const { return context_ != nullptr ? *context_ : DefaultCameraContext(); }

// ---------------------------------------------------------------------------------------
// The list.

void CameraManager::AddCamera(std::unique_ptr<CameraDef> camera) {
  if (camera == nullptr) return;
  Node node;
  // The plain pointer is taken before the move empties `camera`. The rest of the class uses
  // node.camera, so owned and unowned cameras are handled alike.
  node.camera = camera.get();
  node.owned = std::move(camera);
  cameras_.push_back(std::move(node));
}

// The caller keeps ownership and must call RemoveCamera before destroying the camera, or the list
// is left with a dangling pointer.
void CameraManager::AddCameraUnowned(CameraDef* camera) {
  if (camera == nullptr) return;
  Node node;
  node.camera = camera;
  cameras_.push_back(std::move(node));
}

CameraManager::NodeList::iterator CameraManager::FindNode(const CameraDef* camera) {
  return std::find_if(cameras_.begin(), cameras_.end(), [camera](const Node& n) { return n.camera == camera; });
}

void CameraManager::RemoveCamera(CameraDef* camera) {
  auto it = FindNode(camera);
  if (it == cameras_.end()) return;
  const bool wasCurrent = current_ == camera;
  // Erasing the node invalidates iterators to it, so the cursor has to leave first.
  if (cursor_ == it) cursor_ = cameras_.end();
  if (previous_ == camera) previous_ = nullptr;  // never left pointing at a deleted camera
  // Cleared before the new selection, because SetCamera copies current_ into previous_ and would
  // store the removed camera there. If the list is now empty, or its first camera is refused,
  // current_ stays null.
  if (wasCurrent) current_ = nullptr;
  cameras_.erase(it);
  if (wasCurrent) SelectCameraByIndex(0);
}

// The first match in list order wins, so a later camera of the same name is not reachable by name.
// The search also moves cursor_, to the match or to the end.
CameraDef* CameraManager::FindCamera(const char* name) {
  for (auto it = cameras_.begin(); it != cameras_.end(); ++it) {
    if (SameName(it->camera->GetName(), name)) {
      cursor_ = it;
      return it->camera;
    }
  }
  cursor_ = cameras_.end();
  return nullptr;
}

// Counts in list order, the order of adding. An index out of range gives null, which SetCamera
// refuses, so SelectCameraByIndex(0) on an empty list simply returns false.
CameraDef* CameraManager::GetCamera(int n) const {
  if (n < 0 || n >= static_cast<int>(cameras_.size())) return nullptr;
  auto it = cameras_.begin();
  std::advance(it, n);
  return it->camera;
}

// A snapshot: later additions and removals do not change it, and its pointers to owned cameras die
// with RemoveCamera or Post.
std::vector<CameraDef*> CameraManager::GetCameras() const {
  std::vector<CameraDef*> out;
  for (const Node& n : cameras_) out.push_back(n.camera);
  return out;
}

// ---------------------------------------------------------------------------------------
// Lifecycle.

void CameraManager::Init() {
  CameraContext& ctx = Context();
  scene_ = ctx.TrackScene();
  mainView_ = scene_ != nullptr ? scene_->FindView(kMainViewName) : nullptr;
  if (mainView_ != nullptr) {
    mainView_->SetActive(true);
  } else if (scene_ != nullptr) {
    TRACE(1, "The track scene has no view %s", kMainViewName);
  }
  // The user's file is loaded before the track's, so for a name found in both FindCamera returns
  // the user's camera. Either file may be absent. The selection below needs the cameras in the
  // list.
  char path[512];
  if (GetUserCameraFilePath(path, sizeof(path))) LoadCameraFile(path);
  if (GetCameraFilePath(path, sizeof(path))) LoadCameraFile(path);
  SelectPreferredOnboardCamera();
  EngineCore::SetVisGroupMask(kCockpitGroup, 1);
  // Makes the next UpdateCurrentCamera put the camera at its start before moving it.
  resetPending_ = 1;
  SetFreeLook(false);
  lookAngles_ = {};
  // SetFreeLook clears the free-look angles but not their rates, so the rates are cleared here.
  freePitchRate_ = freeYawRate_ = 0.0f;
  if (mainView_ != nullptr) {
    // PlaceViews writes the camera's own clip planes into the main view, so drivable cameras take
    // over the view's far plane and keep their near one. Planes of 0.1 and 500 with a view far
    // plane of 2000 become 0.1 and 2000.
    const float farClip = mainView_->FarClip();
    for (Node& n : cameras_) {
      if (!SameName(n.camera->GetGroup(), kGroupDrivable)) continue;
      n.camera->SetClipPlanes({n.camera->GetClipPlanes().x, farClip});
    }
  }
}

void CameraManager::Restart() {
  CameraContext& ctx = Context();
  // These five pad keys serve two users: HandleSwingmanKey takes them from the key queue,
  // UpdateFreeLook reads whether they are held.
  for (int key : {kKeyPad8, kKeyPad2, kKeyPad4, kKeyPad6, kKeyPad5}) ctx.SetKeyMode(key, 2);
  // The current camera stays. A trackside camera is no longer switched automatically until its
  // group is selected again or SetMode(false) is called.
  mode_ = kModePlayer;
  SetFreeLook(false);
}

void CameraManager::Post() {
  // Destroys the owned cameras and merely forgets the unowned ones. The cursor and the three
  // camera pointers below would dangle, so they are reset with it.
  cameras_.clear();
  cursor_ = cameras_.end();
  current_ = previous_ = lastFrameCamera_ = nullptr;
  mode_ = kModePlayer;
  // Detaches PreRenderMain while mainView_ is still known; the pointer is dropped on the next
  // line.
  if (mainView_ != nullptr) mainView_->SetUserWords(nullptr, nullptr);
  mainView_ = rearView_ = nullptr;
  scene_ = nullptr;
  // The quad went with the car's cockpit: it is forgotten, not shown again.
  mirrorQuad_ = nullptr;
  mirrorQuadHidden_ = 0;
  mirrorTexture_ = nullptr;
  mirrorCleared_ = 0;
  rearLook_ = 0;
  SetFreeLook(false);
  resetPending_ = 1;
  // The last view prepared may have been the rear one, which leaves the cockpit group masked out.
  EngineCore::SetVisGroupMask(kCockpitGroup, 1);
}

// ---------------------------------------------------------------------------------------
// Selection.

bool CameraManager::IsCockpitRefused(const CameraDef* camera) {
  // The cockpit camera is for the player's own car: with player 2 and viewed car 5 it is refused.
  // The second test catches the case where both indices are -1 and therefore equal. Without a
  // player nothing is refused.
  if (camera == nullptr || !SameName(camera->GetName(), kCockpit)) return false;
  CameraContext& ctx = Context();
  if (!ctx.HasPlayer()) return false;
  return ctx.ViewedCar() != ctx.PlayerCar() || ctx.PlayerCar() < 0;
}

bool CameraManager::SetCamera(CameraDef* camera) {
  if (camera == nullptr || IsCockpitRefused(camera)) return false;
  // Choosing the current camera again counts as success but leaves previous_ alone, which
  // SelectCameraGroup relies on when it remembers the drivable camera.
  if (camera == current_) return true;
  previous_ = current_;
  current_ = camera;
  if (SameName(camera->GetName(), kSwingman)) camera->ResetToStart();
  return true;
}

// False also when the named camera is already current, so a false result means that the current
// camera did not change, not that the name is unknown.
bool CameraManager::SelectCameraByName(const char* name) {
  if (current_ != nullptr && SameName(current_->GetName(), name)) return false;
  CameraDef* camera = FindCamera(name);
  return camera != nullptr && SetCamera(camera);
}

bool CameraManager::SelectCameraByIndex(int n) { return SetCamera(GetCamera(n)); }

bool CameraManager::SelectCameraGroup(const char* group, int direction) {
  auto inGroup = [group](const Node& n) { return SameName(n.camera->GetGroup(), group); };
  bool result = false;
  if (current_ != nullptr && SameName(current_->GetGroup(), group)) {
    const auto here = FindNode(current_);
    // Tries one node. A camera of the group that SetCamera refuses, such as the cockpit while
    // another car is viewed, counts as no match and the search goes on.
    auto accept = [&](NodeList::iterator it) {
      cursor_ = it;
      return inGroup(*it) && SetCamera(it->camera);
    };
    bool found = false;
    if (direction == 0) {
      // Searches from the node after the current one to the end, then once through the whole list.
      // With A and C in the group and B outside it, A leads to C and C wraps round to A. A group
      // of one comes back to its own camera, which SetCamera accepts without a change.
      for (auto it = std::next(here); it != cameras_.end() && !found; ++it) found = accept(it);
      for (auto it = cameras_.begin(); it != cameras_.end() && !found; ++it) found = accept(it);
    } else {
      // The same walk backwards. The iterator is decremented before use, because the end iterator
      // must not be dereferenced.
      for (auto it = here; it != cameras_.begin() && !found;) found = accept(--it);
      for (auto it = cameras_.end(); it != cameras_.begin() && !found;) found = accept(--it);
    }
    result = true;
  } else if (SameName(kGroupDrivable, group) && !drivableName_.empty()) {
    // Coming back to the drivable group from another returns to the camera last left there. It is
    // kept as a name, so removing that camera does no harm; if it is gone or refused, kSwingman
    // stands in.
    CameraDef* remembered = FindCamera(drivableName_.c_str());
    if (remembered == nullptr || !SetCamera(remembered)) SelectCameraByName(kSwingman);
    result = true;
  } else {
    for (auto it = cameras_.begin(); it != cameras_.end() && !result; ++it) {
      cursor_ = it;
      result = inGroup(*it) && SetCamera(it->camera);
    }
  }
  // RunTracksideSwitch works only in the trackside mode. Selecting a group by this method also
  // ends a scripted mode.
  mode_ = SameName(kGroupTrackside, group) ? kModeTrackside : kModePlayer;
  // After a move from a drivable camera A to a trackside one, previous_ is A and its name is
  // stored. Later trackside switches overwrite previous_ but not the name.
  if (previous_ != nullptr && SameName(previous_->GetGroup(), kGroupDrivable)) drivableName_ = previous_->GetName();
  ZeroFreeLook();
  return result;
}

bool CameraManager::SelectPreferredOnboardCamera() {
  // The profile's startingView is the index into this table: 2 gives kSwingman. Reordering the
  // entries changes what stored profiles mean, and the range test below must follow the table's
  // length.
  static constexpr const char* kStartingViews[] = {kCockpit, kRoofCam, kSwingman, kNoseCam};
  const int view = GetPlayerFile().graphics.startingView.Get();
  if (view < 0 || view > 3) return false;
  if (!SelectCameraByName(kStartingViews[view])) return false;
  mode_ = kModePlayer;
  return true;
}

void CameraManager::SetMode(bool scripted) {
  if (scripted) {
    // While scripted, Update skips keys, free look and rear look, but still moves the camera and
    // places the views.
    mode_ = kModeScripted;
  } else {
    // Leaving the scripted mode derives the mode from the current camera's group, so a trackside
    // camera goes straight back to automatic switching.
    mode_ = current_ != nullptr && SameName(current_->GetGroup(), kGroupTrackside) ? kModeTrackside : kModePlayer;
  }
}

void CameraManager::SetFreeLook(bool on) {
  freeLook_ = on ? 1 : 0;
  // A global copy of freeLook_; the two are set together here and must stay equal.
  g_freeLookActive = freeLook_;
  freePitch_ = freeYaw_ = 0.0f;
  // Mouse moves count from here, not from wherever the pointer was last seen.
  Context().MousePosition(&mouseX_, &mouseY_);
}

// Turns the view straight ahead and stops its motion, but leaves free look switched on.
void CameraManager::ZeroFreeLook() { freePitch_ = freeYaw_ = freePitchRate_ = freeYawRate_ = 0.0f; }

int CameraManager::GetInCarViewKind() const {
  // The tests run in order of precedence: a forced kind of 0 or more wins, then the nose camera or
  // a rear look, then the cockpit. A rear look from the cockpit therefore gives 3, not 1.
  // PlaceViews can still cancel rearLook_, so the frame asks for the kind after it.
  if (forcedInCarViewKind_ >= 0) return forcedInCarViewKind_;
  if (current_ == nullptr) return 0;
  if (SameName(current_->GetName(), kNoseCam) || rearLook_ != 0) return 3;
  if (SameName(current_->GetName(), kCockpit)) return 1;
  return 0;
}

bool CameraManager::CycleTargetVehicle(int direction) {
  CameraContext& ctx = Context();
  if (ctx.CarCount() <= 0) return false;
  int viewed = ctx.ViewedCar();
  // An index left over from another car list is replaced by car 0 before it is used.
  if (viewed < 0 || viewed >= ctx.CarCount()) {
    viewed = 0;
    ctx.SetViewedCar(0);
  }
  // Direction 2 goes to the player's car, 1 to the next higher place, and other values to the next
  // lower one.
  int target = -1;
  if (direction == 2) {
    // Without a player there is no car of the player's to view.
    const int player = ctx.PlayerCar();
    if (!ctx.HasPlayer() || player < 0 || player >= ctx.CarCount()) return false;
    target = player;
  } else {
    // Before the running order exists (the viewed car holds no place within the list) the
    // list order stands in for it.
    const bool byList = ctx.CarPlace(viewed) < 1 || ctx.CarPlace(viewed) > ctx.CarCount();
    // Places count from 1. With places 2, 1, 3 for cars 0, 1, 2 and car 0 viewed, direction 1 goes
    // to place 3, car 2; from there place 4 wraps to 1, car 1. Cars that are not drawn are passed
    // over.
    auto placeOf = [&ctx, byList](int i) { return byList ? i + 1 : ctx.CarPlace(i); };
    const int start = placeOf(viewed);
    int place = start;
    for (int step = 0; step < ctx.CarCount() && target < 0; ++step) {
      const int count = ctx.CarCount();
      place = direction == 1 ? place + 1 : place - 1;
      if (place > count) place = 1;
      if (place < 1) place = count;
      // Back at the starting place: no other drawn car was found, so the view stays as it is.
      if (place == start) return false;
      for (int i = 0; i < ctx.CarCount(); ++i) {
        if (placeOf(i) == place && ctx.CarDrawn(i)) {
          target = i;
          break;
        }
      }
    }
    if (target < 0) return false;
  }
  ctx.SetViewedCar(target);
  // Must follow SetViewedCar, since the refusal compares the viewed car with the player's. A
  // cockpit camera cannot follow to another car and gives way to kSwingman.
  if (current_ != nullptr && IsCockpitRefused(current_)) SelectCameraByName(kSwingman);
  if (current_ != nullptr && current_->GetKind() == CameraDef::kWorld) current_->ResetToStart();
  // Both cars drop to kind 0, so the car just left does not keep an in-car view.
  // UpdateCurrentCamera sets the viewed car's real kind afterwards.
  ctx.SetCarViewMode(viewed, 0, true);
  ctx.SetCarViewMode(target, 0, true);
  return true;
}

// Turns an index outside the car list into -1, so callers need only test for 0 or more.
int CameraManager::ViewedCarIndex() {
  CameraContext& ctx = Context();
  const int viewed = ctx.ViewedCar();
  return viewed >= 0 && viewed < ctx.CarCount() ? viewed : -1;
}

// ---------------------------------------------------------------------------------------
// The frame.

void CameraManager::Update() {
  CameraContext& ctx = Context();
  if (scene_ == nullptr) scene_ = ctx.TrackScene();
  // Tried again in each Update until the rear view and the player's cockpit are both there.
  if (rearView_ == nullptr) CreateRearView();
  // A car without graphics is not viewed: the player's car is.
  const int viewed = ViewedCarIndex();
  if (viewed >= 0 && !ctx.CarDrawn(viewed) && ctx.HasPlayer() && ctx.PlayerCar() >= 0 &&
      ctx.PlayerCar() < ctx.CarCount()) {
    ctx.SetViewedCar(ctx.PlayerCar());
  }
  if (mode_ != kModeScripted) {
    // Keys come first, so switching free look on or choosing another camera already counts in this
    // frame's look and rear-look steps.
    if (ctx.KeyboardAvailable()) HandleKeys();
    UpdateFreeLook(ctx.FrameTime());
    UpdateRearLook();
  }
  if (mode_ == kModeTrackside) RunTracksideSwitch();
  // Taken after the keys and the trackside switch, so their changes count in the same frame.
  // Comparing pointers also catches a camera selected by other callers between two frames.
  const bool changed = current_ != lastFrameCamera_;
  lastFrameCamera_ = current_;
  UpdateCurrentCamera(changed);
}

void CameraManager::HandleKeys() {
  CameraContext& ctx = Context();
  const double dt = ctx.FrameTime();
  const bool unlocked = GetPlayerFile().game.fidelityUnilateralNeutralizer.Get() != 0;
  for (int i = 0; i < ctx.KeyCount(); ++i) {
    const int code = ctx.Key(i);
    // Key codes carrying modifier bits are not camera keys and are skipped.
    if ((code & kModifierBits) != 0) continue;
    switch (code) {
      case kKeyF1:
        // With either Ctrl key held F1 does nothing here. Otherwise it flips the profile's own
        // setting, which IsMirrorWanted reads.
        if (rearView_ != nullptr && !ctx.KeyHeld(kKeyLeftCtrl) && !ctx.KeyHeld(kKeyRightCtrl)) {
          auto& rearview = GetPlayerFile().graphics.rearview;
          rearview.Set(rearview.Get() ? 0 : 1);
        }
        break;
      case kKeyPadMinus:
        CycleTargetVehicle(1);
        break;
      case kKeyPadPlus:
        CycleTargetVehicle(0);
        break;
      case kKeyPadEnter:
        CycleTargetVehicle(2);
        break;
      case kKeyPadDivide:
        if (unlocked) {
          // On only from the off state, inside the frame loop, and not while paused unless a
          // replay is playing. In other cases the key switches free look off, so a press during a
          // live pause never starts it.
          const bool on = ctx.InFrameLoop() && freeLook_ == 0 && (!ctx.IsPaused() || ctx.IsReplayPlayback());
          SetFreeLook(on);
          if (ctx.IsReplayPlayback()) ctx.CaptureMouse(on);
        }
        break;
      case kKeyHome:
        SelectCameraGroup(kGroupOnboard, 0);
        break;
      case kKeyEnd:
        SelectCameraGroup(kGroupOnboard, 1);
        break;
      case kKeyPageUp:
        SelectCameraGroup(kGroupTrackside, 0);
        break;
      case kKeyPageDown:
        SelectCameraGroup(kGroupSwingman, 0);
        break;
      case kKeyInsert:
        SelectCameraGroup(kGroupDrivable, 0);
        break;
      case kKeyDelete:
        SelectCameraGroup(kGroupDrivable, 1);
        break;
      default:
        HandleSwingmanKey(code, dt);
        break;
    }
  }
}

void CameraManager::HandleSwingmanKey(int code, double dt) {
  // Tests the kind, not the name, so other cameras of this kind respond too.
  if (current_ == nullptr || current_->GetKind() != CameraDef::kSwingman) return;
  const float step = static_cast<float>(dt);
  switch (code) {
    case kKeyPad7:
      // Applied once per key code in the queue: with a frame time of 0.02 the radius changes by
      // 0.03. No limit is applied here; UpdateCurrentCamera clamps radius and pitch when the
      // profile does not unlock them.
      current_->SetSwingmanRadius(current_->GetSwingmanRadius() + 1.5f * step);
      break;
    case kKeyPad9:
      current_->SetSwingmanRadius(current_->GetSwingmanRadius() - 1.5f * step);
      break;
    case kKeyPad8:
      current_->RotateByVector({-1.0f, 0.0f, 0.0f}, 1.0f, step);
      break;
    case kKeyPad2:
      current_->RotateByVector({1.0f, 0.0f, 0.0f}, 1.0f, step);
      break;
    case kKeyPad4:
      current_->RotateByVector({0.0f, 1.0f, 0.0f}, 1.0f, step);
      break;
    case kKeyPad6:
      current_->RotateByVector({0.0f, -1.0f, 0.0f}, 1.0f, step);
      break;
    case kKeyPad5:
      current_->ResetToStart();
      break;
    default:
      break;
  }
}

void CameraManager::UpdateFreeLook(double dtSeconds) {
  const PlayerFile& profile = GetPlayerFile();
  if (profile.game.fidelityUnilateralNeutralizer.Get() == 0 || freeLook_ == 0) return;
  CameraContext& ctx = Context();
  const auto& keys = profile.controls;
  const float dt = static_cast<float>(dtSeconds);
  // Starts from the last known position, so a context that writes nothing produces no movement.
  int mx = mouseX_, my = mouseY_;
  ctx.MousePosition(&mx, &my);
  // Holding this key keeps the view straight. The mouse position is still stored at the end, so
  // movement made meanwhile does not appear as a jump on release.
  if (ctx.KeyHeld(kKeyPadMultiply)) {
    ZeroFreeLook();
  } else {
    if (current_ != nullptr) {
      // Scaling by the field of view keeps the mouse equally fine on screen: a 30 degree camera
      // turns half as far as a 60 degree one for the same movement.
      const float scale = current_->GetFOV().x * kMouseScale;
      const int dx = mx - mouseX_, dy = my - mouseY_;
      if (dx != 0) freeYaw_ += static_cast<float>(dx) * keys.freelookMouseYawSpeed.Get() * scale;
      if (dy != 0) freePitch_ -= static_cast<float>(dy) * keys.freelookMousePitchSpeed.Get() * scale;
    }
    // A swingman camera uses the pad keys to orbit, so for it only the mouse steers free look.
    if (current_ == nullptr || current_->GetKind() != CameraDef::kSwingman) {
      const float pitchIn = dt * keys.freelookKeyboardPitchAccel.Get() *
                            static_cast<float>((ctx.KeyHeld(kKeyPad2) ? 1 : 0) - (ctx.KeyHeld(kKeyPad8) ? 1 : 0));
      const float yawIn = dt * keys.freelookKeyboardYawAccel.Get() *
                          static_cast<float>((ctx.KeyHeld(kKeyPad6) ? 1 : 0) - (ctx.KeyHeld(kKeyPad4) ? 1 : 0));
      // With input the rate builds up to the speed limit; without it the rate runs down to zero. A
      // rate of 0.9 with an input of 0.2 and a limit of 1 gives 1; with no input, a deceleration
      // of 3 and dt = 0.1 it falls to 0.6. The speed must not be negative, as std::clamp needs
      // ordered bounds.
      auto drive = [dt](float rate, float input, float decel, float speed) {
        if (input == 0.0f) return MoveToward(rate, 0.0f, dt * decel);
        return std::clamp(rate + input, -speed, speed);
      };
      if (ctx.KeyHeld(kKeyPad5)) {
        ZeroFreeLook();
      } else {
        freePitchRate_ = drive(freePitchRate_, pitchIn, keys.freelookKeyboardPitchDecel.Get(),
                               keys.freelookKeyboardPitchSpeed.Get());
        freeYawRate_ =
            drive(freeYawRate_, yawIn, keys.freelookKeyboardYawDecel.Get(), keys.freelookKeyboardYawSpeed.Get());
        freePitch_ += dt * freePitchRate_;
        freeYaw_ += dt * freeYawRate_;
      }
    }
    // One correction by a full turn is enough while a frame turns less than that: -0.1 becomes
    // about 6.18.
    if (freeYaw_ >= kTwoPi) freeYaw_ -= kTwoPi;
    if (freeYaw_ < 0.0f) freeYaw_ += kTwoPi;
    // At a pitch limit the rate is dropped too, so the opposite key acts at once instead of first
    // using up the old speed.
    if (freePitch_ <= -kPi / 2.0f) {
      freePitch_ = -kPi / 2.0f;
      freePitchRate_ = 0.0f;
    } else if (freePitch_ >= kPitchUp) {
      freePitch_ = kPitchUp;
      freePitchRate_ = 0.0f;
    }
  }
  mouseX_ = mx;
  mouseY_ = my;
}

void CameraManager::UpdateRearLook() {
  CameraContext& ctx = Context();
  const bool group = current_ != nullptr && (SameName(current_->GetGroup(), kGroupDrivable) ||
                                             SameName(current_->GetGroup(), kGroupSwingman));
  const bool held = ctx.ControlHeld(kControlLookBehind) ||
                    (GetPlayerFile().controls.alternateRearlookActivation.Get() &&
                     ctx.ControlHeld(kControlLookLeft) && ctx.ControlHeld(kControlLookRight));
  // Follows the controls each frame rather than toggling. This is a request: PlaceViews cancels it
  // unless the camera is drivable and a mirror pose is available.
  rearLook_ = group && !ctx.IsPaused() && held ? 1 : 0;
}

void CameraManager::RunTracksideSwitch() {
  if (current_ == nullptr) return;
  CameraContext& ctx = Context();
  const int viewed = ViewedCarIndex();
  CarPose car;
  if (viewed < 0 || !ctx.GetCarPose(viewed, CameraContext::kPoseBody, &car)) return;
  Vec3f here;
  // The current camera stays while the car is inside its radius, even if another is nearer, which
  // prevents flicker between neighbours. With a radius of 100, a car 80 away keeps it; at 101 the
  // search begins.
  if (current_->GetActivationLocation(&here) && Length(car.position - here) <= current_->GetActivationRadius()) return;
  // Also the search limit: a camera at this distance or beyond is not chosen. On a tie the strict
  // comparison below keeps the earlier camera in the list.
  float best = kTracksideStart;
  CameraDef* nearest = nullptr;
  for (auto it = cameras_.begin(); it != cameras_.end(); ++it) {
    if (!SameName(it->camera->GetGroup(), kGroupTrackside)) continue;
    Vec3f at;
    if (!it->camera->GetActivationLocation(&at)) continue;  // Flags1 0x8: no part
    const float d = Length(car.position - at);
    if (d < best) {
      best = d;
      nearest = it->camera;
      cursor_ = it;
    }
  }
  if (nearest != nullptr && nearest != current_ && SetCamera(nearest)) ZeroFreeLook();
}

void CameraManager::UpdateCurrentCamera(bool changed) {
  if (current_ == nullptr || mainView_ == nullptr) return;
  CameraContext& ctx = Context();
  CameraDef& cam = *current_;
  if (changed && SameName(cam.GetName(), kSwingman)) cam.ResetToStart();
  if (resetPending_ != 0) {
    cam.ResetToStart();
    resetPending_ = 0;
  }
  const int viewed = ViewedCarIndex();
  CarPose target;
  // The cockpit camera follows the driver's eye pose; other cameras follow the body.
  const int pose = SameName(cam.GetName(), kCockpit) ? CameraContext::kPoseCockpitEye : CameraContext::kPoseBody;
  if (viewed < 0 || !ctx.GetCarPose(viewed, pose, &target)) return;
  const Vec3f velocity = ctx.CarVelocity(viewed);
  const bool unlocked = GetPlayerFile().game.fidelityUnilateralNeutralizer.Get() != 0;
  // Without the profile's unlock, swingman cameras are held within a pitch and radius range: a
  // radius of 6.2 comes back to 5.75. This runs before Move, so the frame is computed from the
  // limited values.
  if (cam.GetKind() == CameraDef::kSwingman && !unlocked) {
    EulerAngles a = cam.GetOrientation();
    a.x = std::clamp(a.x, -2.95f, -0.25f);
    cam.SetOrientation(a, false);
    cam.SetSwingmanRadius(std::clamp(cam.GetSwingmanRadius(), 4.5f, 5.75f));
  }
  // A replay running backwards has a negative time step; the camera is given its size.
  const double step = ctx.IsReplayPlayback() ? std::fabs(ctx.ReplayTimeStep()) : ctx.FrameTime();
  const Vec3f before = cam.GetCurrentPosition();
  const bool moved = cam.Move(&target.position, &target.angles, &velocity, step);
  if (cam.ShakesWithPassingCars()) {
    for (int i = 0; i < ctx.CarCount(); ++i) {
      CarPose car;
      if (!ctx.GetCarPose(i, CameraContext::kPoseBody, &car)) continue;
      const float d2 = LengthSquared(car.position - cam.GetCurrentPosition());
      if (d2 < kShakeDistanceSquared && Length(ctx.CarVelocity(i)) > kShakeSpeed) {
        // The shake fades with the squared distance: at a distance of 5, d2 is 25 and the strength
        // 0.9. The first car in list order that is near and fast enough counts, so there is one
        // shake a frame at most.
        cam.Shake(1.0f - 0.004f * d2, static_cast<float>(step));
        break;
      }
    }
  }
  if (!moved) return;
  // The order matters from here: PlaceViews uses the look angles, SetListener reads the main view
  // just placed, and GetInCarViewKind needs the rearLook_ that PlaceViews has settled.
  UpdateLookAngles(ctx.FrameTime());
  PlaceViews();
  SetListener(changed);
  const Vec3f motion = cam.GetCurrentPosition() - before;
  if (ctx.EffectsRunning() && (motion.x != 0.0f || motion.y != 0.0f || motion.z != 0.0f)) ctx.ShiftRain(motion);
  ctx.SetCarViewMode(viewed, GetInCarViewKind(), changed);
}

void CameraManager::UpdateLookAngles(double dtSeconds) {
  CameraContext& ctx = Context();
  const PlayerFile& profile = GetPlayerFile();
  // These three cameras may glance around even when the profile does not unlock it for the others.
  const bool named = current_ != nullptr && (SameName(current_->GetName(), kTvCockpit) ||
                                             SameName(current_->GetName(), kNoseCam) ||
                                             SameName(current_->GetName(), kCockpit));
  if (current_ == nullptr || ctx.IsPaused() || (profile.game.fidelityUnilateralNeutralizer.Get() == 0 && !named)) {
    lookAngles_ = {};
    return;
  }
  Vec3f tracker;  // pitch, yaw, roll
  int raw[3] = {0, 0, 0};
  if (profile.controls.vfx3DHeadTracking.Get() && ctx.HeadTrackerAngles(raw)) {
    tracker.x = TrackerExponent(static_cast<float>(raw[0]) * kTrackerToRadians, profile.controls.hmdPitchExponent.Get());
    tracker.y = TrackerExponent(-static_cast<float>(raw[1]) * kTrackerToRadians, profile.controls.hmdYawExponent.Get());
    tracker.z = TrackerExponent(static_cast<float>(raw[2]) * kTrackerToRadians, profile.controls.hmdRollExponent.Get());
  }
  const auto& g = profile.graphics;
  const int viewed = ViewedCarIndex();
  const float steering = viewed >= 0 ? ctx.CarSteering(viewed) : 0.0f;
  Vec3f target;
  // Opposite controls cancel, and steering adds a look into the bend. With a glance angle of 0.5,
  // right fully held, a lookahead angle of 0.3 and steering at 0.2, the target is 0.5 + 0.06 =
  // 0.56.
  target.y = g.glanceAngle.Get() *
                 (ctx.ControlValue(kControlLookRight) - ctx.ControlValue(kControlLookLeft) + tracker.y) +
             g.lookaheadAngle.Get() * steering;
  target.x = g.lookUpDownAngle.Get() * (ctx.ControlValue(kControlLookUp) - ctx.ControlValue(kControlLookDown) + tracker.x);
  target.z = g.lookRollAngle.Get() *
             (ctx.ControlValue(kControlLookRollRight) - ctx.ControlValue(kControlLookRollLeft) + tracker.z);
  const float rate = g.glanceRate.Get();
  // A rate of 0 means no smoothing: the view jumps to the target. Otherwise it limits the change
  // per second, so a rate of 2 allows 0.2 in a frame of 0.1 seconds.
  if (rate == 0.0f) {
    lookAngles_ = target;
    return;
  }
  const float maxStep = static_cast<float>(dtSeconds) * rate;
  lookAngles_ = {MoveToward(lookAngles_.x, target.x, maxStep), MoveToward(lookAngles_.y, target.y, maxStep),
                 MoveToward(lookAngles_.z, target.z, maxStep)};
}

void CameraManager::PlaceViews() {
  CameraContext& ctx = Context();
  CameraDef& cam = *current_;
  const PlayerFile& profile = GetPlayerFile();
  const bool unlocked = profile.game.fidelityUnilateralNeutralizer.Get() != 0;
  const int viewed = ViewedCarIndex();
  Vec3f eye = cam.GetCurrentPosition();
  Mat3f m;
  EulerToMatrix(cam.GetCurrentOrientation(), m);
  CarPose mirror;
  const bool haveMirror = viewed >= 0 && ctx.GetCarPose(viewed, CameraContext::kPoseMirror, &mirror);
  bool rearLookPlaced = false;
  if (rearLook_ != 0 && rearView_ != nullptr && SameName(cam.GetGroup(), kGroupDrivable) && haveMirror) {
    eye = mirror.position;
    EulerToMatrix(mirror.angles, m);
    EulerAngles unused;
    MatrixRotateY(m, kPi, unused);  // backwards
    rearLookPlaced = true;
  } else {
    // Clearing it here lets IsMirrorWanted and GetInCarViewKind, called later in the frame, see
    // that no rear look is shown.
    rearLook_ = 0;
  }
  if (!rearLookPlaced || unlocked) {
    EulerAngles unused;
    // Rotations do not commute: yaw, then pitch, then roll. Changing the order would tilt combined
    // glances.
    if (lookAngles_.y != 0.0f) MatrixRotateY(m, lookAngles_.y, unused);
    if (lookAngles_.x != 0.0f) MatrixRotateX(m, lookAngles_.x, unused);
    if (lookAngles_.z != 0.0f) MatrixRotateZ(m, lookAngles_.z, unused);
    if (freeYaw_ != 0.0f) {
      // Free yaw turns about the car's up axis, so a camera pitched down still sweeps level with
      // the car. A world camera, or one without a car pose, uses its own up axis. AxisRotation
      // multiplies from the left because the axis is given in world space.
      Vec3f up = Column(m, 1);
      CarPose body;
      if (cam.GetKind() != CameraDef::kWorld && viewed >= 0 && ctx.GetCarPose(viewed, CameraContext::kPoseBody, &body)) {
        Mat3f carM;
        EulerToMatrix(body.angles, carM);
        up = Column(carM, 1);
      }
      m = AxisRotation(up, freeYaw_) * m;
    }
    if (freePitch_ != 0.0f) MatrixRotateX(m, freePitch_, unused);
  }
  Vec3f forward, up;
  FlipCameraBasis(m, &forward, &up);
  PlaceView(*mainView_, eye, forward, up);
  mainView_->SetFieldOfView(cam.GetFOV().x * kDegreesToRadians, cam.GetFOV().y * kDegreesToRadians, 0);
  mainView_->SetClipPlanes(cam.GetClipPlanes().x, cam.GetClipPlanes().y);
  mainView_->SetScaleFactor(cam.GetLODMultiplier());

  if (rearView_ != nullptr) {
    // Placed only when it will be shown, but UpdateMirror runs either way, since it also switches
    // the view off.
    if (IsMirrorWanted() && haveMirror) {
      Mat3f mm;
      EulerToMatrix(mirror.angles, mm);
      Vec3f f, u;
      FlipCameraBasis(mm, &f, &u);
      PlaceView(*rearView_, mirror.position, -f, u);  // turned by pi: backwards
      rearView_->SetMirror(true);
    }
    UpdateMirror();
  }

  // Textures sharpen less at speed: the bias grows with the camera's velocity.
  float term = 0.0f;
  const auto& g = profile.graphics;
  const float lodSpeed = g.mipmapLODSpeed.Get() * kMphToMetresPerSecond;
  // A speed key of 0 (the default) would divide by zero: no speed term then.
  if (!ctx.IsPaused() && lodSpeed > 0.0f) {
    // A world camera stands still, so the viewed car's speed does not count for it.
    const Vec3f velocity = cam.GetKind() == CameraDef::kWorld || viewed < 0 ? Vec3f{} : ctx.CarVelocity(viewed);
    // At 30 with a reference speed of 60, a bias of 1 and a minimum of 0, the term is 0.5. The
    // upper bound is raised to the minimum where needed, as std::clamp requires ordered bounds.
    term = std::clamp(Length(velocity) / lodSpeed * g.mipmapLODBias.Get(), g.mipmapLODBias.GetMin(),
                      std::max(g.mipmapLODBias.GetMin(), g.mipmapLODBias.Get()));
  }
  lodBias_ = cam.GetMipmapBias() + term;
  ctx.SetTextureLodBias(lodBias_);
}

void CameraManager::SetListener(bool changed) {
  CameraContext& ctx = Context();
  // The rotation columns are right, up and forward, so the listener matches what PlaceViews set,
  // glances and rear look included.
  const Mat4f& v = mainView_->ViewMatrix();
  const Vec3f right{v(0, 0), v(1, 0), v(2, 0)};
  const Vec3f up{v(0, 1), v(1, 1), v(2, 1)};
  const Vec3f forward{v(0, 2), v(1, 2), v(2, 2)};
  const Vec3f eye = mainView_->EyePosition();
  // A cut to another camera is not motion, so no velocity is passed for that frame.
  if (changed) {
    ctx.SetListener(eye, -forward, up, right, nullptr);
    return;
  }
  Vec3f velocity;
  // A trackside listener moves with its camera, other listeners with the viewed car.
  if (SameName(current_->GetGroup(), kGroupTrackside)) {
    if (current_->GetKind() != CameraDef::kWorld) velocity = current_->GetVelocity();
  } else {
    const int viewed = ViewedCarIndex();
    if (viewed >= 0) velocity = ctx.CarVelocity(viewed);
  }
  ctx.SetListener(eye, -forward, up, right, &velocity);
}

// ---------------------------------------------------------------------------------------
// The mirror.

void CameraManager::CreateRearView() {
  if (scene_ == nullptr || mainView_ == nullptr) return;
  View* rear = scene_->FindView(kRearViewName);
  if (rear == nullptr) return;
  CameraContext& ctx = Context();
  const int player = ctx.HasPlayer() ? ctx.PlayerCar() : -1;
  Instance* cockpit = player >= 0 && player < ctx.CarCount() ? ctx.CockpitInstance(player) : nullptr;
  if (cockpit == nullptr) return;  // tried again next frame
  const auto& g = GetPlayerFile().graphics;
  // Nothing is set before the cockpit is found, so an early return leaves the next attempt the
  // same starting state.
  mainView_->SetUserWords(PreRenderMain, this);
  rear->SetViewport(g.rearviewX.Get(), g.rearviewY.Get(), g.rearviewW.Get(), g.rearviewH.Get(), false);
  rear->SetFieldOfView(static_cast<float>(g.rearviewWidth.Get()) * kDegreesToRadians,
                       static_cast<float>(g.rearviewHeight.Get()) * kDegreesToRadians, 0);
  rear->SetUserWords(PreRenderRear, this);
  rear->SetScaleFactor(0.5f);
  rear->SetFlag32(g.rearviewParticles.Get());
  // Stays off until UpdateMirror has chosen where to draw it.
  rear->SetActive(false);
  rearView_ = rear;
  const int meshes = cockpit->GetMeshCount();
  // The cockpit's last mesh is taken for the mirror, provided it has other meshes before it. The
  // four-vertex test below matters because UpdateMirror reads corners 0 and 3.
  Mesh* last = meshes > 1 ? cockpit->GetMesh(meshes - 1) : nullptr;
  // The same quad found again gets its own range back; another cockpit's is not touched
  // (it may be gone with its car).
  if (last == mirrorQuad_) ShowMirrorQuad(true);
  mirrorQuad_ = last != nullptr && last->GetVertexCount() == 4 ? last : nullptr;
  mirrorQuadHidden_ = 0;
  int w = 0, h = 0;
  mirrorTexture_ = ctx.FindMirrorTexture(&w, &h);
  mirrorCleared_ = 0;
}

bool CameraManager::IsMirrorWanted() const {
  // During a rear look the main view itself looks backwards, so the mirror is not wanted.
  return GetPlayerFile().graphics.rearview.Get() && rearLook_ == 0 && current_ != nullptr &&
         (SameName(current_->GetGroup(), kGroupDrivable) || SameName(current_->GetGroup(), kGroupSwingman));
}

void CameraManager::UpdateMirror() {
  CameraContext& ctx = Context();
  // A mirror that is switched off is not drawn at all: no dark rectangle in the cockpit.
  ShowMirrorQuad(IsMirrorWanted());
  if (!IsMirrorWanted()) {
    rearView_->SetActive(false);
    // The texture keeps its last picture when the view stops, so it is blanked, once only;
    // mirrorCleared_ is reset when drawing into it resumes.
    if (mirrorTexture_ != nullptr && mirrorCleared_ == 0) {
      mirrorTexture_->FillRect(0, 0, mirrorTexture_->Width(), mirrorTexture_->Height(), 0);
      mirrorCleared_ = 1;
    }
    return;
  }
  const auto& g = GetPlayerFile().graphics;
  // For the cockpit there are two targets, tried in turn: the mirror texture, or the quad's
  // rectangle on the screen. Other cameras, and a cockpit with neither, fall through to the
  // profile's rectangle.
  if (SameName(current_->GetName(), kCockpit)) {
    if (mirrorTexture_ != nullptr) {
      const int w = mirrorTexture_->Width(), h = mirrorTexture_->Height();
      rearView_->SetRenderTarget(mirrorTexture_, w, h);
      // The last argument true marks pixels; the profile's rectangle is passed with false, as
      // fractions of the screen.
      rearView_->SetViewport(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), true);
      rearView_->SetMirror(false);
      rearView_->SetActive(true);
      mirrorCleared_ = 0;
      return;
    }
    const int player = ctx.PlayerCar();
    Instance* cockpit = player >= 0 && player < ctx.CarCount() ? ctx.CockpitInstance(player) : nullptr;
    if (mirrorQuad_ != nullptr && cockpit != nullptr && ctx.ViewedCar() == player) {
      // The quad's corners 0 and 3 on the screen give the mirror's rectangle.
      Vec2f corner[2];
      const int index[2] = {0, 3};
      for (int k = 0; k < 2; ++k) {
        const MeshVertex* v = mirrorQuad_->GetVertex(index[k]);
        const Vec3f world = v != nullptr ? TransformPoint(v->position, cockpit->WorldMatrix()) : Vec3f{};
        // Needs the main view already placed for this frame, which PlaceViews does before calling
        // UpdateMirror.
        ProjectToScreen(*mainView_, world, &corner[k]);
        // The projection counts y up from the screen's foot; viewports count it down.
        corner[k].y = static_cast<float>(ctx.ScreenHeight()) - corner[k].y;
      }
      // Taking minimum and maximum makes the order of the corners irrelevant: (600, 100) and (400,
      // 160) give left 400, top 100, width 200 and height 60.
      const float left = std::min(corner[0].x, corner[1].x), right = std::max(corner[0].x, corner[1].x);
      const float top = std::min(corner[0].y, corner[1].y), bottom = std::max(corner[0].y, corner[1].y);
      rearView_->SetViewport(left, top, right - left, bottom - top, true);
      rearView_->SetMirror(true);
      rearView_->SetActive(true);
      return;
    }
  }
  // The mirror drawn over the screen gives way to a pause and to the front-end overlay.
  if (!ctx.IsPaused() && ctx.FrontEndOverlayTime() <= 0.0) {
    rearView_->SetViewport(g.rearviewX.Get(), g.rearviewY.Get(), g.rearviewW.Get(), g.rearviewH.Get(), false);
    rearView_->SetMirror(true);
    rearView_->SetActive(true);
  } else {
    rearView_->SetActive(false);
  }
}

void CameraManager::ShowMirrorQuad(bool shown) {
  // A repeated call must do nothing: hiding twice would save the 0 as the quad's own range, and
  // showing it could not bring the real one back.
  if (mirrorQuad_ == nullptr || shown == (mirrorQuadHidden_ == 0)) return;
  if (shown) {
    mirrorQuad_->lodOut = mirrorQuadLodOut_;
    mirrorQuadHidden_ = 0;
  } else {
    // Out of its level-of-detail range at every distance.
    mirrorQuadLodOut_ = mirrorQuad_->lodOut;
    mirrorQuad_->lodOut = 0.0f;
    mirrorQuadHidden_ = 1;
  }
}

void CameraManager::PrepareMainView() {
  // Undoes what PrepareRearView set for the mirror pass, so the cockpit is drawn again in the main
  // view.
  EngineCore::SetVisGroupMask(kCockpitGroup, 1);
  if (scene_ != nullptr) scene_->flags &= ~scene_flags::kDrawingMirror;
}

void CameraManager::PrepareRearView() {
  EngineCore::SetVisGroupMask(kCockpitGroup, 0);
  if (scene_ != nullptr) scene_->flags |= scene_flags::kDrawingMirror;
  if (rearView_ == nullptr || !rearView_->IsActive()) return;
  CameraContext& ctx = Context();
  // The flag is cleared on the whole car list first, because the viewed car may have changed since
  // it was last set.
  for (int i = 0; i < ctx.CarCount(); ++i) {
    if (Instance* car = ctx.CarInstance(i)) car->ClearFlags(instance_flags::kHiddenFromMirrors, 0, false);
  }
  const auto& g = GetPlayerFile().graphics;
  if (g.selfInRearview.Get()) return;
  const int viewed = ViewedCarIndex();
  if (Instance* car = viewed >= 0 ? ctx.CarInstance(viewed) : nullptr) {
    car->SetFlags(instance_flags::kHiddenFromMirrors, 0, false);
  }
  float x, y, w, h;
  rearView_->GetViewportFractions(&x, &y, &w, &h);
  // The frame around the mirror is cleared only when the viewport lies near the profile's
  // rectangle, within 0.1 in each value. A mirror placed elsewhere, such as on the cockpit's quad,
  // gets none.
  if (std::fabs(x - g.rearviewX.Get()) > 0.1f || std::fabs(y - g.rearviewY.Get()) > 0.1f ||
      std::fabs(w - g.rearviewW.Get()) > 0.1f || std::fabs(h - g.rearviewH.Get()) > 0.1f) {
    return;
  }
  int left, top, width, height;
  rearView_->GetViewport(&left, &top, &width, &height);
  const int sw = ctx.ScreenWidth(), sh = ctx.ScreenHeight();
  // Two pixels wider on each side and cut off at the screen's edges: left 100 and width 200 clear
  // from 98 to 302.
  ctx.ClearScreenRect(std::max(0, left - 2), std::max(0, top - 2), std::min(sw, left + width + 2),
                      std::min(sh, top + height + 2));
}
