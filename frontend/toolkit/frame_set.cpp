// Frame sets and the animation state.
#include "frontend/toolkit/frame_set.h"

#include <algorithm>
#include <cstdio>

#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"

// Builds and owns the linked lists of picture rectangles that gizmos step through. Each new entry
// resolves its surface through the manager first, so a failed load leaves the set unchanged, and
// then joins either a parent's sub-frame chain or the top-level list. The links are plain
// pointers, while storage_ alone owns entries and sub-frames alike. SurfaceAnim copies what it
// needs from one entry and keeps a pointer to it.
AttributeFrame* FrameSet::AddFrame(int top, int bottom, int left, int right, const char* surfaceName, bool whole,
                                   bool reportError, AttributeFrame* parent) {
  Surface* surface = nullptr;
  if (manager_ != nullptr && surfaceName != nullptr && surfaceName[0] != '\0') {
    surface = manager_->LoadSurface(surfaceName, false, false, true);
  }
  if (surface == nullptr) {
    if (reportError) {
      char text[300];
      std::snprintf(text, sizeof(text), "Could not load \"%s\"", surfaceName != nullptr ? surfaceName : "");
      frontend::ShowErrorBox(kAddErrorTitle, text, false);
    }
    return nullptr;
  }
  auto entry = std::make_unique<AttributeFrame>();
  if (whole) {
    // The size is the picture's, known once it is read.
    surface->GetImage();
    entry->top = 0;
    entry->left = 0;
    entry->bottom = surface->Height();
    entry->right = surface->Width();
  } else {
    entry->top = top;
    entry->bottom = bottom;
    entry->left = left;
    entry->right = right;
  }
  entry->surface = surface;
  AttributeFrame* added = entry.get();
  // The entry lives on the heap, so the raw links to it stay valid when this vector grows.
  storage_.push_back(std::move(entry));
  if (parent != nullptr && Owns(parent)) {
    added->delta = parent->delta;
    // The count before the increment is the position: the first sub-frame gets index 0, the second
    // 1.
    added->index = parent->subFrameCount;
    AttributeFrame** link = &parent->nextSub;
    while (*link != nullptr) link = &(*link)->nextSub;
    *link = added;
    ++parent->subFrameCount;
  } else {
    added->index = count_;
    if (last_ != nullptr) last_->next = added;
    else first_ = added;
    last_ = added;
    ++count_;
  }
  return added;
}

AttributeFrame* FrameSet::GetFrame(int n) const {
  if (n < 0 || n >= count_) return nullptr;
  AttributeFrame* f = first_;
  for (int i = 0; i < n && f != nullptr; ++i) f = f->next;
  return f;
}

int FrameSet::CountSubFrames(int n) const {
  const AttributeFrame* f = GetFrame(n);
  return f != nullptr ? f->subFrameCount : 0;
}

bool FrameSet::Owns(const AttributeFrame* frame) const {
  return std::any_of(storage_.begin(), storage_.end(), [frame](const auto& f) { return f.get() == frame; });
}

// Frees entries and sub-frames together, so pointers handed out by AddFrame or GetFrame, also
// those kept in a SurfaceAnim or a SurfacePlacement, must not be used afterwards.
void FrameSet::Clear() {
  storage_.clear();
  first_ = last_ = nullptr;
  count_ = 0;
}

void SurfaceAnim::Init() { *this = SurfaceAnim{}; }

// currentFrame and time are kept, so a caller that wants the animation to start over calls Init
// first.
void SurfaceAnim::Attach(AttributeFrame* entry) {
  if (entry == nullptr) return;
  firstFrame = entry;
  surface = entry->surface;
  frameCount = entry->subFrameCount;
  delta = entry->delta;
}
