// Surfaces and frames: a surface is a cached picture held in an engine overlay image of
// power-of-two sides (the picture in its top-left corner, with the share of the image it
// covers as u and v scales); a frame is a textured screen quad that shows a surface at a
// place of the virtual 800 x 600 screen.
#pragma once

#include <cstdint>
#include <string>

class OverlayPoly;
class ScreenManager;
struct OverlayImage;

class Surface {
 public:
  static constexpr int kDefaultFormat = 8;  // 32-bit ARGB
  static constexpr uint32_t kImageLoadFlags = 0x4;  // a system-memory texture

  Surface() = default;
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Stores the name; when the same name with the extension ".DDS" exists in the engine's
  // files, that is the file the surface loads.
  void SetName(const char* name);
  // Reads the picture file into a new image of the next power-of-two size (1 stays 1) named
  // after the surface. The old image goes first; on any failure nothing made is kept.
  bool Load();
  // A blank image for a picture of width x height (format 8), flagged as created blank.
  bool CreateBlank(const char* name, int width, int height);
  // Releases the image when the surface is releasable or when forced.
  void Unload(bool force);
  // The image, loaded first when missing (null when that fails).
  OverlayImage* GetImage();

  const std::string& Name() const { return name_; }
  const std::string& File() const { return file_; }
  OverlayImage* Image() const { return image_; }
  float UScale() const { return uScale_; }
  float VScale() const { return vScale_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsReleasable() const { return releasable_; }
  void SetReleasable(bool releasable) { releasable_ = releasable; }
  int Format() const { return format_; }
  bool IsCreatedBlank() const { return createdBlank_; }
  // A number that changes with every image the surface makes (a new image may be given the
  // address of the one it replaced, so frames compare this too).
  uint32_t ImageSerial() const { return imageSerial_; }

  // The smallest power of two at or above n (1 for n below 2); 0 above the largest image.
  static int ImageSide(int n);
  // The name with its extension (after the last dot of the last component) replaced by
  // ".DDS", or ".DDS" appended when it has none.
  static std::string DdsName(const std::string& name);
  // True when the name is a file of the engine's file system (as written, under a search
  // path or in an open archive).
  static bool InEngineFiles(const std::string& name);

 private:
  // Makes the image of the surface's name for a picture of width x height; false on failure.
  bool MakeImage(int width, int height, int format);
  void ReleaseImage();

  std::string name_;
  std::string file_;  // what Load reads: the name, or its ".DDS" twin
  OverlayImage* image_ = nullptr;
  float uScale_ = 0.0f;
  float vScale_ = 0.0f;
  int width_ = 0;
  int height_ = 0;
  bool releasable_ = true;
  int format_ = kDefaultFormat;
  bool createdBlank_ = false;
  uint32_t imageSerial_ = 0;
};

// A frame: one overlay polygon of four vertices showing a surface, placed in pixels of the
// virtual 800 x 600 screen and converted to the 2D layer's screen size.
class Frame {
 public:
  static constexpr float kVirtualToScreenX = 0.00125f;     // 1 / 800
  static constexpr float kVirtualToScreenY = 0.0016666667f;  // 1 / 600
  static constexpr uint32_t kBlendWide = 48;
  static constexpr uint32_t kBlendNarrow = 16;
  static constexpr uint32_t kBlendSecond = 3136;
  static constexpr uint32_t kWhite = 0xFFFFFFFF;

  Frame() = default;
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // A polygon without image: blend words 48 and 3136, or 16 and 3136 when not wide; four
  // vertices at (0, 0) with uv (0,0), (0,1), (1,1), (1,0). False when it cannot be made.
  bool Create(bool wide);
  // Frees the polygon and clears the surface name.
  void Destroy();
  void DetachImage();

  void SetSurfaceName(const char* name) { surfaceName_ = name != nullptr ? name : ""; }
  const std::string& SurfaceName() const { return surfaceName_; }

  // In virtual pixels; the size is kept by SetPosition and the top-left by SetSize.
  void SetPosition(float x, float y);
  void SetSize(float width, float height);
  // Back in virtual pixels, rounded.
  void GetPosition(int* x, int* y) const;
  void GetSize(int* width, int* height) const;
  // The texture extent (u, v) from the corner (u0, v0).
  void SetUV(float u, float v, float u0 = 0.0f, float v0 = 0.0f);
  void SetColour(uint32_t colour);

  // Shows the surface: its image bound, the quad sized to its picture and showing all of it.
  void Bind(Surface& surface);
  // Binds the cached surface of its name when its image changed (sized to the surface and
  // showing all of it), then draws the quad. Nothing without a surface name or polygon; 0
  // drawn, -1 not.
  int Draw(ScreenManager& manager);

  OverlayPoly* Poly() const { return poly_; }

 private:
  // The quad's screen corners.
  void Place(float left, float top, float right, float bottom);
  static float ScreenScaleX();
  static float ScreenScaleY();

  OverlayPoly* poly_ = nullptr;
  std::string surfaceName_;
  uint32_t boundSerial_ = 0;  // the image serial of the surface last bound
};

// A surface a frame asks for by name, or one generated for a picture of a given size under
// a base name ("<base>_<w>_<h>" with power-of-two sides, as movies draw into).
struct FrameTexture {
  static constexpr size_t kMaxNameLength = 63;

  std::string surfaceName;
  std::string baseName;
  int width = 0;
  int height = 0;
  bool generated = false;

  // The cached surface of the name; a generated one is found, or created blank, under its
  // derived name (which becomes the record's surface name). Null when none can be had.
  class Surface* Acquire(ScreenManager& manager);
};
