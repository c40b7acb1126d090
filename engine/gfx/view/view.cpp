// View placement, field of view, viewport, projection and frustum planes.
#include "engine/gfx/view/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math/transform.h"
#include "platform/gpu/gpu_device.h"

namespace {

int g_screenWidth = 640;
int g_screenHeight = 480;

// Added to the aimed heading so that angle b = 0 looks down +z.
constexpr float kQuarterTurn = 1.5707964f;
// Field-of-view mode 0 without the vertical lead: vertical = horizontal x this (about 4:3
// with the 0.8 tangent ratio of the default angles).
constexpr float kVerticalFromHorizontal = 0.8038585f;
constexpr float kHorizontalFromVertical = 1.244f;

}  // namespace

void View::SetScreenSize(int width, int height) {
  if (width > 0 && height > 0) {
    g_screenWidth = width;
    g_screenHeight = height;
  }
}

int View::ScreenWidth() { return g_screenWidth; }
int View::ScreenHeight() { return g_screenHeight; }

void View::Init(const char* name) {
  View* parent = parent_;
  View* child = child_;
  View* previous = previous_;
  View* next = next_;
  *this = View(Blank{});
  // Init resets the view's own values; its place in a list is the list owner's business.
  parent_ = parent;
  child_ = child;
  previous_ = previous;
  next_ = next;
  name_.assign(name != nullptr ? name : "");
  if (name_.size() > kNameCapacity) name_.resize(kNameCapacity);
  RebuildRotation();
  tanHalfX_ = std::tan(fovX_ * 0.5f);
  tanHalfY_ = std::tan(fovY_ * 0.5f);
  ComputeViewPlanes();
}

void View::LinkChild(View* child, View** sceneHead) {
  if (child == nullptr || child == this) return;
  // Out of the scene's list.
  if (sceneHead != nullptr && *sceneHead == child) *sceneHead = child->next_;
  if (child->previous_ != nullptr) child->previous_->next_ = child->next_;
  if (child->next_ != nullptr) child->next_->previous_ = child->previous_;
  child->previous_ = nullptr;
  child->next_ = nullptr;
  // At the end of this view's child chain.
  if (child_ == nullptr) {
    child_ = child;
  } else {
    View* last = child_;
    while (last->next_ != nullptr) last = last->next_;
    last->next_ = child;
    child->previous_ = last;
  }
  child->parent_ = this;
}

// ------------------------------------------------------------------ flags

void View::SetActive(bool on) {
  if (on)
    flags_ |= view_flags::kActive;
  else
    flags_ &= ~view_flags::kActive;
}

void View::SetMirror(bool on) {
  if (on)
    flags_ |= view_flags::kMirrored;
  else
    flags_ &= ~view_flags::kMirrored;
  ComputeScales();
}

void View::SetFlag32(bool on) {
  if (on)
    flags_ |= view_flags::kParticles;
  else
    flags_ &= ~view_flags::kParticles;
}

void View::SetClear(bool on) {
  if (on)
    flags_ |= view_flags::kClear;
  else
    flags_ &= ~view_flags::kClear;
}

void View::SetProjectionFlags(uint32_t flags) {
  flags_ = (flags_ & ~view_flags::kProjectionMask) | (flags & view_flags::kProjectionMask);
}

// ------------------------------------------------------------------ placement

void View::RebuildRotation() {
  const float sa = std::sin(angles_.x), ca = std::cos(angles_.x);
  const float sb = std::sin(angles_.y), cb = std::cos(angles_.y);
  const float sc = std::sin(angles_.z), cc = std::cos(angles_.z);
  Mat4f& m = viewMatrix_;
  m(0, 0) = cc * cb - sc * sb * sa;
  m(0, 1) = cc * sb * sa + cb * sc;
  m(0, 2) = -sb * ca;
  m(0, 3) = 0.0f;
  m(1, 0) = -sc * ca;
  m(1, 1) = cc * ca;
  m(1, 2) = sa;
  m(1, 3) = 0.0f;
  m(2, 0) = cb * sc * sa + cc * sb;
  m(2, 1) = sc * sb - cc * cb * sa;
  m(2, 2) = cb * ca;
  m(2, 3) = 0.0f;
  RebuildTranslation();
}

void View::RebuildTranslation() {
  const Mat4f& m = viewMatrix_;
  const Vec3f& p = position_;
  viewMatrix_(3, 0) = p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0);
  viewMatrix_(3, 1) = p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1);
  viewMatrix_(3, 2) = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2);
  viewMatrix_(3, 3) = 1.0f;
}

