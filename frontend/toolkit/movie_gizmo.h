// Gizmos that show movies inside a page: an animation that loops its movie with an optional
// pause between passes, a button that plays its movie once per press, and the movie-frame
// gizmo (the base of application gizmos) that shows one frame the application picks. Each
// decodes into a picture item named kMovieItemName whose texture is the movie's size
// rounded up to powers of two, and opens its movie again when CAPTION1 changes.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/gizmo.h"

class Movie;

// The picture item a movie decodes into; its surface is "<name>_<w>_<h>".
inline constexpr char kMovieItemName[] = "binkASurf";

// CAPTION1 names the movie: as given, else in the front end's animation folder. CAPTION2's
// first word is the pause in seconds after each pass.
class Generic_BinkAnimation : public Gizmo {
 public:
  // The longest pause word read from CAPTION2.
  static constexpr int kMaxPauseWord = 63;

  Generic_BinkAnimation() = default;
  ~Generic_BinkAnimation() override;

  // Counts the pause down; a new CAPTION1 (compared exactly) opens its movie instead of
  // drawing; otherwise the next due frame is decoded (the pause starts at the movie's end)
  // and the movie's picture shown over the gizmo. The box is the gizmo's rectangle.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // Closes the old movie and its picture, opens CAPTION1's, makes the picture item and reads
  // the pause.
  void Bind() override;

  Movie* GetMovie() const { return movie_; }
  const std::string& LoadedName() const { return loadedName_; }
  float PauseLeft() const { return pauseLeft_; }
  float PauseLength() const { return pauseLength_; }
  // The last open's result: 0 opened, -1 found under neither name.
  int32_t OpenResult() const { return openResult_; }

 private:
  void CloseMovie();

  Movie* movie_ = nullptr;
  std::string loadedName_;
  std::string secondText_;
  float pauseLeft_ = 0.0f;
  float pauseLength_ = 0.0f;
  int32_t openResult_ = 0;
};

// A button that plays the movie CAPTION2 names in the front end's animation folder once per
// press; CAPTION1 changing (in any but case) opens it again.
class Generic_BinkAnimButton : public Generic_Button_Normal {
 public:
  Generic_BinkAnimButton() = default;
  ~Generic_BinkAnimButton() override;

  // A new CAPTION1 (ignoring case) opens the movie instead; otherwise, while playing, the
  // next due frame is decoded (the movie's end stops it) and its picture shown at (draw x,
  // draw y) of the gizmo.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // Starts the movie; a press while it plays opens it again, rewound and stopped. 0, so the
  // CLICK actions run.
  int OnActivate() override;
  void Bind() override { LoadMovie(); }
  // What Bind does, with its result: 0 opened (stopped, its size kept), 1 not found.
  int LoadMovie();

  Movie* GetMovie() const { return movie_; }
  bool IsPlaying() const { return playing_; }
  const std::string& LoadedName() const { return loadedName_; }
  int MovieWidth() const { return movieWidth_; }
  int MovieHeight() const { return movieHeight_; }

 private:
  void CloseMovie();

  Movie* movie_ = nullptr;
  int32_t drawX_ = 0;
  int32_t drawY_ = 0;
  int32_t movieWidth_ = 0;
  int32_t movieHeight_ = 0;
  bool playing_ = false;
  std::string loadedName_;
};

// Shows frame `frame` of the movie CAPTION1 names in the front end's animation folder. The
// application sets the frame; frame 0 and frames past the movie's end show nothing.
class MovieFrameGizmo : public Gizmo {
 public:
  // The decode flags of the chosen frame.
  static constexpr uint32_t kShowFrameFlags = 32;

  MovieFrameGizmo() = default;
  ~MovieFrameGizmo() override;

  // A new CAPTION1 (compared exactly) opens its movie instead; otherwise the frame, when
  // 0 < frame < the frame count, is decoded and shown at the gizmo's top-left. The box is
  // the movie's size from the gizmo's top-left.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // Opens CAPTION1's movie (the old one closed first); the result is kept.
  void Bind() override;

  void SetFrame(int32_t frame) { frame_ = frame; }
  int32_t GetFrame() const { return frame_; }
  Movie* GetMovie() const { return movie_; }
  int32_t OpenResult() const { return openResult_; }
  const std::string& LoadedName() const { return loadedName_; }

 private:
  Movie* movie_ = nullptr;
  int32_t openResult_ = 0;
  int32_t frame_ = 0;
  std::string loadedName_;
};
