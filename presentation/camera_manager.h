// CameraManager: the race cameras. It owns the session's cameras (camera files and added
// ones), decides which one is current (the player's keys by group, the automatic trackside
// switch, the cinematic scripts), moves it each frame after the viewed car, and places the
// main view, the rear view and the mirror from it; it keeps the in-car look angles, the
// free look and the rear look, and sets the audio listener.
// Collaborators, reached through CameraContext (camera_context.h): the frame clock, the
// pause flag and replay, HWInput's keys, controls, mouse and head tracker, DynMan's cars
// and their graphics, the audio listener and the effects; the profile's camera keys are
// read from PlayerFile.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "presentation/camera_def.h"

class CameraContext;
class Mesh;
class Scene;
class Texture;
class View;

// The copy of the free-look flag other parts read.
extern unsigned char g_freeLookActive;

class CameraManager {
 public:
  // The names the manager knows.
  static constexpr const char kMainViewName[] = "MAINVIEW";
  static constexpr const char kRearViewName[] = "REARVIEW";
  static constexpr const char kMirrorTextureName[] = "MIRROR.BMP";
  static constexpr const char kGroupDrivable[] = "Drivable";
  static constexpr const char kGroupOnboard[] = "Onboard";
  static constexpr const char kGroupTrackside[] = "Trackside";
  static constexpr const char kGroupSwingman[] = "Swingman";
  static constexpr const char kCockpit[] = "Cockpit";
  static constexpr const char kSwingman[] = "Swingman";
  static constexpr const char kNoseCam[] = "NoseCam";
  static constexpr const char kTvCockpit[] = "TvCockpit";
  static constexpr const char kRoofCam[] = "RoofCam";

  // Modes.
  static constexpr int kModePlayer = 0;
  static constexpr int kModeTrackside = 1;
  static constexpr int kModeScripted = 2;

  // The visibility group drawn by the main view and not by the mirror (the cockpit).
  static constexpr uint32_t kCockpitGroup = 0x20;
  // Degrees to radians, the factor the views are given.
  static constexpr float kDegreesToRadians = 0.01745433f;
  // Head-tracker units to radians.
  static constexpr float kTrackerToRadians = 9.587381e-05f;
  static constexpr float kPitchUp = 0.9424779f;  // free-look pitch limit upwards
  static constexpr float kMouseScale = 0.013333334f;
  static constexpr float kTracksideStart = 9999999.0f;
  static constexpr float kShakeDistanceSquared = 250.0f;
  static constexpr float kShakeSpeed = 35.0f;
  static constexpr float kMphToMetresPerSecond = 0.44704f;

  // Scan codes (PC set 1 as HWInput keeps them) and the modifier bits of the key queue.
  static constexpr int kKeyF1 = 59;
  static constexpr int kKeyPadMinus = 74;
  static constexpr int kKeyPadPlus = 78;
  static constexpr int kKeyPadEnter = 156;
  static constexpr int kKeyPadDivide = 181;
  static constexpr int kKeyPadMultiply = 55;
  static constexpr int kKeyHome = 199;
  static constexpr int kKeyEnd = 207;
  static constexpr int kKeyPageUp = 201;
  static constexpr int kKeyPageDown = 209;
  static constexpr int kKeyInsert = 210;
  static constexpr int kKeyDelete = 211;
  static constexpr int kKeyPad7 = 71;
  static constexpr int kKeyPad8 = 72;
  static constexpr int kKeyPad9 = 73;
  static constexpr int kKeyPad4 = 75;
  static constexpr int kKeyPad5 = 76;
  static constexpr int kKeyPad6 = 77;
  static constexpr int kKeyPad2 = 80;
  static constexpr int kKeyLeftCtrl = 29;
  static constexpr int kKeyRightCtrl = 157;
  static constexpr int kModifierBits = 0x1000 | 0x2000 | 0x8000;

  CameraManager();
  ~CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  // The collaborators (null: the running game's).
  void SetContext(CameraContext* context);
  CameraContext& Context() const;

  // ---------------------------------------------------------------- lifecycle
  // Finds "MAINVIEW" and makes it active; reads "Cams.cam" from the save folder, then the
  // track's camera file; selects the preferred onboard camera; cockpit visibility group
  // on; reset pending, free look off, angles 0; the "Drivable" cameras get the main
  // view's far clip plane.
  void Init();
  // The keypad's camera keys in immediate mode; mode 0; free look off.
  void Restart();
  void Update();
  // Deletes the owned cameras and forgets the session; the remembered "Drivable" name stays.
  void Post();

  // ---------------------------------------------------------------- selection
  bool SelectCameraByName(const char* name);
  // Refused (false) by the cockpit rule; true when it is current already.
  bool SetCamera(CameraDef* camera);
  bool SelectCameraByIndex(int n);
  // Direction 0 forward, 1 backward.
  bool SelectCameraGroup(const char* group, int direction);
  bool SelectPreferredOnboardCamera();
  void SetMode(bool scripted);
  int GetMode() const { return mode_; }
  void SetFreeLook(bool on);
  bool GetFreeLook() const { return freeLook_ != 0; }
  // 2 the player's car, 1 one place behind, 0 one place ahead.
  bool CycleTargetVehicle(int direction);

