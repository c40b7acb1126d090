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

// A node of an instance as a binding sees it: its name and pose. The orientation is a
// column-vector rotation (QuaternionToMatrix's form) of the node's axes in mesh coordinates.
struct AnimNodeRecord {
  std::string name;
  Mat3f orientation;
  Vec3f position;
};

// The pose an animation gives a mesh for this frame: one matrix per node (row-vector
// transforms from the rest pose), used while the state has 0x8000 or 0x10000.
struct MeshPose {
  static constexpr uint32_t kPlaying = 0x8000;
  static constexpr uint32_t kPoseWritten = 0x10000;
  uint32_t state = 0;
  std::vector<Mat4f> nodes;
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
    Mat4f restInverse;  // undoes the node's rest pose (row-vector form)
  };

  // One binding per node of the instance (one bound to node 0 when it has no node table);
  // each binds the animation node whose name equals the node's name exactly.
  AnimController(const Animation* animation, const std::vector<AnimNodeRecord>& nodes,
                 const TickClock& clock = SystemTickClock());

  // Pose at key 0, timer reset to 0 and paused until playing starts.
  void Rewind();
  void RequestStart() { pose_.state |= kStartRequested; }
  // Playback (and a pending start) stops; the pose stays where it is.
  void Stop() { pose_.state &= ~(kPlaying | kStartRequested); }
  void SetHold(bool hold) { pose_.state = hold ? (pose_.state | kHold) : (pose_.state & ~kHold); }
  // Clears the hold flag and lets the timer run again.
  void Resume();
  // One frame: start a requested playback, then loop or hold at the end.
  void Step();
  // Writes the pose at time t (clamped to the duration) into the bindings.
  void WritePose(float t);

  bool IsPlaying() const { return (pose_.state & (kPlaying | kStartRequested)) != 0; }
  uint32_t Flags() const { return pose_.state; }
  // The bindings' poses as a mesh applies them, one matrix per binding in node order: an
  // unbound node's matrix is the identity, a bound one takes the node from its rest pose
  // to the sampled pose. Its state word is the controller's flags.
  const MeshPose& Pose() const { return pose_; }
  float CurrentTime() const { return time_; }
  int CurrentKey() const { return key_; }
  const Animation* GetAnimation() const { return animation_; }
  const std::vector<Binding>& Bindings() const { return bindings_; }
  EngineTimer& Timer() { return timer_; }

 private:
  EngineTimer timer_;
  // The flags live in the pose's state word, so a mesh sees playing and pose-written.
  MeshPose pose_;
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
