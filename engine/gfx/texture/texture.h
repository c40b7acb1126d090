// Texture: the engine's wrapper of up to four device objects holding one picture (an image
// surface, a render-target surface, a system-memory texture and a device-memory texture),
// with its size, engine pixel format, mip levels, colour key and flags. It reads picture
// files from disk, the search paths or the open MAS archives, builds mip chains from
// "<name>_MIPnn<ext>" files, copies and fills rectangles, reads pixels back, writes
// screenshots and draws lines into itself. The device work goes through TextureDevice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gfx/device/device_objects.h"
#include "platform/gpu/gpu_types.h"

class TextureDevice;

// A line segment handed to Texture::DrawLines: two end points (z not used) and two floats
// the line drawing does not read.
struct LineSegment {
  float x1 = 0, y1 = 0, z1 = 0;
  float x2 = 0, y2 = 0, z2 = 0;
  float spare1 = 0, spare2 = 0;
};

// A rectangle handed to Texture::DrawRects: two corner pixels, both inside the rectangle,
// in any order (a rectangle from (2, 5) to (2, 9) is one pixel wide).
struct TextureRect {
  int x0 = 0, y0 = 0;
  int x1 = 0, y1 = 0;
};

// A texture is also the device's texture frame: its system-memory texture (kind 4) and
// device-memory texture (kind 8) are the frame's, so the device can keep it resident; the
// frame's size, format and levels follow the texture's whenever its objects are made.
class Texture : public TextureFrame {
 public:
  // Kinds of device object (the low four flag bits) and options.
  static constexpr uint32_t kImageSurface = 0x1;
  static constexpr uint32_t kRenderSurface = 0x2;
  static constexpr uint32_t kSystemTexture = 0x4;
  static constexpr uint32_t kVideoTexture = 0x8;
  static constexpr uint32_t kKindMask = 0xF;
  static constexpr uint32_t kDropAlpha = 0x10;       // A8R8G8B8 and A1R5G5B5 made without alpha
  static constexpr uint32_t kFormatFromFlags = 0x8000;  // format 0 means none, not the display's
  static constexpr uint32_t kNotWritten = 0x400;     // contents changed / not yet written
  static constexpr uint32_t kColorKeyed = 0x800;     // keyed on the texture's own colour
  static constexpr uint32_t kGenerateMips = 0x2000;  // lower levels filtered after a copy
  static constexpr uint32_t kMipFiles = 0x4000;      // every level loaded (from "_MIPnn" files)
  static constexpr uint32_t kRenderTexture = 0x40000;
  static constexpr uint32_t kRenderMade = 0x80000;   // set with kNotWritten on a render texture
  static constexpr uint32_t kNoDepth = 0x200000;     // render texture without a depth surface
  static constexpr uint32_t kNoColorKey = 0x800000;  // never keyed (pictures with alpha)
  static constexpr uint32_t kNoFileRead = 0x1000000; // surfaces made, no file read or copy

  // Engine pixel formats.
  static constexpr int kFormat4444 = 3;
  static constexpr int kFormatPalette = 4;
  static constexpr int kFormat1555 = 5;
  static constexpr int kFormat565 = 6;
  static constexpr int kFormatRgb = 7;   // 24-bit colour, held in 32 bits
  static constexpr int kFormatArgb = 8;
  static constexpr int kFormatDxt1 = 9;  // 9 to 13: DXT1 to DXT5
  static constexpr int kFormatDxt5 = 13;
  static constexpr int kFormatUndefined = 255;

  static constexpr size_t kMaxNameLength = 767;

  Texture() = default;
  ~Texture() override;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Bits per pixel of an engine format: 1 for 1 and 9..13, 2, 16 for 3, 5, 6, 8 for 4,
  // 24 for 7, 32 for 8, 0 for any other.
  static int FormatBits(int format);

