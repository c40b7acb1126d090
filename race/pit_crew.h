// PitCrew: the animated crew that services the player's car in the race. Fourteen crew sets
// (one per kind of stop) are read from crew scripts; their actors (crew members, the
// lollipop man and his board, the wheels being carried) are instances of the track scene
// with keyframe animations, placed relative to four locators at the player's stall. The pit
// stop selects a set, starts it at the service start and asks for its length; the pit
// manager's frame step poses it. The script format is in docs/pit-crew.md.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class AnimController;
class Animation;
class Instance;
class MasArchive;
class Scene;

class PitCrew {
 public:
  static constexpr int kSets = 14;
  static constexpr int kLocators = 4;
  // "ROTATE" degrees to radians.
  static constexpr float kDegreesToRadians = 0.01745433f;
  // The locators along the stall's third axis (the car's direction of travel), metres.
  static constexpr float kLocatorOffsets[kLocators] = {1.258f, 1.112f, -1.951f, -0.823f};
  // Bounds on what a script may ask for.
  static constexpr int kMaxActors = 96;      // over all sets
  static constexpr int kMaxScriptLines = 4096;
  static constexpr size_t kMaxName = 63;     // names and file names, characters
  static constexpr float kMaxDistance = 1000.0f;
  static constexpr float kMaxTime = 600.0f;  // "Time" and a "MOVE" delay, seconds
  static constexpr int kMaxDetail = 16;
  // Frames in which a newly selected set is put back to its first pose.
  static constexpr int kResetFrames = 2;

  // One animation of an actor in one set ("MOVE file name delay").
  struct Move {
    std::string file;  // the first name, quotes removed
    std::string name;  // the name the animation is registered under
    float delay = 0.0f;  // crew time (s) before the animation starts; its first pose until then
    std::vector<AnimController*> controllers;  // one per mesh of the actor's instance
    float time = -1.0f;  // the animation time last posed, -1 = first pose
  };

  struct Actor {
    std::string name;
    int detail = 0;
    bool lollipopMan = false;  // "LMAN"
    bool lollipop = false;     // "LOLLIPOP"
    std::string mesh;
    std::string parent = "WORLD";  // "WORLD", "LOCATOR1" .. "LOCATOR4" or an actor's name
    Vec3f position;
    float rotation = 0.0f;  // radians about the vertical
    bool built = false;     // the profile's detail allows it (and its parent is built)
    bool wheel = false;     // one of the eight wheel meshes: takes the car's rim texture
    Instance* instance = nullptr;
    std::array<Move, kSets> moves;
    uint32_t sets = 0;  // bit n: set n gives it an animation

    bool InSet(int set) const { return set >= 0 && set < kSets && (sets & (1u << set)) != 0; }
    bool Flagged() const { return lollipopMan || lollipop; }
  };

  // ===== Loading =====
  // Loads crew set n from its script file: the archives open, the locators made on first
  // use, the actors' meshes and animations loaded. False (traced at level 1) when the file
  // cannot be read or anything of the set fails; the set is then left out and the actors and
  // sets loaded before are kept.
  bool LoadSet(int set, const char* scriptPath);
  // The same over script text (at most kMaxScriptLines lines, each cut as a file line is).
  // Without a track scene only the script is read (nothing is built).
  bool LoadSetFromText(int set, const std::string& text);
  // After all sets: the crew's uniforms and the wheels' rims from the player's car, the
  // actors hung below their parents. False with "Unable to setup after pitcrew %s".
  bool CompleteSetup();
  // Frees every actor, its animations and the locators.
  void Release();
  bool IsSetLoaded(int set) const { return set >= 0 && set < kSets && loaded_[static_cast<size_t>(set)]; }
  int GetLoadedSetCount() const;
  // ===== End of loading =====

