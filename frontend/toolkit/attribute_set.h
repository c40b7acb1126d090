// Attribute sets: the shared looks of gizmos (an ATTRIBUTESET of the screen description):
// pictures per state, sounds, fonts, a size and offset points; the list that finds them by
// name; and the list of (x, y) points they and the gizmos keep.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/toolkit/frame_set.h"

class ScreenManager;

// A list of points of the virtual screen (16-bit coordinates).
class PositionList {
 public:
  void Append(uint16_t a, uint16_t b) { points_.emplace_back(a, b); }
  // Replaces point `index`; at the count it appends. False beyond that.
  bool Set(int index, uint16_t a, uint16_t b);
  // Point `index`; (0, 0) and false outside the list.
  bool Get(int index, uint16_t* a, uint16_t* b) const;
  int Count() const { return static_cast<int>(points_.size()); }
  void Clear() { points_.clear(); }

 private:
  std::vector<std::pair<uint16_t, uint16_t>> points_;
};

class AttributeSet {
 public:
  enum Sound { kSoundClick, kSoundRelease, kSoundFocus, kSoundLostFocus, kSoundDrag, kSoundCount };
  static constexpr int kFontCount = 4;

  explicit AttributeSet(ScreenManager* manager = nullptr) : manager_(manager), frames_(manager) {}

  ScreenManager* Manager() const { return manager_; }
  FrameSet& Frames() { return frames_; }
  const FrameSet& Frames() const { return frames_; }
  int FrameCount() const { return frames_.Count(); }

  void SetName(const char* name) { name_ = name != nullptr ? name : ""; }
  const std::string& Name() const { return name_; }
  void SetSound(Sound which, const char* name);
  const std::string& GetSound(Sound which) const;
  // Font n, 1 to 4 (FONT or FONT1, FONT2, FONT3, FONT4); others are ignored ("").
  void SetFont(int n, const char* name);
  const std::string& GetFont(int n) const;
  // A negative width or height is stored as 0.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  PositionList& OffsetPoints() { return offsets_; }
  const PositionList& OffsetPoints() const { return offsets_; }
  // With more than two offset points, the first two (x0, y0, x1, y1); false otherwise.
  bool GetOffsetPairs(int* x0, int* y0, int* x1, int* y1) const;

 private:
  ScreenManager* manager_;
  FrameSet frames_;
  std::string name_;
  std::string sounds_[kSoundCount];
  std::string fonts_[kFontCount];
  int width_ = 0;
  int height_ = 0;
  PositionList offsets_;
};

// The manager's attribute sets, found by name without regard to case.
class AttributeSetList {
 public:
  void Append(std::unique_ptr<AttributeSet> set);
  AttributeSet* Find(const char* name) const;
  void Clear() { sets_.clear(); }
  int Count() const { return static_cast<int>(sets_.size()); }

 private:
  std::vector<std::unique_ptr<AttributeSet>> sets_;
};