void View::SetPlacement(float x, float y, float z, float a, float b, float c) {
  SetOrientation(a, b, c);
  SetPosition(x, y, z);
}

void View::SetPosition(float x, float y, float z) {
  position_ = {x, y, z};
  RebuildTranslation();
}

void View::SetOrientation(float a, float b, float c) {
  angles_ = {ReduceAngle(a), ReduceAngle(b), ReduceAngle(c)};
  RebuildRotation();
}

void View::AimAt(float x, float y, float z) {
  const Vec3f d = position_ - Vec3f{x, y, z};
  const float length = Length(d);
  if (length == 0.0f) return;
  const float a = -std::asin(std::clamp(d.y / length, -1.0f, 1.0f));
  const float b = std::atan2(d.z / length, d.x / length) + kQuarterTurn;
  SetPlacement(position_.x, position_.y, position_.z, a, b, -angles_.z);
}

void View::GetPlacement(float* x, float* y, float* z, float* a, float* b, float* c) const {
  GetPosition(x, y, z);
  GetOrientation(a, b, c);
}

void View::GetPosition(float* x, float* y, float* z) const {
  if (x != nullptr) *x = position_.x;
  if (y != nullptr) *y = position_.y;
  if (z != nullptr) *z = position_.z;
}

void View::GetOrientation(float* a, float* b, float* c) const {
  if (a != nullptr) *a = angles_.x;
  if (b != nullptr) *b = angles_.y;
  if (c != nullptr) *c = angles_.z;
}

// ------------------------------------------------------------------ projection

void View::ComputeScales() {
  scaleX_ = tanHalfX_ != 0.0f ? static_cast<float>(viewportWidth_) * 0.5f / tanHalfX_ : 0.0f;
  scaleY_ = tanHalfY_ != 0.0f ? static_cast<float>(viewportHeight_) * 0.5f / tanHalfY_ : 0.0f;
  if (IsMirrored()) scaleX_ = -scaleX_;
}

// The mode picks which angle leads and how the other follows from the screen's and the
// viewport's proportions (r = screen height / width, A = viewport width / height):
//   1: as given; with 0x100 the vertical leads (horizontal r v A); with 0x200 the
//      horizontal leads (vertical h / A);
//   4: horizontal leads (vertical r A h); with 0x100 the vertical leads (horizontal v / (r / A));
//   64 or 128: both as given;
//   anything else: horizontal leads (vertical 0.8038585 h); with 0x100 the vertical leads
//      (horizontal 1.244 v / (r / A)).
void View::SetFieldOfView(float horizontal, float vertical, uint32_t mode) {
  using namespace view_flags;
  const uint32_t bits = mode != 0 ? mode : (flags_ & kProjectionMask);
  const uint32_t m = bits & 0xC5;
  const float r = static_cast<float>(g_screenHeight) / static_cast<float>(g_screenWidth);
  const float aspect = aspect_;
  float h = horizontal;
  float v = vertical;
  if (m == kFovMode1) {
    if ((bits & kKeepVertical) != 0)
      h = r * v * aspect;
    else if ((bits & kKeepHorizontal) != 0)
      v = h / aspect;
  } else if (m == kFovMode4) {
    if ((bits & kKeepVertical) == 0)
      v = r * aspect * h;
    else
      h = v / (r / aspect);
  } else if (m == kFovMode64 || m == kFovMode128) {
    // both as given
  } else {
    if ((bits & kKeepVertical) != 0)
      h = kHorizontalFromVertical * v / (r / aspect);
    else
      v = h * kVerticalFromHorizontal;
  }
  fovX_ = h;
  fovY_ = v;
  tanHalfX_ = std::tan(h * 0.5f);
  tanHalfY_ = std::tan(v * 0.5f);
  scaleX_ = tanHalfX_ != 0.0f ? static_cast<float>(viewportWidth_) * 0.5f / tanHalfX_ : 0.0f;
  scaleY_ = tanHalfY_ != 0.0f ? static_cast<float>(viewportHeight_) * 0.5f / tanHalfY_ : 0.0f;

  ComputeViewPlanes();
  if (IsMirrored()) scaleX_ = -scaleX_;
}

