// A camera with its viewport: placement, field of view, clip planes, a rectangle of the
// screen or of a render-target texture, background colour and clear mode, and the view,
// projection and frustum data derived from them. Matrices are row-vector transforms
// (docs/math-conventions.md); view space is x right, y up, z forward
// (docs/conventions-3d.md).
//
// The stored position is the eye negated: the view matrix's translation row is the stored
// position rotated, so a world point p lands at (p + stored) x R in view space.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/math_types.h"

namespace gpu {
class Device;
}
class Texture;

namespace view_flags {
inline constexpr uint32_t kFovMode1 = 0x1;
inline constexpr uint32_t kClear = 0x2;  // clear the viewport to the background colour
inline constexpr uint32_t kFovMode4 = 0x4;
inline constexpr uint32_t kActive = 0x8;
inline constexpr uint32_t kMirrored = 0x10;
inline constexpr uint32_t kParticles = 0x20;  // the scene's particle systems draw through it
inline constexpr uint32_t kFovMode64 = 0x40;
inline constexpr uint32_t kFovMode128 = 0x80;
inline constexpr uint32_t kKeepVertical = 0x100;   // the vertical angle leads
inline constexpr uint32_t kKeepHorizontal = 0x200; // with mode 1: vertical from horizontal
inline constexpr uint32_t kProjectionMask = 0x3C5;
inline constexpr uint32_t kDefault = kClear | kParticles;  // 34
}  // namespace view_flags

// Bits of View::Apply.
namespace view_apply {
inline constexpr uint32_t kViewMatrix = 0x2;
inline constexpr uint32_t kProjection = 0x4;
inline constexpr uint32_t kViewport = 0x8;
inline constexpr uint32_t kOrthographic = 0x10;  // with kProjection: an orthographic matrix
}  // namespace view_apply

class View {
 public:
  // Frustum planes, in this order. A plane (a, b, c, d) keeps a point p inside when
  // a px + b py + c pz + d > 0.
  enum Plane { kLeft = 0, kRight, kTop, kBottom, kNear, kFar, kPlaneCount };

  static constexpr float kDefaultNear = 1.0f;
  static constexpr float kDefaultFar = 1000.0f;
  static constexpr float kDefaultFovX = 1.5708897f;
  static constexpr float kDefaultFovY = 1.3090748f;
  static constexpr uint32_t kDefaultColour = 0x484848;  // red, green and blue 72
  static constexpr size_t kNameCapacity = 15;             // characters a name keeps

  View() { Init(""); }
  explicit View(const char* name) { Init(name); }

  // ---------------------------------------------------------------- the screen
  // The size in pixels that screen fractions of viewports refer to; the display-mode code
  // sets it whenever the mode changes (640 x 480 until then).
  static void SetScreenSize(int width, int height);
  static int ScreenWidth();
  static int ScreenHeight();

  // ---------------------------------------------------------------- set-up
  // Every field back to its default; placement zero; the name copied (cut to 15).
  void Init(const char* name);
  const std::string& Name() const { return name_; }

  // Links: a view is either in a scene's list or in a parent's child chain.
  // Takes `child` out of the list whose head is *sceneHead (moving the head when the child
  // was it; sceneHead may be null) and appends it to this view's child chain.
  void LinkChild(View* child, View** sceneHead);
  View* Parent() const { return parent_; }
  View* FirstChild() const { return child_; }
  View* Previous() const { return previous_; }
  View* Next() const { return next_; }
  void SetListLinks(View* previous, View* next) {
    previous_ = previous;
    next_ = next;
  }

  // ---------------------------------------------------------------- flags
  void SetActive(bool on);
  int IsActive() const { return (flags_ & view_flags::kActive) != 0 ? 1 : 0; }
  void SetMirror(bool on);
  bool IsMirrored() const { return (flags_ & view_flags::kMirrored) != 0; }
  // Flag 32: the scene's particle systems are drawn through this view.
  void SetFlag32(bool on);
  void SetClear(bool on);
  uint32_t Flags() const { return flags_; }
  // Replaces / reads the field-of-view mode bits (mask 0x3C5).
  void SetProjectionFlags(uint32_t flags);
  uint32_t GetProjectionFlags() const { return flags_ & view_flags::kProjectionMask; }

  // ---------------------------------------------------------------- placement
  // Orientation first, then position.
  void SetPlacement(float x, float y, float z, float a, float b, float c);
  // Stores the position (the eye negated) and rebuilds the translation row.
  void SetPosition(float x, float y, float z);
  // Stores the angles (each fmod 2 pi) and rebuilds the view matrix.
  void SetOrientation(float a, float b, float c);
  // Turns the view along the line from its stored position to a point given in the same
  // negated convention; a point at the stored position changes nothing. The third column
  // of the resulting view matrix is (point - stored position) / length.
  void AimAt(float x, float y, float z);
  // Each output may be null.
  void GetPlacement(float* x, float* y, float* z, float* a, float* b, float* c) const;
  void GetPosition(float* x, float* y, float* z) const;
  void GetOrientation(float* a, float* b, float* c) const;
  const Vec3f& StoredPosition() const { return position_; }
  // The eye in world coordinates: the stored position negated.
  Vec3f EyePosition() const { return -position_; }

