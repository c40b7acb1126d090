// Frame sets: the pictures of an attribute set, one entry per gizmo state, each a rectangle
// of a cached surface with an optional chain of animation sub-frames; and the animation
// state that steps through a parent entry's sub-frames.
#pragma once

#include <memory>
#include <vector>

class ScreenManager;
class Surface;

// One entry of a frame set (a FRAME of an attribute set) or one of its sub-frames.
struct AttributeFrame {
  static constexpr float kDefaultDelta = 0.1f;  // seconds per animation frame

  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int subFrameCount = 0;
  float delta = kDefaultDelta;
  int rule = 0;
  Surface* surface = nullptr;
  AttributeFrame* next = nullptr;     // the set's next entry
  AttributeFrame* nextSub = nullptr;  // the next sub-frame of the chain
  int index = 0;                      // position in its parent's chain
  int currentIndex = 0;               // a parent's current sub-frame
};

class FrameSet {
 public:
  static constexpr const char kAddErrorTitle[] = "Options Frame Add Error";

  explicit FrameSet(ScreenManager* manager = nullptr) : manager_(manager) {}
  FrameSet(const FrameSet&) = delete;
  FrameSet& operator=(const FrameSet&) = delete;

  void SetManager(ScreenManager* manager) { manager_ = manager; }
  ScreenManager* Manager() const { return manager_; }

  // A new entry for the rectangle of a surface (found in, or added to, the manager's cache
  // without loading it; `whole` takes the surface's own size). Appended to `parent`'s chain
  // when the parent belongs to this set (taking its delta), else to the set. A surface
  // whose file does not exist gives null, shown in an error box with `reportError`.
  AttributeFrame* AddFrame(int top, int bottom, int left, int right, const char* surfaceName, bool whole,
                           bool reportError, AttributeFrame* parent);
  // Top-level entry n; null outside the set.
  AttributeFrame* GetFrame(int n) const;
  // Sub-frames of entry n; 0 outside the set.
  int CountSubFrames(int n) const;
  int Count() const { return count_; }
  bool Owns(const AttributeFrame* frame) const;
  void Clear();

 private:
  ScreenManager* manager_ = nullptr;
  AttributeFrame* first_ = nullptr;
  AttributeFrame* last_ = nullptr;
  int count_ = 0;
  std::vector<std::unique_ptr<AttributeFrame>> storage_;  // entries and sub-frames
};

// The animation state of a picture: which frame of a parent entry's chain shows.
struct SurfaceAnim {
  int currentFrame = 0;
  AttributeFrame* firstFrame = nullptr;
  int frameCount = 0;
  float delta = AttributeFrame::kDefaultDelta;
  float time = 0.0f;
  Surface* surface = nullptr;
  int spare[3] = {0, 0, 0};

  // Everything cleared, delta 0.1 s.
  void Init();
  // Shows `entry`: its surface, its sub-frame count and delta.
  void Attach(AttributeFrame* entry);
};
