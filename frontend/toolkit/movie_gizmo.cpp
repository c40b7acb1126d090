// The movie gizmos: the looping animation, the movie button and the movie frame.
#include "frontend/toolkit/movie_gizmo.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/movie/movie.h"
#include "engine/gfx/texture/overlay_image.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "shell/config.h"

namespace {

// The front end's animation folder followed by the name.
std::string InAnimationFolder(const std::string& name) { return std::string(GetConfig().GetOptionsAnimDir()) + name; }

// A side of a picture item made for the gizmo: the extent plus one (the edges are
// inclusive), 0 for an empty extent.
int ItemSide(int extent) { return extent > 0 ? extent + 1 : 0; }

// Replaces the gizmo's movie item by one of width x height (virtual pixels) whose texture
// holds the movie's frame.
void MakeMovieItem(Gizmo& gizmo, const Movie& movie, int width, int height) {
  gizmo.RebuildSurfaces();
  SurfacePlacement* item = gizmo.AddSurfaceAt(width, height, true);
  if (item == nullptr) return;
  item->name = kMovieItemName;
  item->texture.baseName = kMovieItemName;
  item->texture.width = movie.Width();
  item->texture.height = movie.Height();
}

// The texture the movie item's frames go into; null without a manager, an item or a picture.
Texture* MovieTarget(Gizmo& gizmo, Surface** surface) {
  SurfacePlacement* item = gizmo.FindSurface(kMovieItemName);
  if (item == nullptr || gizmo.Manager() == nullptr) return nullptr;
  Surface* found = item->texture.Acquire(*gizmo.Manager());
  OverlayImage* image = found != nullptr ? found->GetImage() : nullptr;
  if (image == nullptr) return nullptr;
  *surface = found;
  return &image->bitmap;
}

// The next due frame decoded into the target, whose device copy is then uploaded again;
// the movie's result (1 once the counter wrapped after the last frame).
int DecodeNext(Movie& movie, Texture& target) {
  const uint32_t before = movie.CurrentFrame();
  const int result = movie.Update(&target, Movie::kSkipWhenNotDue);
  if (movie.CurrentFrame() != before) GetGraphicsDevice().RefreshTexture(&target);
  return result;
}

// Shows the movie's part of the item's texture over (x, y) to (x + width, y + height) of the
// virtual screen. 0 drawn, -1 not.
int ShowMovieItem(Gizmo& gizmo, Surface& surface, const Movie& movie, int x, int y, int width, int height) {
  SurfacePlacement* item = gizmo.FindSurface(kMovieItemName);
  OverlayImage* image = surface.GetImage();
  if (item == nullptr || image == nullptr || !item->visible || width <= 0 || height <= 0) return -1;
  const int imageW = image->bitmap.Width(), imageH = image->bitmap.Height();
  if (imageW <= 0 || imageH <= 0) return -1;
  item->frame.SetSurfaceName(surface.Name().c_str());
  item->frame.Bind(surface);
  item->frame.SetPosition(float(x), float(y));
  item->frame.SetSize(float(width), float(height));
  item->frame.SetUV(float(movie.Width()) / float(imageW), float(movie.Height()) / float(imageH));
  return item->frame.Draw(*gizmo.Manager());
}

void CloseEngineMovie(Movie** movie) {
  if (*movie != nullptr) EngineCore::CloseMovie(*movie);
  *movie = nullptr;
}

void SetBox(int* top, int* bottom, int* left, int* right, int t, int b, int l, int r) {
  *top = t;
  *bottom = b;
  *left = l;
  *right = r;
}

}  // namespace

// --- The looping animation ----------------------------------------------------------------

Generic_BinkAnimation::~Generic_BinkAnimation() {
  CloseMovie();
  loadedName_.clear();
  secondText_.clear();
}

void Generic_BinkAnimation::CloseMovie() { CloseEngineMovie(&movie_); }

void Generic_BinkAnimation::Bind() {
  if (movie_ != nullptr) {
    CloseMovie();
    RebuildSurfaces();
    loadedName_.clear();
  }
  const std::string& name = GetCaptionText(1);
  openResult_ = EngineCore::OpenMovie(&movie_, name.c_str(), 0, nullptr);
  if (openResult_ != 0) openResult_ = EngineCore::OpenMovie(&movie_, InAnimationFolder(name).c_str(), 0, nullptr);
  loadedName_ = name;
  if (movie_ != nullptr) MakeMovieItem(*this, *movie_, ItemSide(Width()), ItemSide(Height()));
  char word[kMaxPauseWord + 1];
  if (std::sscanf(GetCaptionText(2).c_str(), "%63s", word) == 1) pauseLength_ = std::strtof(word, nullptr);
}