void View::ComputeViewPlanes() {
  // Side planes through the eye, normals pointing into the frustum.
  const float h = fovX_, v = fovY_;
  const float sx = std::sin(h * 0.5f), cx = std::cos(h * 0.5f);
  const float sy = std::sin(v * 0.5f), cy = std::cos(v * 0.5f);
  viewPlanes_[kLeft] = {cx, 0.0f, sx, 0.0f};
  viewPlanes_[kRight] = {-cx, 0.0f, sx, 0.0f};
  viewPlanes_[kTop] = {0.0f, -cy, sy, 0.0f};
  viewPlanes_[kBottom] = {0.0f, cy, sy, 0.0f};
  viewPlanes_[kNear] = {0.0f, 0.0f, 1.0f, -near_};
  viewPlanes_[kFar] = {0.0f, 0.0f, -1.0f, far_};

  const float ex = tanHalfX_ * far_, ey = tanHalfY_ * far_;
  boundingRadius_ = std::sqrt(ex * ex + ey * ey);
}

void View::GetFieldOfView(float* horizontal, float* vertical) const {
  if (horizontal != nullptr) *horizontal = fovX_;
  if (vertical != nullptr) *vertical = fovY_;
}

void View::SetClipPlanes(float nearClip, float farClip) {
  near_ = nearClip;
  far_ = farClip;
  SetFieldOfView(fovX_, fovY_, 0);
}

void View::GetClipPlanes(float* nearClip, float* farClip) const {
  if (nearClip != nullptr) *nearClip = near_;
  if (farClip != nullptr) *farClip = far_;
}

void View::SetViewport(float left, float top, float width, float height, bool inTexture) {
  const float sw = static_cast<float>(g_screenWidth);
  const float sh = static_cast<float>(g_screenHeight);
  if (!inTexture) {
    if (left <= 1.0f) left *= sw;
    if (width <= 1.0f) width *= sw;
    if (top <= 1.0f) top *= sh;
    if (height <= 1.0f) height *= sh;
    width = std::clamp(width, 0.0f, sw);
    height = std::clamp(height, 0.0f, sh);
  }
  // A NaN size or position from a caller would make the int conversions undefined.
  auto toInt = [](float f) {
    if (!(f == f)) return 0;
    return static_cast<int>(std::clamp(f, -1.0e9f, 1.0e9f));
  };
  viewportLeft_ = toInt(left);
  viewportTop_ = toInt(top);
  viewportWidth_ = toInt(width);
  viewportHeight_ = toInt(height);
  viewportCentreX_ = viewportWidth_ / 2 + viewportLeft_;
  viewportCentreY_ = viewportHeight_ / 2 + viewportTop_;
  centreX_ = static_cast<float>(viewportCentreX_);
  centreY_ = static_cast<float>(viewportCentreY_);
  // A viewport without height keeps the aspect it had rather than 0 / 0.
  if (viewportHeight_ > 0)
    aspect_ = static_cast<float>(viewportWidth_) / static_cast<float>(viewportHeight_);
  ComputeScales();
}

void View::GetViewport(int* left, int* top, int* width, int* height) const {
  if (left != nullptr) *left = viewportLeft_;
  if (top != nullptr) *top = viewportTop_;
  if (width != nullptr) *width = viewportWidth_;
  if (height != nullptr) *height = viewportHeight_;
}

void View::GetViewportFractions(float* left, float* top, float* width, float* height) const {
  const float sw = static_cast<float>(g_screenWidth);
  const float sh = static_cast<float>(g_screenHeight);
  if (left != nullptr) *left = static_cast<float>(viewportLeft_) / sw;
  if (top != nullptr) *top = static_cast<float>(viewportTop_) / sh;
  if (width != nullptr) *width = static_cast<float>(viewportWidth_) / sw;
  if (height != nullptr) *height = static_cast<float>(viewportHeight_) / sh;
}

void View::SetRenderTarget(Texture* texture, int textureWidth, int textureHeight) {
  if (texture == nullptr) return;
  renderTarget_ = texture;
  float left = 0, top = 0, width = 0, height = 0;
  GetViewportFractions(&left, &top, &width, &height);
  const float tw = static_cast<float>(textureWidth);
  const float th = static_cast<float>(textureHeight);
  SetViewport(left * tw, top * th, width * tw, height * th, true);
}

// ------------------------------------------------------------------ colour and words

void View::SetColor(int red, int green, int blue) {
  colour_ = (static_cast<uint32_t>(red & 0xFF) << 16) + (static_cast<uint32_t>(green & 0xFF) << 8) +
            static_cast<uint32_t>(blue & 0xFF);
}

void View::SetScaleFactor(float value) {
  if (value > 0.0f) scaleFactor_ = value;
}

// ------------------------------------------------------------------ derived data

void View::GetViewMatrix(float out[16]) const { std::memcpy(out, viewMatrix_.m, sizeof viewMatrix_.m); }