  // ===== A stop =====
  // The crew set chosen for the coming stop (race only; elsewhere the crew resets): its
  // actors shown at their first pose, the others hidden, the extra time cleared. No change
  // when it is already selected.
  void SelectSet(int set);
  // Every actor hidden, no set selected or running.
  void Reset();
  // 1 the running set's actors, 2 those of them that are not flagged, 3 its flagged ones
  // alone (the lollipop man and his board). Race only.
  void Show(int mode);
  void Start(int set, float time);
  void Stop();
  // The frame step at session time `time`: a newly selected set back to its first pose;
  // the running set posed at speed factor x (time - start).
  void Update(float time);
  // Moves the locators to the player's stall, turned along the car's way into it.
  void PlaceAtStall(const Vec3f& carPosition, const Vec3f& stallSpot);

  // The stop's length (s) for a set: its script's "Time" / speed factor, the "Time" itself
  // when the factor is not positive; 0 outside 0-13.
  float GetLength(int set);
  // "Time" / (target + extra), 1 when target + extra is not positive. The extra is drawn
  // once per selection from the simulation stream. A set without a loaded script counts
  // with its target as its "Time".
  float GetSpeedFactor(int set);
  // The target length of a set on the session's track with the player's pit side.
  static float GetTarget(int set);
  // ===== End of a stop =====

  int GetCurrentSet() const { return currentSet_; }
  bool IsRunning() const { return (flags_ & kRunning) != 0; }
  float GetStartTime() const { return startTime_; }
  int GetShowMode() const { return showMode_; }
  float GetExtraTime() const { return extraTime_; }
  float GetSetTime(int set) const { return IsSetLoaded(set) ? setTimes_[static_cast<size_t>(set)] : 0.0f; }
  // The set's pit sound ("Pits\" + the script's "Sound"), "" without one.
  const std::string& GetSound(int set) const;
  const std::vector<Actor>& GetActors() const { return actors_; }
  const Actor* FindActor(const char* name) const;
  Instance* GetLocator(int n) const { return n >= 0 && n < kLocators ? locators_[static_cast<size_t>(n)] : nullptr; }
  Instance* GetLocatorRoot() const { return locatorRoot_; }
  // Whether an actor's instance is drawn.
  static bool IsShown(const Actor& actor);

 private:
  static constexpr int kSelected = 1;
  static constexpr int kRunning = 2;

  struct ScriptActor;
  struct Script;
  // Reads the lines into a script; false on nothing (never fails: unknown keys are ignored,
  // names and numbers bounded).
  static void ReadScript(const std::vector<std::string>& lines, Script* out);
  bool LoadScript(int set, const Script& script);
  // Checks every actor's PARENT chain of the script ends at the world or a locator.
  bool CheckParents(int set, const Script& script) const;
  bool MakeLocators(Scene* scene);
  bool BuildActor(Scene* scene, Actor& actor);
  bool LoadMove(Scene* scene, int set, Actor& actor, Move& move);
  void ForgetSet(int set, size_t firstNewActor, Scene* scene);
  Actor* ActorNamed(const std::string& name);
  void ShowActor(Actor& actor, bool shown);
  void PoseSet(int set, float crewTime, bool firstPose);
  Scene* LiveScene() const;

  int flags_ = 0;
  int currentSet_ = -1;
  float startTime_ = 0.0f;
  float extraTime_ = 0.0f;
  bool extraDrawn_ = false;  // drawn for the selected set (a drawn extra may be 0)
  int resetFrames_ = 0;
  int showMode_ = 0;
  std::array<float, kSets> setTimes_ = {};
  std::array<bool, kSets> loaded_ = {};
  std::array<std::string, kSets> sounds_;
  std::vector<Actor> actors_;
  std::vector<Animation*> animations_;  // every animation loaded, freed at Release
  Instance* locatorRoot_ = nullptr;
  std::array<Instance*, kLocators> locators_ = {};
  Scene* scene_ = nullptr;  // the scene the crew was built in
};

PitCrew& GetPitCrew();