void Generic_BinkAnimation::Draw(int* top, int* bottom, int* left, int* right) {
  if (pauseLeft_ > 0.0f) pauseLeft_ -= FrameTime();
  if (GetCaptionText(1) != loadedName_) {
    Bind();
    return;
  }
  Surface* surface = nullptr;
  Texture* target = movie_ != nullptr ? MovieTarget(*this, &surface) : nullptr;
  if (target == nullptr) return;
  // The pass ends when the movie's counter has wrapped after its last frame.
  if (pauseLeft_ <= 0.0f && DecodeNext(*movie_, *target) == 1) pauseLeft_ = pauseLength_;
  ShowMovieItem(*this, *surface, *movie_, left_, top_, ItemSide(Width()), ItemSide(Height()));
  SetBox(top, bottom, left, right, top_, bottom_, left_, right_);
}

// --- The movie button ---------------------------------------------------------------------

Generic_BinkAnimButton::~Generic_BinkAnimButton() {
  CloseMovie();
  loadedName_.clear();
}

void Generic_BinkAnimButton::CloseMovie() { CloseEngineMovie(&movie_); }

int Generic_BinkAnimButton::LoadMovie() {
  CloseMovie();
  loadedName_ = GetCaptionText(1);
  const int result = EngineCore::OpenMovie(&movie_, InAnimationFolder(GetCaptionText(2)).c_str(), 0, nullptr);
  drawX_ = drawY_ = 0;
  if (result != 0 || movie_ == nullptr) {
    movie_ = nullptr;
    RebuildSurfaces();
    return 1;
  }
  playing_ = false;
  movieWidth_ = movie_->Width();
  movieHeight_ = movie_->Height();
  MakeMovieItem(*this, *movie_, movieWidth_, movieHeight_);
  return 0;
}

void Generic_BinkAnimButton::Draw(int*, int*, int*, int*) {
  if (strcasecmp(GetCaptionText(1).c_str(), loadedName_.c_str()) != 0) {
    LoadMovie();
    return;
  }
  Surface* surface = nullptr;
  Texture* target = movie_ != nullptr ? MovieTarget(*this, &surface) : nullptr;
  if (target == nullptr) return;
  if (playing_ && DecodeNext(*movie_, *target) == 1) playing_ = false;
  ShowMovieItem(*this, *surface, *movie_, left_ + drawX_, top_ + drawY_, movieWidth_, movieHeight_);
}

int Generic_BinkAnimButton::OnActivate() {
  if (!playing_) {
    playing_ = true;
  } else {
    LoadMovie();
  }
  return 0;
}

// --- The movie frame ----------------------------------------------------------------------

MovieFrameGizmo::~MovieFrameGizmo() {
  CloseEngineMovie(&movie_);
  loadedName_.clear();
}

void MovieFrameGizmo::Bind() {
  // The movie of the old name goes first: each open holds a reference.
  CloseEngineMovie(&movie_);
  loadedName_ = GetCaptionText(1);
  openResult_ = EngineCore::OpenMovie(&movie_, InAnimationFolder(loadedName_).c_str(), 0, nullptr);
  if (movie_ != nullptr) {
    MakeMovieItem(*this, *movie_, movie_->Width(), movie_->Height());
  } else {
    RebuildSurfaces();
  }
}

void MovieFrameGizmo::Draw(int* top, int* bottom, int* left, int* right) {
  if (GetCaptionText(1) != loadedName_) {
    Bind();
    return;
  }
  const int width = movie_ != nullptr ? movie_->Width() : 0;
  const int height = movie_ != nullptr ? movie_->Height() : 0;
  SetBox(top, bottom, left, right, top_, top_ + height, left_, left_ + width);
  if (openResult_ != 0 || movie_ == nullptr || frame_ <= 0 || uint32_t(frame_) >= movie_->GetFrameCount()) return;
  Surface* surface = nullptr;
  Texture* target = MovieTarget(*this, &surface);
  if (target == nullptr || movie_->ShowFrame(target, kShowFrameFlags, uint32_t(frame_)) != 0) return;
  GetGraphicsDevice().RefreshTexture(target);
  ShowMovieItem(*this, *surface, *movie_, left_, top_, width, height);
}
