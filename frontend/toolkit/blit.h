// Blit: the front end's two off-screen pictures and its textured screen quad. Pictures that
// are not textures of the 3D scene (backdrops, message boxes, picture gizmos) are copied
// into "SBUF" and drawn by the quad; "ABUF" holds a screen-sized picture drawn over the
// whole screen. VidMan makes them when it enters and frees them when it leaves.
//
// Also here: the front end's way to present a frame, the screen size and the device.
#pragma once

#include <cstdint>

class GraphicsDevice;
class MasArchive;
class OverlayPoly;
class Texture;
class View;
struct OverlayImage;
struct TextureRect;

class Blit {
 public:
  static constexpr const char kSourceBufferName[] = "SBUF";
  static constexpr const char kAlphaBufferName[] = "ABUF";
  static constexpr int kSourceBufferSide = 1024;
  static constexpr int kAlphaBufferSide = 512;
  static constexpr int kBufferFormat = 8;  // 32-bit ARGB
  static constexpr uint32_t kSourceBufferFlags = 0x804;
  static constexpr uint32_t kAlphaBufferFlags = 0x4;
  // The quad's vertex format (screen pixels) and the overlay polygon's two creation words:
  // blended by alpha (48), or opaque (16) for the full-screen picture.
  static constexpr int kVertexFormat = 2;
  static constexpr uint32_t kBlendWide = 48;
  static constexpr uint32_t kBlendOpaque = 16;
  static constexpr uint32_t kBlendSecond = 3136;
  static constexpr float kQuadZ = 1.0f;
  static constexpr uint32_t kWhite = 0xFFFFFF;

  // Makes each of the two pictures and the quad that does not exist yet. 0, or -1 when the
  // quad could not be made.
  static int Create();
  // Releases each of the three that exists and clears it.
  static void Destroy();

  // Copies a rectangle of `source` (at most 1024 x 1024, a negative size taken as 0) to the
  // top-left of "SBUF" and draws the quad at (x, y) with the drawn size into `target` (null:
  // the current target), vertex colours from the top-left corner anticlockwise on the
  // screen. Nothing without a source, "SBUF" or the quad.
  static void DrawQuad(Texture* source, int sourceX, int sourceY, int width, int height, View* target, float x,
                       float y, float drawnWidth, float drawnHeight, uint32_t colour1, uint32_t colour2,
                       uint32_t colour3, uint32_t colour4);
  // The quad back on "SBUF" with its blend words; "ABUF" refreshed on the device.
  static void ResetBatch();
  // The quad over the whole screen showing the top-left source width x height of "ABUF";
  // returns "ABUF"'s texture (null when it does not exist).
  static Texture* PrepareFullScreenQuad(int sourceWidth, int sourceHeight);
  static void FillTextureRect(Texture* texture, int x, int y, int width, int height, uint32_t colour);
  // The segment from (x0, y0) to (x1, y1) clipped to the texture, then the rectangle it
  // spans filled. False when nothing of it is left.
  static bool FillRect(int x0, int y0, int x1, int y1, uint32_t colour, Texture* texture);
  // The clipping of FillRect against 0..width - 1 and 0..height - 1: x first, then y; a
  // clipped end slides along the segment. False when both ends lie beyond the same edge, or
  // when a single point is left.
  static bool ClipSegment(int* x0, int* y0, int* x1, int* y1, int width, int height);
  // Without a source: the rectangles filled with the colour; with one: the source's pixels
  // copied over each rectangle of the target.
  static void CopyRect(const TextureRect* rects, int count, uint32_t colour, Texture* target, Texture* source);
  // A texture from a picture file: 0, or -1 with *out null.
  static int CreateTexture(Texture** out, const char* name, int format, uint32_t flags);
  static void DestroyTexture(Texture* texture);
  // Opens a MAS archive: the archive, with *error 0; null when it cannot be opened.
  static MasArchive* OpenArchive(const char* name, int* error);
  static void CloseArchive(MasArchive* archive);
  // One frame showing only the quad: begin, draw, end, VidMan's present.
  static void PresentQuad();

  static OverlayImage* SourceBuffer() { return sourceBuffer_; }
  static OverlayImage* AlphaBuffer() { return alphaBuffer_; }
  static OverlayPoly* Quad() { return quad_; }

 private:
  static OverlayImage* sourceBuffer_;
  static OverlayImage* alphaBuffer_;
  static OverlayPoly* quad_;
};

// The one way the front end presents a frame: begins the device's scene, presents through
// VidMan (screenshots on F12 included) with the flag, paced to the display's refresh
// whatever VSYNC says, ends the scene.
void PresentFrontEndFrame(int flag);
// Before a frame's drawing: the frame may be left undrawn when it repeats the frame shown
// (a page nobody touched this frame); the device tells by comparing the frame's work.
void AllowRepeatedFrontEndFrame();
// The size of the screen the device presents, in pixels.
void GetScreenSize(int* width, int* height);
// The engine's graphics device (the one its textures and polygons draw on).
GraphicsDevice& GetGraphicsDevice();
