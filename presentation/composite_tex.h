// CompositeTex: a texture painted at run time from other pictures. Colour layers, decals
// and stamps are drawn into it as textured quads, words (car numbers, names) are rendered
// with a font into a scratch image and drawn as turned quads. The finished picture is read
// back into a CPU-readable texture with its alpha set, and can be saved as a TGA file.
// CompositeTexRef is the owning holder the paint shop keeps.
//
// Drawing goes through the engine's render textures: the composite image and the word
// image are overlay images made as render textures, and the quad is an overlay polygon
// drawn through a view bound to the composite image's texture.
#pragma once

#include <cstdint>

class OverlayPoly;
class Texture;
struct OverlayImage;

class CompositeTex {
 public:
  static constexpr char kCompositeImageName[] = "CompositeTex";
  static constexpr char kWordImageName[] = "WordTex";
  static constexpr int kFormat = 8;                  // 32-bit ARGB
  static constexpr uint32_t kImageLoadFlags = 0x40008;  // a render texture in device memory
  static constexpr uint32_t kImageFlags = 1;            // kept at full size
  static constexpr uint32_t kQuadFlags = 3136;
  static constexpr float kDegreesToRadians = 0.01745433f;
  static constexpr uint32_t kWordClear = 0x00FFFFFF;  // transparent white
  static constexpr uint32_t kOpaque = 0xFF000000;

  CompositeTex() = default;
  ~CompositeTex();
  CompositeTex(const CompositeTex&) = delete;
  CompositeTex& operator=(const CompositeTex&) = delete;

  // Makes the five parts at the size rounded up to powers of two. False for a side below 1
  // or when any part cannot be made (nothing is then kept).
  bool Create(int width, int height);
  // Releases every part that is held.
  void Release();

  // The whole source picture over the whole composite in `colour` (ARGB modulating it).
  bool DrawImage(Texture* source, uint32_t colour);
  // A quad of the composite: the source (when given) copied into the word texture first,
  // the rectangle in fractions of the composite's size, the word texture's extent (0..1)
  // stretched over it, turned about its first corner by `angle` degrees.
  bool DrawQuad(Texture* source, uint32_t colour, float x, float y, float w, float h, float uExtent, float vExtent,
                float angle);
  // A word drawn with a loaded font into the word texture, then stretched over the
  // rectangle and turned. False without a text, a font name or a loaded font of that name.
  bool DrawWord(const char* text, const char* fontName, uint32_t textColour, float x, float y, float w, float h,
                float angle);
  // Copies the picture into the readable texture. With an alpha source of format 8 at least
  // as large, its alpha is taken; else with `opaque` the picture is made opaque; else the
  // alpha stays as drawn. False when a texture could not be locked.
  bool ReadBack(Texture* alphaSource, bool opaque);
  // ReadBack, then the picture as a 32-bit TGA (top row first). True only when the file was
  // opened, the textures locked and every byte written; a failed save leaves no file.
  bool SaveTga(const char* path, Texture* alphaSource, bool opaque);

  // The readable texture (the finished picture after ReadBack), or null.
  Texture* GetTexture() const { return readable_; }
  bool IsComplete() const;
  int Width() const;
  int Height() const;

  OverlayImage* CompositeImage() const { return composite_; }
  OverlayImage* WordImage() const { return word_; }
  Texture* WordTexture() const { return wordTexture_; }
  OverlayPoly* Quad() const { return quad_; }

 private:
  OverlayImage* composite_ = nullptr;
  Texture* readable_ = nullptr;
  OverlayImage* word_ = nullptr;
  Texture* wordTexture_ = nullptr;
  OverlayPoly* quad_ = nullptr;
};

// Holds one CompositeTex or none; every call is forwarded and fails without one.
class CompositeTexRef {
 public:
  CompositeTexRef() = default;
  ~CompositeTexRef() { Release(); }
  CompositeTexRef(const CompositeTexRef&) = delete;
  CompositeTexRef& operator=(const CompositeTexRef&) = delete;

  // Releases any held composite and makes a new one; on failure none is held.
  bool Create(int width, int height);
  void Release();
  bool DrawImage(Texture* source, uint32_t colour);
  bool DrawWord(const char* text, const char* fontName, uint32_t textColour, float x, float y, float w, float h,
                float angle);
  bool ReadBack(Texture* alphaSource, bool opaque);
  bool SaveTga(const char* path, Texture* alphaSource, bool opaque);
  // The held composite's readable texture, or null.
  Texture* GetTexture() const;
  CompositeTex* Get() const { return held_; }

 private:
  CompositeTex* held_ = nullptr;
};