const Mat4f& View::BuildProjection(bool orthographic) {
  projection_ = Mat4f::Zero();
  const float depth = far_ - near_;
  if (!orthographic) {
    projection_(0, 0) = tanHalfX_ != 0.0f ? 1.0f / tanHalfX_ : 0.0f;
    if (IsMirrored()) projection_(0, 0) = -projection_(0, 0);
    projection_(1, 1) = tanHalfY_ != 0.0f ? 1.0f / tanHalfY_ : 0.0f;
    projection_(2, 2) = far_ / depth;
    projection_(2, 3) = 1.0f;
    projection_(3, 2) = -near_ * far_ / depth;
  } else {
    projection_(0, 0) = 1.0f;
    // Width over height as a whole number; a viewport taller than wide (quotient 0) or
    // without height is drawn unstretched instead of dividing by zero.
    const int quotient = viewportHeight_ > 0 ? viewportWidth_ / viewportHeight_ : 0;
    projection_(1, 1) = quotient > 0 ? 1.0f / static_cast<float>(quotient) : 1.0f;
    projection_(2, 2) = 1.0f / depth;
    projection_(3, 2) = near_ / (near_ - far_);
    projection_(3, 3) = 1.0f;
  }
  return projection_;
}

void View::ComputeWorldPlanes() {
  const Mat3f r = viewMatrix_.Rotation();
  for (int i = 0; i < kPlaneCount; ++i) {
    const Vec4f& p = viewPlanes_[i];
    // A view-space normal n becomes R n in the world (the view maps (w + stored) R).
    const Vec3f n = r * Vec3f{p.x, p.y, p.z};
    worldPlanes_[i] = {n.x, n.y, n.z, p.w + Dot(n, position_)};
  }
}

void View::Apply(uint32_t bits, gpu::Device* device) {
  Transform transform;
  transform.SetMatrix(viewMatrix_);
  deviceMatrix_ = transform.Matrix();
  if ((bits & view_apply::kViewMatrix) != 0 && device != nullptr) {
    gpu::Matrix m;
    std::memcpy(m.m, viewMatrix_.m, sizeof m.m);
    device->SetTransform(gpu::Transform::kView, m);
  }
  if ((bits & view_apply::kProjection) != 0) {
    BuildProjection((bits & view_apply::kOrthographic) != 0);
    if (device != nullptr) {
      gpu::Matrix m;
      std::memcpy(m.m, projection_.m, sizeof m.m);
      device->SetTransform(gpu::Transform::kProjection, m);
    }
  }
  if ((bits & view_apply::kViewport) != 0 && device != nullptr) {
    gpu::Viewport vp;
    vp.x = static_cast<uint32_t>(std::max(viewportLeft_, 0));
    vp.y = static_cast<uint32_t>(std::max(viewportTop_, 0));
    vp.width = static_cast<uint32_t>(std::max(viewportWidth_, 0));
    vp.height = static_cast<uint32_t>(std::max(viewportHeight_, 0));
    device->SetViewport(vp);
  }
}

void View::ProjectPoint(const Vec3f& world, int* x, int* y) const {
  const Vec3f p = TransformPoint(world, viewMatrix_);
  // In the eye plane the quotient is infinite: the point goes to the edge its side of the
  // axis points to (or stays on the centre line), never through an infinite int.
  auto screen = [&](float along, float scale, float centre, int low, int size) {
    double s;
    const double num = static_cast<double>(along) * scale;
    if (p.z != 0.0f)
      s = num / p.z + centre;
    else
      s = num > 0 ? 1.0e18 : (num < 0 ? -1.0e18 : centre);
    if (!(s == s)) s = centre;
    s = std::clamp(s, static_cast<double>(low), static_cast<double>(low) + size);
    return static_cast<int>(s);
  };
  const int sx = screen(p.x, scaleX_, centreX_, viewportLeft_, viewportWidth_);
  const int sy = screen(p.y, scaleY_, centreY_, viewportTop_, viewportHeight_);
  if (x != nullptr) *x = sx;
  if (y != nullptr) *y = sy;
}

bool View::ProjectPoint(const Vec3f& world, float farLimit, Projection* out) const {
  const Vec3f p = TransformPoint(world, viewMatrix_);
  Projection r;
  r.distance = p.z;
  r.inFront = p.z > 0.0f;
  if (r.inFront) {
    r.x = p.x * scaleX_ / p.z + centreX_;
    r.y = p.y * scaleY_ / p.z + centreY_;
  }
  if (out != nullptr) *out = r;
  return r.inFront && p.z <= farLimit;
}