  CameraDef* GetCurrentCamera() const { return current_; }
  CameraDef* GetPreviousCamera() const { return previous_; }
  View* GetMainView() const { return mainView_; }
  View* GetMirrorView() const { return rearView_; }
  // 3 nose view (or rear look), 1 cockpit, 0 outside.
  int GetInCarViewKind() const;
  // Tests outside the presentation force the kind (-1: from the camera).
  void SetInCarViewKind(int kind) { forcedInCarViewKind_ = kind; }
  CameraDef* FindCamera(const char* name);
  // Appends a camera the list owns (null ignored).
  void AddCamera(std::unique_ptr<CameraDef> camera);
  // Appends a camera the list does not own.
  void AddCameraUnowned(CameraDef* camera);
  void RemoveCamera(CameraDef* camera);
  int GetCameraCount() const { return static_cast<int>(cameras_.size()); }
  // The cameras in list order.
  std::vector<CameraDef*> GetCameras() const;
  CameraDef* GetCamera(int n) const;

  // Reads a camera file (presentation/camera_file.cpp) and appends its cameras in file
  // order. False, adding nothing, when the file is missing or cannot be opened.
  bool LoadCameraFile(const char* path);

  // ---------------------------------------------------------------- state
  const std::string& GetRememberedDrivableName() const { return drivableName_; }
  bool IsResetPending() const { return resetPending_ != 0; }
  bool IsRearLook() const { return rearLook_ != 0; }
  const Vec3f& GetLookAngles() const { return lookAngles_; }  // pitch, yaw, roll
  float GetFreeLookPitch() const { return freePitch_; }
  float GetFreeLookYaw() const { return freeYaw_; }
  float GetFreeLookPitchRate() const { return freePitchRate_; }
  float GetFreeLookYawRate() const { return freeYawRate_; }
  void SetFreeLookAngles(float pitch, float yaw) {
    freePitch_ = pitch;
    freeYaw_ = yaw;
  }
  Mesh* GetMirrorQuad() const { return mirrorQuad_; }
  Texture* GetMirrorTexture() const { return mirrorTexture_; }
  bool IsMirrorCleared() const { return mirrorCleared_ != 0; }
  // The mirror quad is left out of the drawing while the mirror is not wanted.
  bool IsMirrorQuadHidden() const { return mirrorQuadHidden_ != 0; }
  // The texture LOD bias set by the last frame.
  float GetLodBias() const { return lodBias_; }

  // The rear view's pre-render step (public for the tests that drive it directly).
  void PrepareRearView();
  void PrepareMainView();

 private:
  struct Node {
    CameraDef* camera = nullptr;
    std::unique_ptr<CameraDef> owned;  // set when the list owns the camera
  };
  using NodeList = std::list<Node>;

  bool IsCockpitRefused(const CameraDef* camera);
  NodeList::iterator FindNode(const CameraDef* camera);
  void HandleKeys();
  void HandleSwingmanKey(int code, double dt);
  void UpdateFreeLook(double dt);
  void UpdateRearLook();
  void RunTracksideSwitch();
  void UpdateCurrentCamera(bool changed);
  void UpdateLookAngles(double dt);
  void PlaceViews();
  void SetListener(bool changed);
  void CreateRearView();
  bool IsMirrorWanted() const;
  void UpdateMirror();
  void ShowMirrorQuad(bool shown);
  void ZeroFreeLook();
  int ViewedCarIndex();

  CameraContext* context_ = nullptr;
  NodeList cameras_;
  NodeList::iterator cursor_;
  CameraDef* current_ = nullptr;
  CameraDef* previous_ = nullptr;
  int mode_ = kModePlayer;
  std::string drivableName_;
  unsigned char resetPending_ = 1;
  View* mainView_ = nullptr;
  View* rearView_ = nullptr;
  Scene* scene_ = nullptr;
  Mesh* mirrorQuad_ = nullptr;
  Texture* mirrorTexture_ = nullptr;
  unsigned char mirrorCleared_ = 0;
  unsigned char mirrorQuadHidden_ = 0;
  float mirrorQuadLodOut_ = 0.0f;  // the quad's own LOD-out while it is hidden
  unsigned char rearLook_ = 0;
  Vec3f lookAngles_;  // pitch, yaw, roll
  unsigned char freeLook_ = 0;
  float freePitchRate_ = 0.0f;
  float freePitch_ = 0.0f;
  float freeYawRate_ = 0.0f;
  float freeYaw_ = 0.0f;
  int mouseX_ = 0;
  int mouseY_ = 0;
  int forcedInCarViewKind_ = -1;
  float lodBias_ = 0.0f;
  CameraDef* lastFrameCamera_ = nullptr;  // current at the end of the last frame
};

CameraManager& GetCameraManager();
