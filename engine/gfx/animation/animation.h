// Key-frame animations of a mesh instance's named nodes (.ANM files), and the playback
// controllers that sample them each frame from their own timers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/timer/engine_timer.h"

struct AnimKey {
  float time = 0;  // seconds from the start (key index x seconds per frame)
  Vec3f position;
  Quaternion orientation;
};

struct AnimNode {
  std::string name;   // up to 32 characters
  int32_t id = 0;     // the file's node id (0 .. node count - 1)
  std::vector<AnimKey> keys;
};

struct AnimTrack {
  std::vector<std::vector<std::vector<uint8_t>>> keySets;  // key sets of 36-byte keys
};

class Animation {
 public:
  static constexpr uint32_t kNodeAnimation = 1;
  static constexpr uint32_t kTrackAnimation = 2;
  static constexpr size_t kNameSize = 16;
  static constexpr size_t kNodeNameSize = 32;
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kTrackKeySize = 36;

  // Parses a whole .ANM file. Null when the data is cut short, a count does not fit the
  // bytes left, the frame rate is not positive and finite, a node has no keys or an id
  // outside the node list.
  static std::unique_ptr<Animation> Parse(const uint8_t* data, size_t size);

  const std::string& Name() const { return name_; }  // upper-cased
  uint32_t TypeFlags() const { return typeFlags_; }
  float SecondsPerFrame() const { return secondsPerFrame_; }
  float Duration() const { return duration_; }
  int KeyCount() const { return keyCount_; }  // the largest key count of the nodes
  const std::vector<AnimNode>& Nodes() const { return nodes_; }
  const std::vector<AnimTrack>& Tracks() const { return tracks_; }
  // The index of the node of that name (exact, 32 characters), or -1.
  int FindNode(const char* name) const;

 private:
  std::string name_;
  uint32_t typeFlags_ = 0;
  float secondsPerFrame_ = 0;
  float duration_ = 0;
  int keyCount_ = 0;
  std::vector<AnimNode> nodes_;
  std::vector<AnimTrack> tracks_;
};

// Loads an animation by file name: as written, under each search path, then from the open
// archives. 0, or -1 through the engine's error sink ("Illegal mesh file name %s", "Error
// loading animation file %s", "Error loading MAS animation file %s", "Could not locate
// mesh file %s").
int LoadAnimationFile(const char* fileName, std::unique_ptr<Animation>* out);

// A node of an instance as a binding sees it: its name and pose.
struct AnimNodeRecord {
  std::string name;
  Mat3f orientation;
  Vec3f position;
};

class AnimController {
 public:
  static constexpr uint32_t kStartRequested = 0x1000;
  static constexpr uint32_t kPlaying = 0x8000;
  static constexpr uint32_t kPoseWritten = 0x10000;
  static constexpr uint32_t kHold = 0x20000;

  struct Binding {
    int node = -1;  // the bound animation node's index, -1 when unbound
    AnimNodeRecord record;
  };

  // One binding per node of the instance (one bound to node 0 when it has no node table);
  // each binds the animation node whose name equals the node's name exactly.
  AnimController(const Animation* animation, const std::vector<AnimNodeRecord>& nodes,
                 const TickClock& clock = SystemTickClock());

  // Pose at key 0, timer reset to 0 and paused until playing starts.
  void Rewind();
  void RequestStart() { flags_ |= kStartRequested; }
  void SetHold(bool hold) { flags_ = hold ? (flags_ | kHold) : (flags_ & ~kHold); }
  // Clears the hold flag and lets the timer run again.
  void Resume();
  // One frame: start a requested playback, then loop or hold at the end.
  void Step();
  // Writes the pose at time t (clamped to the duration) into the bindings.
  void WritePose(float t);

  bool IsPlaying() const { return (flags_ & (kPlaying | kStartRequested)) != 0; }
  uint32_t Flags() const { return flags_; }
  float CurrentTime() const { return time_; }
  int CurrentKey() const { return key_; }
  const Animation* GetAnimation() const { return animation_; }
  const std::vector<Binding>& Bindings() const { return bindings_; }
  EngineTimer& Timer() { return timer_; }

 private:
  EngineTimer timer_;
  uint32_t flags_ = 0;
  int key_ = 0;
  float time_ = 0;
  std::vector<Binding> bindings_;
  const Animation* animation_ = nullptr;
};

// The controllers of one instance, in registration order.
class AnimationSet {
 public:
  // Creates a controller for the animation, appends it and rewinds it.
  AnimController* Register(const Animation* animation, const std::vector<AnimNodeRecord>& nodes,
                           const TickClock& clock = SystemTickClock());
  AnimController* Find(const char* animationName);
  // Steps every controller; true when any wrote a pose (the mesh needs an update).
  bool UpdateAll();
  void Resume(const char* animationName);
  void Clear() { controllers_.clear(); }
  size_t Count() const { return controllers_.size(); }

 private:
  std::vector<std::unique_ptr<AnimController>> controllers_;
};
