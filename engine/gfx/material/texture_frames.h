// Texture frames of material stages: the pictures one stage draws (one per frame of an
// animated stage), held in reference-counted arrays that a material library shares between
// the materials naming the same texture, and the loader that fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Movie;
struct TextureFrame;

// What the texture loader made for one frame: the picture the device draws.
class StageImage {
 public:
  virtual ~StageImage() = default;
  // The picture's device frame, which the device keeps resident (null: none).
  virtual TextureFrame* DeviceFrame() { return nullptr; }
};

// Load flags handed to the texture loader with each frame.
namespace frame_load_flags {
inline constexpr uint32_t kSystemCopy = 0x4;          // an ordinary texture
inline constexpr uint32_t kKeyed = 0x800;
inline constexpr uint32_t kMipFromFile = 0x2000;      // stage mip mode 8
inline constexpr uint32_t kMipGenerated = 0x4000;     // stage mip mode 4
inline constexpr uint32_t kRenderTarget = 0x40008;
inline constexpr uint32_t kAlphaFormat = 0x800000;    // kind bit 0x400000
}  // namespace frame_load_flags

struct StageFrame {
  // The frame's name: its file name, or for a private copy the file name with the
  // material's per-instance tag before the extension.
  std::string name;
  uint32_t flags = 0;  // stage flags 0x1 and 0x8000, passed on
  int32_t mipLevels = 1;
  uint32_t loadFlags = 0;
  uint32_t colour = 0;  // the stage's colour word
  std::unique_ptr<StageImage> image;
};

struct TextureFrameArray {
  // The name the library shares the array under: the stage's texture name with its
  // extension (".BMP" when it gave none); a private copy's name carries the tag.
  std::string key;
  int32_t refCount = 0;
  std::vector<StageFrame> frames;

  int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
};

// Fills texture frames from picture files and movies. While the engine has graphics the
// overlay-image loader serves unless another is set; without graphics there is no loader:
// frames keep their names and no picture, and loads succeed.
class StageTextureLoader {
 public:
  virtual ~StageTextureLoader() = default;
  // Loads the picture file `fileName` (found through the engine's resource lookup) into
  // `frame`, using its load flags, mip levels and colour word. 0, or -1 when it cannot.
  virtual int LoadFrame(const std::string& fileName, StageFrame& frame) = 0;
  // A blank picture of the given size for a movie stage: 0 or -1.
  virtual int CreateBlankFrame(StageFrame& frame, int width, int height) = 0;
  // Opens the movie of a movie stage: 0 with the movie and its size, or -1.
  virtual int OpenMovie(const std::string& name, Movie** movie, int* width, int* height) {
    (void)name;
    (void)movie;
    (void)width;
    (void)height;
    return -1;
  }
  // Frees one of the device's two spare render-target textures (the first that exists)
  // before a stage makes a render target of its own.
  virtual void ReleaseSpareRenderTarget() {}
};

// The loader set (null: the default above).
void SetStageTextureLoader(StageTextureLoader* loader);
StageTextureLoader* GetStageTextureLoader();