  // ---------------------------------------------------------------- projection
  // Sets both angles by the mode (0: the view's own projection flags); see view.cpp.
  void SetFieldOfView(float horizontal, float vertical, uint32_t mode);
  void GetFieldOfView(float* horizontal, float* vertical) const;
  // Stores both and recomputes the field of view with the current angles and flags.
  void SetClipPlanes(float nearClip, float farClip);
  void GetClipPlanes(float* nearClip, float* farClip) const;
  float NearClip() const { return near_; }
  float FarClip() const { return far_; }
  // Values of at most 1.0 are screen fractions unless `inTexture` (render-target pixels).
  void SetViewport(float left, float top, float width, float height, bool inTexture);
  void GetViewport(int* left, int* top, int* width, int* height) const;
  void GetViewportFractions(float* left, float* top, float* width, float* height) const;
  // A texture to draw into (null keeps the current target); the viewport is set again in
  // the texture's pixels, keeping its fractions of the screen.
  void SetRenderTarget(Texture* texture, int textureWidth, int textureHeight);
  Texture* RenderTarget() const { return renderTarget_; }
  void SetBackgroundTexture(Texture* texture) { background_ = texture; }
  Texture* BackgroundTexture() const { return background_; }

  // ---------------------------------------------------------------- colour and words
  void SetColor(int red, int green, int blue);
  uint32_t Color() const { return colour_; }
  // The caller's two words: a step the scene walk runs before drawing through the view,
  // and the data it gets.
  using PreRenderStep = void (*)(void* data);
  void SetUserWords(PreRenderStep step, void* data) {
    preRender_ = step;
    preRenderData_ = data;
  }
  // Runs the pre-render step when one is set.
  void RunPreRenderStep() const {
    if (preRender_ != nullptr) preRender_(preRenderData_);
  }
  // The visibility groups drawn through this view (-1: all); instances test it with
  // Instance::IsGroupVisible.
  uint32_t GroupWord() const { return static_cast<uint32_t>(word_); }
  void SetGroupWord(uint32_t groups) { word_ = static_cast<int32_t>(groups); }
  // The distance factor of level-of-detail tests; values at or below 0 are ignored.
  void SetScaleFactor(float value);
  float ScaleFactor() const { return scaleFactor_; }

  // ---------------------------------------------------------------- derived data
  void GetViewMatrix(float out[16]) const;
  const Mat4f& ViewMatrix() const { return viewMatrix_; }
  const Mat4f& DeviceMatrix() const { return deviceMatrix_; }
  const Mat4f& ProjectionMatrix() const { return projection_; }
  // Builds the projection matrix for the current angles and clip planes (orthographic
  // with `orthographic`) and returns it; Apply uses the same.
  const Mat4f& BuildProjection(bool orthographic);
  // World-space frustum planes from the view-space ones and the placement.
  void ComputeWorldPlanes();
  const Vec4f* ViewPlanes() const { return viewPlanes_; }
  const Vec4f* WorldPlanes() const { return worldPlanes_; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  float CentreX() const { return centreX_; }
  float CentreY() const { return centreY_; }
  float TanHalfX() const { return tanHalfX_; }
  float TanHalfY() const { return tanHalfY_; }
  float Aspect() const { return aspect_; }
  float BoundingRadius() const { return boundingRadius_; }

  // Refreshes the device-side matrix, then sends what `bits` ask (view_apply) to `device`
  // (null: only the matrices are computed).
  void Apply(uint32_t bits, gpu::Device* device);

  // Screen position of a world point, clamped to the viewport. A point behind the eye or in
  // the eye plane still gets a position on the viewport's edge or centre.
  void ProjectPoint(const Vec3f& world, int* x, int* y) const;
  // The full projection of a world point: its unclamped screen position (pixels of the
  // viewport's target), whether it lies in front of the eye plane, and its distance along
  // the view direction. True when it is in front and not beyond `farLimit`.
  struct Projection {
    float x = 0.0f;
    float y = 0.0f;
    bool inFront = false;
    float distance = 0.0f;
  };
  bool ProjectPoint(const Vec3f& world, float farLimit, Projection* out) const;

 private:
  struct Blank {};
  explicit View(Blank) {}  // member defaults only; Init starts from one of these

  void RebuildRotation();
  void RebuildTranslation();
  void ComputeScales();
  // The view-space planes and bounding radius from the angles and clip planes.
  void ComputeViewPlanes();

  float near_ = kDefaultNear;
  float far_ = kDefaultFar;
  float scaleX_ = 0.0f;
  float scaleY_ = 0.0f;
  float centreX_ = 0.0f;
  float centreY_ = 0.0f;
  float tanHalfX_ = 0.0f;
  float tanHalfY_ = 0.0f;
  Vec3f position_;
  Vec3f angles_;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
  int viewportCentreX_ = 0;
  int viewportCentreY_ = 0;
  int viewportTop_ = 0;
  int viewportLeft_ = 0;
  float fovX_ = kDefaultFovX;
  float fovY_ = kDefaultFovY;
  float aspect_ = 1.0f;
  float boundingRadius_ = 0.0f;
  uint32_t colour_ = kDefaultColour;
  uint32_t flags_ = view_flags::kDefault;
  int32_t word_ = -1;
  float scaleFactor_ = 1.0f;
  std::string name_;
  Vec4f viewPlanes_[kPlaneCount];
  Vec4f worldPlanes_[kPlaneCount];
  Mat4f viewMatrix_;
  Mat4f deviceMatrix_;
  Mat4f projection_ = Mat4f::Zero();
  Texture* renderTarget_ = nullptr;
  Texture* background_ = nullptr;
  PreRenderStep preRender_ = nullptr;
  void* preRenderData_ = nullptr;
  View* parent_ = nullptr;
  View* child_ = nullptr;
  View* previous_ = nullptr;
  View* next_ = nullptr;
};
