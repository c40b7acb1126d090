// Cinematic camera scripts: named blocks of timed events in a ".cin" file beside the track's
// scene that take the cameras over, pick cameras and target cars and cue the commentary.
// CinematicPlayer runs one script at a time, frame by frame, through a CinematicContext.
#pragma once

#include <memory>
#include <string>

#include "presentation/grid_walk.h"

class CameraDef;
class RecordNode;
class RecordTree;

// What a script reaches of the game: the camera manager, the field, the commentary, the
// frame clock and the presentation's random stream. The running game's context wires these
// to the managers; tests give their own.
class CinematicContext {
 public:
  virtual ~CinematicContext() = default;
  virtual bool HasCameraManager();
  virtual void SetScriptedCameras(bool scripted);
  virtual bool HasCamera(const std::string& name);
  virtual bool SelectCamera(const std::string& name);
  // The current camera's name ("" without one).
  virtual std::string CurrentCamera();
  // Selects the preferred onboard camera; false when there is none.
  virtual bool SelectPreferredOnboardCamera();
  virtual int CarCount();
  // The slot of the car at a place (1 = the leader), or -1.
  virtual int CarAtPlace(int place);
  virtual int PlayerSlot();
  virtual int ViewedSlot();
  virtual void ViewCar(int slot);
  virtual void PlayTrackIntro();
  virtual void StopSpeech();
  virtual float FrameTime();
  // A 15-bit value (0..32767) of the presentation stream.
  virtual int Random15();
  // The grid walk: started, stepped (true when finished) and stopped. It reports finished
  // at once when the grid gives no path.
  virtual void StartGridWalk() { walk_.Start(*this); }
  virtual bool StepGridWalk() { return walk_.Step(*this); }
  virtual void StopGridWalk() { walk_.Stop(*this); }
  GridWalk& GetGridWalk() { return walk_; }
  // What the walk reaches: the grid spots (0-based, false without one), its camera in the
  // camera manager's list (not owned by it), the cars' positions, the HUD pages and the
  // grid-walk speech.
  virtual bool GridSpot(int slot, Vec3f* position);
  virtual void AddWalkCamera(CameraDef* camera);
  virtual void RemoveWalkCamera(CameraDef* camera);
  virtual bool CarPosition(int slot, Vec3f* position);
  virtual void RequestHudPage(int page);
  virtual void AdvanceHudPage();
  virtual void PlayGridWalkSpeech();
  virtual bool IsSpeechPlaying();
  // The profile's "Scene File".
  virtual std::string SceneFile();

 private:
  GridWalk walk_;
};

struct CinematicEvent {
  enum Type : int {
    kUnknown = 0,
    kCameraAcquireControl = 2,
    kCameraReleaseControl = 3,
    kCameraSelect = 4,
    kCameraTargetSelect = 5,
    kCameraSetLast = 6,
    kCommentaryStart = 7,
    kCommentaryStop = 8,
    kFlyOver = 9,
    kGridWalk = 10,
    kWait = 11,
    kScriptEnd = 12,
  };
  enum State : int { kFailed = -1, kReady = 2, kWaiting = 3, kDone = 4 };
  static constexpr int kTimeAbsolute = 1;
  static constexpr int kTimeRelative = 2;
  static constexpr int kTrackInfo = 2;

  const RecordNode* record = nullptr;
  float probability = 1.0f;
  float time = 0.0f;
  int timeMode = kTimeRelative;
  int iterations = 1;
  bool wait = true;  // the event clock restarts after the event
  int type = kUnknown;
  int state = kDone;
  int argument = -1;     // a car slot or a commentary number
  std::string camera;    // CAMERA_SELECT and CAMERA_SET_LAST

  // The type of a "Type" value (case ignored), kUnknown for any other text.
  static int TypeFromName(const char* name);
};

class CinematicPlayer {
 public:
  enum State : int { kFailed = -1, kIdle = 1, kScriptChosen = 2, kRunning = 4, kEnded = 5 };
  static constexpr int kMaxTransitions = 10;

  CinematicPlayer();
  ~CinematicPlayer();

  void SetContext(CinematicContext* context);
  CinematicContext& Context();

  // Reads the scene file's ".cin" sibling; false when it holds nothing.
  bool LoadScripts();
  // Reads scripts from text (tests, the fuzz target).
  bool LoadScriptText(const std::string& text);
  void Reset();
  bool SelectScript(const char* name);
  bool Start();
  bool IsRunning() const { return state_ == 3 || state_ == kRunning; }
  int Update();
  bool Finish();

  int GetState() const { return state_; }
  const CinematicEvent& GetEvent() const { return event_; }
  float GetScriptClock() const { return scriptClock_; }
  float GetEventClock() const { return eventClock_; }
  bool IsAcquired() const { return acquired_; }

 private:
  // Parses the event at `record` into event_: false when it cannot be made.
  bool ParseEvent(const RecordNode* record);
  // The camera a script names; "" for none (the event is skipped).
  std::string ResolveCamera(const char* name);
  const RecordNode* NextEventRecord(const RecordNode* after) const;

  CinematicContext* context_ = nullptr;
  std::unique_ptr<CinematicContext> defaultContext_;
  std::unique_ptr<RecordTree> tree_;
  const RecordNode* script_ = nullptr;
  CinematicEvent event_;
  int state_ = kIdle;
  std::string originalCamera_, lastCamera_;
  int viewedAtStart_ = -1;
  float eventClock_ = 0.0f, scriptClock_ = 0.0f;
  bool acquired_ = false;
  bool finished_ = false;
  bool walking_ = false;
};

// The player race control runs its shows with.
CinematicPlayer& GetCinematicPlayer();
