// Movie decoding over libavformat/libavcodec: open by file name or from memory, count the
// frames, decode frame by frame (wrapping at the end), jump to a frame, and copy the current
// frame into a locked buffer in one of the engine's 16- or 32-bit pixel layouts.
// Movie files are outside input, so only the containers, codecs and protocols the game
// uses are enabled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mov {

// Pixel layouts of the copy targets, named by the engine's pixel formats.
enum class PixelLayout {
  kA1R5G5B5,  // 16-bit, alpha in the top bit (set)
  kR5G6B5,    // 16-bit
  kX8R8G8B8,  // 32-bit, the unused byte set to 0xFF
  kA8R8G8B8,  // 32-bit, opaque
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

class Decoder {
 public:
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Null on failure with the reason in *error.
  static std::unique_ptr<Decoder> OpenFile(const std::string& path, std::string* error);
  // The bytes are kept by the decoder for its lifetime.
  static std::unique_ptr<Decoder> OpenMemory(std::vector<uint8_t> bytes, std::string* error);

  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t FrameCount() const { return frameCount_; }
  double FrameRate() const { return frameRate_; }  // frames per second, > 0
  // Index of the frame held for copying (0-based), -1 before the first decode.
  int CurrentFrame() const { return current_; }

  // Decodes the next frame; after the last it starts again at frame 0. False on a decode
  // error (the previous frame stays).
  bool DecodeNext();
  // Decodes exactly frame n: the key frame at or before it, then forward. False when n is
  // outside the movie or decoding fails.
  bool Goto(uint32_t frame);
  // The regions changed by the last decode (the whole frame).
  std::vector<Rect> DirtyRects() const;
  // Copies a rectangle of the current frame into `bits` (the rectangle's top-left pixel),
  // rows `pitch` bytes apart; clipped to the frame and to `maxWidth` x `maxHeight` pixels of
  // the target. False when there is no frame yet.
  bool CopyRect(uint8_t* bits, int pitch, int maxWidth, int maxHeight, const Rect& rect,
                PixelLayout layout) const;

 private:
  struct State;
  explicit Decoder(std::unique_ptr<State> state);
  static std::unique_ptr<Decoder> Open(std::unique_ptr<State> state, std::string* error);
  bool ReadFrame();  // the next frame in stream order into the BGRA copy; false at the end
  bool Rewind();

  std::unique_ptr<State> state_;
  int width_ = 0, height_ = 0;
  uint32_t frameCount_ = 0;
  double frameRate_ = 25.0;
  int current_ = -1;
  std::vector<uint8_t> bgra_;  // the current frame, top row first, 4 bytes a pixel
};

// Writes a short movie (frames of BGRA pixels, top row first) with a lossless open codec
// into a Matroska file, deterministically. Used by the demo generator and the tests.
bool WriteTestMovie(const std::string& path, int width, int height, int fps,
                    const std::vector<std::vector<uint8_t>>& framesBgra, std::string* error);

}  // namespace mov