  // Format 0 without kFormatFromFlags means the engine's current display format ("Undefined
  // video format" and -1 when there is none); other formats are stored with their bit depth
  // (an unknown one as 255). 0 or -1.
  int SetFormat(int format, uint32_t flags);
  // Sets format, size and flags and makes the device objects the flags' kinds ask for
  // (none for kinds 0). 0 or -1.
  int Init(int width, int height, int format, int mipLevels, uint32_t flags);
  // Loads a picture file through a staging copy: at the given size (0: the picture's),
  // format and kinds, colour-keyed as the flags say, with mip levels from "_MIPnn" files
  // under kMipFiles. 0 or -1.
  int Load(const char* name, int width, int height, int format, uint32_t flags);
  // Finds a picture file and decodes it into this texture's kinds. 0 or -1.
  int ReadFile(const char* name);
  // Finds a file and returns its bytes. 0, -1 or -2 (not found).
  int ReadFileToMemory(const char* name, std::vector<uint8_t>* data, size_t* size);
  // Size, bit depth and engine format of a picture file; its bytes go to `data` when given.
  // On failure the texture is freed and -1 returned.
  int GetImageInfo(const char* name, int* width, int* height, int* depth, int* format,
                   std::vector<uint8_t>* data, size_t* size);
  // Releases the device objects and clears flags, size and format (back to 6). 0 or -1.
  int Free();
  // A level of the image surface, render surface or system-memory texture; null when
  // nothing lockable exists. The pitch goes into Pitch().
  uint8_t* Lock(int level, uint32_t flags);
  void Unlock(int level);

  // Copies a rectangle of `source` into this texture, both clipped; the copy's key: -2 forces
  // a device copy, 0xFFFFFFFF none. Clears the source's kNotWritten.
  void CopyRect(int sourceX, int sourceY, Texture* source, int x, int y, int width, int height,
                uint32_t colorKey);
  // As CopyRect with positions and sizes in fractions of each texture's size (truncated),
  // or in pixels when `pixels` is negative.
  void CopyRectRelative(float sourceX, float sourceY, Texture* source, float x, float y,
                        float width, float height, uint32_t colorKey, float pixels);
  // Fills a clipped rectangle with 0x00RRGGBB (0xAARRGGBB for 32-bit formats).
  void FillRect(int x, int y, int width, int height, uint32_t color);
  void FillRectRelative(float x, float y, float width, float height, uint32_t color);
  // Fills `count` rectangles, each as FillRect fills (clipped by ClipRect).
  void DrawRects(const TextureRect* rects, uint32_t color, int count);
  // A negative x or y shortens the width or height and becomes 0; both are cut to the edge.
  void ClipRect(int* x, int* y, int* width, int* height) const;
  // The pixel as a 32-bit X8R8G8B8/A8R8G8B8 value (keyed pixels read 0). 0 or -1.
  int ReadPixel(int x, int y, uint32_t* color);
  void SetColorKey(uint32_t color) { colorKey_ = color; }

  // Writes a rectangle of this texture as "[folder]GRAB_nnn.BMP" (24 bits, bottom-up), the
  // number counting up through the run and past files already there. 0 or -1.
  int SaveScreenshot(int x, int y, int width, int height, const char* folder);
  // Starts the numbering at 0 again, as a new run does.
  static void ResetScreenshotCounter();

  // Draws solid lines (colour 0xAARRGGBB) from segments. A render texture hands them to the
  // device (clipped to the display mode); any other texture of formats 5 to 8 is locked and
  // every segment rasterised, clipped to the texture.
  void DrawLines(const LineSegment* segments, uint32_t color, int count);

  // Fields.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Format() const { return format_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int Depth() const { return depth_; }
  void SetDepth(int bits) { depth_ = bits; }
  int MipLevels() const { return mipLevels_; }
  void SetMipLevels(int levels) { mipLevels_ = levels; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  uint32_t ColorKey() const { return colorKey_; }
  int Pitch() const { return pitch_; }

  // Device objects besides the frame's two textures (set and cleared by TextureDevice).
  gpu::SurfaceHandle imageSurface;
  gpu::SurfaceHandle renderSurface;
  gpu::SurfaceHandle depthSurface;  // a render texture's own depth surface
  std::vector<uint8_t> pixelCopy;   // a CPU copy of the pixels, freed with the texture

 private:
  friend class TextureDevice;
  // Copies size, format and levels into the frame's fields.
  void SyncFrame();

  bool borrowed_ = false;  // the surface belongs to the device (the back buffer)
  uint32_t word0_ = 0;  // cleared on create and free
  uint32_t word1_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 0;
  int depth_ = 0;  // requested depth in bits (render textures: 16 or 32)
  int mipLevels_ = 1;
  int format_ = kFormat565;
  uint32_t colorKey_ = 0;
  uint32_t flags_ = 0;
  int pitch_ = 0;
};

// Segment clipping for the line drawing: the rectangle [minX, maxX] x [minY, maxY] as four
// planes; 2 when part of the segment lies inside (the segment is cut to it), 0 when it lies
// wholly outside one plane.
int ClipSegment(LineSegment* segment, float minX, float minY, float maxX, float maxY);

// Rasterises every segment on a locked texture (formats 5 to 8), clipped to its pixels.
void DrawLineSegments(Texture* texture, const LineSegment* segments, uint32_t color, int count);
