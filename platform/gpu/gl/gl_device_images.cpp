// The OpenGL device's images: uploads, read-backs, copies, render targets and clears.
// Row 0 of every image is its top row; with the upper-left clip origin that is also window
// row 0 of a framebuffer object, so rectangles pass to OpenGL as they are.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/gl/gl_formats.h"
#include "platform/gpu/gl/gl_system.h"

namespace gpu::gl {

namespace {

// Moves pixels between CPU memory, textures and framebuffers, and handles targets and clears.
// ViewOf reduces a surface to an ImageView naming its CPU bytes, its OpenGL image or both, and the
// upload, read-back and copy paths choose by which of these are present. Uploads go through
// UploadRect, which also feeds the repeat digest. Temporary work uses separate read and draw
// framebuffers and spoils cache_.framebuffer, so the next draw binds its own again. Framebuffers
// for drawing are built once per colour and depth pair and kept in framebuffers_.
uint32_t ClientPixelBytes(GLenum client, GLenum type) {
  uint32_t components = 4;
  if (client == GL_RGB || client == GL_BGR) components = 3;
  switch (type) {
    case GL_UNSIGNED_BYTE: return components;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: return 2;
    default: return 4;
  }
}

// Empty and reversed rectangles are refused along with those that stick out. The sign tests come
// first so that the casts to unsigned below cannot turn a negative edge into a large valid-looking
// one.
bool InsideImage(const Rect& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
         uint32_t(r.right) <= width && uint32_t(r.bottom) <= height;
}

}  // namespace

// The view only borrows: its pointers lead into the surface's or texture's own storage and last
// only as long as that does. `out` is written on success alone.
bool GlDevice::ViewOf(SurfaceHandle s, ImageView* out) {
  auto it = surfaces_.find(s.id);
  if (it == surfaces_.end()) return false;
  SurfaceRes& sr = it->second;
  ImageView v;
  v.format = sr.format;
  v.width = sr.width;
  v.height = sr.height;
  switch (sr.kind) {
    case SurfaceKind::kImage: v.cpu = sr.bytes.data(); break;
    case SurfaceKind::kRenderTarget:
    case SurfaceKind::kBackBuffer:
    case SurfaceKind::kDepth:
      v.texture = sr.texture;
      v.renderbuffer = sr.renderbuffer;
      v.samples = sr.samples;
      break;
    case SurfaceKind::kLevel: {
      auto t = textures_.find(sr.owner);
      if (t == textures_.end() || sr.level >= t->second.levels.size()) return false;
      Level& l = t->second.levels[sr.level];
      // A level may have CPU bytes, an OpenGL texture or both. An empty vector gives null, which
      // callers take to mean that the pixels live in OpenGL only.
      v.cpu = l.bytes.empty() ? nullptr : l.bytes.data();
      v.texture = t->second.gl;
      v.level = GLint(sr.level);
      v.texRes = &t->second;
      v.texLevel = sr.level;
      break;
    }
  }
  *out = v;
  return true;
}

// A texture level qualifies only if its texture was made for rendering and has an OpenGL object.
// Plain images and depth surfaces do not.
bool GlDevice::IsColorTarget(const SurfaceRes& s) const {
  if (s.kind == SurfaceKind::kRenderTarget || s.kind == SurfaceKind::kBackBuffer) return true;
  if (s.kind != SurfaceKind::kLevel) return false;
  auto t = textures_.find(s.owner);
  return t != textures_.end() && (t->second.usage & kUsageRenderTarget) && t->second.gl != 0;
}

// The renderbuffer is tried first, then the texture. False means the image has no OpenGL side to
// attach, and the attachment point is left as it was.
bool GlDevice::Attach(GLenum target, GLenum point, const ImageView& v) {
  if (v.renderbuffer) {
    fn.FramebufferRenderbuffer(target, point, GL_RENDERBUFFER, v.renderbuffer);
    return true;
  }
  if (v.texture) {
    fn.FramebufferTexture2D(target, point, GL_TEXTURE_2D, v.texture, v.level);
    return true;
  }
  return false;
}

// `r` picks pixels inside the source image that starts at `rows`, and `at` is where they land in
// the destination. A destination without a texture is passed over.
void GlDevice::UploadRect(const ImageView& dst, const uint8_t* rows, uint32_t pitch, const Rect& r,
                          const Point& at) {
  if (dst.texture == 0) return;
  const FormatInfo& info = LookUp(dst.format);
  const GLsizei w = r.right - r.left, h = r.bottom - r.top;
  fn.ActiveTexture(GL_TEXTURE0);
  fn.BindTexture(GL_TEXTURE_2D, dst.texture);
  // The bind above replaced whatever unit 0 held. A value that is no texture's name makes the next
  // draw bind its own texture again.
  cache_.textures[0] = ~0u;
  if (info.compressed) {
    // Whole 4x4 blocks, gathered into one run of bytes.
    const uint32_t rowBytes = FormatRowBytes(dst.format, uint32_t(w));
    // Heights round up to whole blocks: 6 pixel rows take (6 + 3) / 4 = 2 block rows, because even
    // a partly used block is stored whole.
    const uint32_t blockRows = (uint32_t(h) + 3) / 4;
    const size_t skip = FormatRowBytes(dst.format, uint32_t(r.left));
    std::vector<uint8_t> blocks(size_t(rowBytes) * blockRows);
    for (uint32_t y = 0; y < blockRows; ++y) {
      std::memcpy(blocks.data() + size_t(y) * rowBytes,
                  rows + size_t(uint32_t(r.top) / 4 + y) * pitch + skip, rowBytes);
    }
    fn.CompressedTexSubImage2D(GL_TEXTURE_2D, dst.level, at.x, at.y, w, h, info.internal,
                               GLsizei(blocks.size()), blocks.data());
    DigestUpload(dst, r, at, blocks.data(), rowBytes, rowBytes, blockRows);
    return;
  }
  const uint32_t bpp = FormatBits(dst.format) / 8;
  // The digest takes the address of the first pixel wanted, whereas OpenGL gets the start of the
  // image and finds that pixel through the skip settings below.
  DigestUpload(dst, r, at, rows + size_t(uint32_t(r.top)) * pitch + size_t(uint32_t(r.left)) * bpp, pitch,
               uint32_t(w) * bpp, uint32_t(h));
  // OpenGL counts the row length in pixels, not bytes: a pitch of 2560 at 4 bytes per pixel is
  // 640.
  fn.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / bpp));
  fn.PixelStorei(GL_UNPACK_SKIP_PIXELS, r.left);
  fn.PixelStorei(GL_UNPACK_SKIP_ROWS, r.top);
  fn.TexSubImage2D(GL_TEXTURE_2D, dst.level, at.x, at.y, w, h, info.client, info.type, rows);
  // Pixel-store settings are global to the context, so they go back to 0; otherwise later uploads
  // that expect packed rows would read the wrong bytes.
  fn.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  fn.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  fn.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

void GlDevice::DigestUpload(const ImageView& dst, const Rect& r, const Point& at, const uint8_t* first,
                            uint32_t pitch, uint32_t rowBytes, uint32_t rows) {
  // The target, size and position are mixed in beside the pixels, so equal pixels sent elsewhere
  // give another digest. Rows are taken one by one to leave out the bytes between them, which
  // never reach the image.
  if (!repeat_.Digesting()) return;
  repeat_.Mix(uint64_t(dst.texture) << 32 | uint32_t(dst.level));
  repeat_.Mix(uint64_t(uint32_t(r.right - r.left)) << 32 | uint32_t(r.bottom - r.top));
  repeat_.Mix(uint64_t(uint32_t(at.x)) << 32 | uint32_t(at.y));
  for (uint32_t y = 0; y < rows; ++y) repeat_.Mix(first + size_t(y) * pitch, rowBytes);
}

void GlDevice::UploadLevel(TextureRes* t, uint32_t level) {
  Level& l = t->levels[level];
  // A texture without an OpenGL object, or a level without CPU bytes, has nothing to send.
  if (t->gl == 0 || l.bytes.empty()) return;
  ImageView v;
  v.format = t->format;
  v.width = l.width;
  v.height = l.height;
  v.texture = t->gl;
  v.level = GLint(level);
  UploadRect(v, l.bytes.data(), FormatRowBytes(t->format, l.width),
             Rect{0, 0, int32_t(l.width), int32_t(l.height)}, Point{0, 0});
}

// Writes rectangle `r` of `src` to `out`, whose rows lie `pitch` bytes apart. A `client` of 0 asks
// for the image's own layout. False means the image cannot be read as colour or the framebuffer
// was incomplete.
bool GlDevice::ReadPixels(const ImageView& src, const Rect& r, uint8_t* out, uint32_t pitch,
                          GLenum client, GLenum type) {
  const FormatInfo& info = LookUp(src.format);
  if (info.compressed || info.depth || (!src.texture && !src.renderbuffer)) return false;
  if (client == 0) {
    client = info.client;
    type = info.type;
  }
  // The framebuffer bindings change below. The cache is spoiled before any early return, so no
  // path leaves it claiming a binding that is gone.
  cache_.framebuffer = ~0u;
  GLuint resolved = 0;
  if (src.samples > 0) {
    // A multisampled image is resolved into a plain one of its size first.
    GLuint rb = 0;
    if (Failed(MakeColorStorage(src.format, src.width, src.height, 0, &resolved, &rb))) return false;
    fn.BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src);
    fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    fn.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved, 0);
    // The draw framebuffer is shared with other work, so a depth image left on it is taken off.
    // One of another sample count would make it incomplete.
    fn.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    fn.BlitFramebuffer(0, 0, GLint(src.width), GLint(src.height), 0, 0, GLint(src.width),
                       GLint(src.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The resolved texture is detached here because it is about to be attached for reading, and it
    // is deleted at the end.
    fn.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }
  fn.BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  if (resolved) {
    fn.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved, 0);
  } else {
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src);
  }
  fn.ReadBuffer(GL_COLOR_ATTACHMENT0);
  const bool complete = fn.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // The row length is in pixels of the layout asked for, which may differ from the image's own.
    // A pitch of 1280 with a 2-byte type gives 640.
    fn.PixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / ClientPixelBytes(client, type)));
    fn.ReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, client, type, out);
    fn.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  }
  // Both kinds of attachment are cleared, since `src` may have been either. The shared framebuffer
  // then keeps no reference to an image that may be deleted later.
  fn.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  fn.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  if (resolved) fn.DeleteTextures(1, &resolved);
  return complete;
}

// Fills the whole image with an 0xAARRGGBB colour. The clear is not limited by the viewport, and
// Clear leaves the scissor test off after use, so nothing cuts it down here.
bool GlDevice::ClearImage(const ImageView& v, uint32_t color) {
  cache_.framebuffer = ~0u;
  fn.BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  if (!Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, v)) return false;
  fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  fn.DrawBuffer(GL_COLOR_ATTACHMENT0);
  const bool ok = fn.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    fn.ClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                  float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    fn.Clear(GL_COLOR_BUFFER_BIT);
  }
  fn.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  return ok;
}

// Returns the framebuffer for this pair, built on first use, or 0 if the images are missing or do
// not fit together. A depth id of 0 means no depth. Failures are not stored, so a later call tries
// again.
GLuint GlDevice::FramebufferFor(uint32_t colorId, uint32_t depthId) {
  const auto key = std::make_pair(colorId, depthId);
  auto it = framebuffers_.find(key);
  if (it != framebuffers_.end()) return it->second;
  ImageView color, depth;
  if (!ViewOf(SurfaceHandle{colorId}, &color)) return 0;
  if (depthId && !ViewOf(SurfaceHandle{depthId}, &depth)) return 0;
  GLuint fb = 0;
  fn.GenFramebuffers(1, &fb);
  fn.BindFramebuffer(GL_FRAMEBUFFER, fb);
  cache_.framebuffer = fb;
  bool ok = Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color);
  if (depthId) ok = ok && Attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth);
  fn.DrawBuffer(GL_COLOR_ATTACHMENT0);
  fn.ReadBuffer(GL_COLOR_ATTACHMENT0);
  // Mismatched sizes or sample counts show up here. The half-built object is unbound and deleted,
  // and the cache spoiled, so that nothing goes on using its name.
  if (!ok || fn.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    fn.BindFramebuffer(GL_FRAMEBUFFER, 0);
    fn.DeleteFramebuffers(1, &fb);
    cache_.framebuffer = ~0u;
    return 0;
  }
  framebuffers_[key] = fb;
  return fb;
}

// Has to run when a surface goes away: a kept entry would otherwise lead a later surface with the
// same id to the old images. The surface may be the colour or the depth half of a pair.
void GlDevice::ForgetFramebuffersOf(uint32_t surfaceId) {
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    if (it->first.first == surfaceId || it->first.second == surfaceId) {
      // OpenGL may give a deleted name out again, and a cache still holding it would then skip a
      // bind that is needed.
      if (cache_.framebuffer == it->second) cache_.framebuffer = ~0u;
      fn.DeleteFramebuffers(1, &it->second);
      it = framebuffers_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- copies ----------------------------------------------------------------------------

Result GlDevice::CopyRects(SurfaceHandle source, const Rect* sourceRects, uint32_t count,
                           SurfaceHandle dest, const Point* destPoints) {
  ImageView src, dst;
  if (source == dest || !ViewOf(source, &src) || !ViewOf(dest, &dst) || src.format != dst.format ||
      LookUp(src.format).depth) {
    return kInvalidCall;
  }
  if (!MakeCurrent()) return kInvalidCall;
  const bool blocks = IsBlockCompressed(src.format);
  // Compressed formats are addressed in blocks of 4 pixels. The mask test below relies on this
  // being a power of two: an edge of 6 has a low bit set in 6 & 3 = 2 and is refused.
  const uint32_t unit = blocks ? 4 : 1;
  const Rect whole{0, 0, int32_t(src.width), int32_t(src.height)};
  // Without rectangles `count` is ignored and the whole source is copied once. Without points each
  // rectangle keeps its own position.
  const uint32_t n = sourceRects ? count : 1;
  // Every rectangle is checked before anything is copied.
  for (uint32_t i = 0; i < n; ++i) {
    const Rect r = sourceRects ? sourceRects[i] : whole;
    const Point p = destPoints ? destPoints[i] : Point{r.left, r.top};
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (!InsideImage(r, src.width, src.height) || p.x < 0 || p.y < 0 ||
        p.x + w > int64_t(dst.width) || p.y + h > int64_t(dst.height) ||
        ((r.left | r.top | p.x | p.y) & (unit - 1))) {
      return kInvalidCall;
    }
    // OpenGL cannot read compressed images back, nor draw into multisampled ones by copy.
    if (!src.cpu && blocks) return kInvalidCall;
    if (!dst.cpu && !dst.texture) return kInvalidCall;
  }
  ReadingBackBuffer(source);
  if (repeat_.Digesting()) {
    repeat_.Mix(uint64_t(source.id) << 32 | dest.id);
    if (sourceRects) repeat_.Mix(sourceRects, sizeof(Rect) * n);
    if (destPoints) repeat_.Mix(destPoints, sizeof(Point) * n);
  }
  // The checks and the digest still happen in a dry frame; only the copy into the back buffer is
  // left out. Copies to other surfaces go on, since later frames may read them.
  if (repeat_.Dry() && dest == backBuffer_) return kOk;
  const uint32_t srcPitch = FormatRowBytes(src.format, src.width);
  const uint32_t dstPitch = FormatRowBytes(dst.format, dst.width);
  for (uint32_t i = 0; i < n; ++i) {
    const Rect r = sourceRects ? sourceRects[i] : whole;
    const Point p = destPoints ? destPoints[i] : Point{r.left, r.top};
    const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    const Rect target{p.x, p.y, p.x + int32_t(w), p.y + int32_t(h)};
    if (dst.cpu) {
      const size_t dstX = FormatRowBytes(dst.format, uint32_t(p.x));
      // Rows of a compressed image are rows of blocks, hence the division by `unit`: y = 8 lies in
      // stored row 2 of a compressed image and row 8 of a plain one.
      uint8_t* to = dst.cpu + size_t(uint32_t(p.y) / unit) * dstPitch + dstX;
      if (src.cpu) {
        const uint32_t rowBytes = FormatRowBytes(src.format, w);
        const uint32_t rows = blocks ? (h + 3) / 4 : h;
        const size_t srcX = FormatRowBytes(src.format, uint32_t(r.left));
        for (uint32_t y = 0; y < rows; ++y) {
          std::memcpy(to + size_t(y) * dstPitch,
                      src.cpu + (size_t(uint32_t(r.top) / unit) + y) * srcPitch + srcX, rowBytes);
        }
      } else if (!ReadPixels(src, r, to, dstPitch)) {
        return kInvalidCall;
      }
      // A texture level with CPU bytes has two copies of its pixels. The OpenGL one is brought up
      // to date from the bytes just written, and the dirty mark tells UpdateTexture that this
      // texture has changed.
      if (dst.texRes) {
        if (dst.texRes->gl) UploadRect(dst, dst.cpu, dstPitch, target, Point{p.x, p.y});
        dst.texRes->dirty = true;
      }
    } else if (src.cpu) {
      UploadRect(dst, src.cpu, srcPitch, r, p);
    } else {
      // Image to image inside OpenGL.
      if (dst.samples > 0) return kInvalidCall;
      cache_.framebuffer = ~0u;
      if (src.samples > 0 && (r.left != p.x || r.top != p.y)) {
        // A resolve keeps positions; through the CPU otherwise (rare: screenshots).
        std::vector<uint8_t> rows(size_t(FormatRowBytes(src.format, w)) * h);
        if (!ReadPixels(src, r, rows.data(), FormatRowBytes(src.format, w))) return kInvalidCall;
        UploadRect(dst, rows.data(), FormatRowBytes(src.format, w),
                   Rect{0, 0, int32_t(w), int32_t(h)}, p);
        continue;
      }
      fn.BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
      Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src);
      fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
      Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst);
      // Only colour is copied. A depth image left on the shared draw framebuffer could make it
      // incomplete and the blit fail.
      fn.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
      fn.BlitFramebuffer(r.left, r.top, r.right, r.bottom, target.left, target.top, target.right,
                         target.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // The images are taken off again so that the shared framebuffers hold on to none of them
      // between copies.
      fn.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      fn.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
      fn.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
  }
  return kOk;
}

Result GlDevice::UpdateTexture(TextureHandle source, TextureHandle dest) {
  auto s = textures_.find(source.id);
  auto d = textures_.find(dest.id);
  // The textures must agree in format and top size, and the source needs at least as many levels
  // as the destination. Extra source levels are ignored.
  if (s == textures_.end() || d == textures_.end() || s->second.pool != Pool::kSystemMemory ||
      d->second.pool != Pool::kDefault || d->second.gl == 0 || s->second.format != d->second.format ||
      s->second.levels.size() < d->second.levels.size() ||
      s->second.levels[0].width != d->second.levels[0].width ||
      s->second.levels[0].height != d->second.levels[0].height) {
    return kInvalidCall;
  }
  // Like the device this layer models, only a source changed since its last update is
  // sent (locks for writing and AddDirtyRect mark it).
  if (!s->second.dirty) return kOk;
  if (!MakeCurrent()) return kInvalidCall;
  for (size_t i = 0; i < d->second.levels.size(); ++i) {
    const Level& l = s->second.levels[i];
    ImageView v;
    v.format = d->second.format;
    v.width = l.width;
    v.height = l.height;
    v.texture = d->second.gl;
    v.level = GLint(i);
    UploadRect(v, l.bytes.data(), FormatRowBytes(v.format, l.width),
               Rect{0, 0, int32_t(l.width), int32_t(l.height)}, Point{0, 0});
  }
  // The mark is cleared only after every level was sent. It belongs to the source, so a second
  // destination updated from the same unchanged source receives nothing.
  s->second.dirty = false;
  return kOk;
}

// --- targets and clearing --------------------------------------------------------------

Result GlDevice::SetRenderTarget(SurfaceHandle color, SurfaceHandle depth) {
  // A null colour keeps the current target, while a null depth takes the depth surface away.
  // Nothing is stored until all checks pass, so a failed call leaves the old targets in force.
  SurfaceHandle newColor = color ? color : renderTarget_;
  auto c = surfaces_.find(newColor.id);
  if (c == surfaces_.end() || !IsColorTarget(c->second)) return kInvalidCall;
  if (depth) {
    auto d = surfaces_.find(depth.id);
    if (d == surfaces_.end() || d->second.kind != SurfaceKind::kDepth) return kInvalidCall;
  }
  if (!MakeCurrent()) return kInvalidCall;
  // Colour and depth must make a complete framebuffer (sizes, sample counts).
  if (FramebufferFor(newColor.id, depth.id) == 0) return kInvalidCall;
  if (color) {
    renderTarget_ = color;
    // A new colour target resets the viewport to its full size and the depth range to 0..1. A
    // caller wanting another viewport has to set it after this call.
    viewport_ = Viewport{0, 0, c->second.width, c->second.height, 0.0f, 1.0f};
  }
  depth_ = depth;
  return kOk;
}

Result GlDevice::GetRenderTarget(SurfaceHandle* out) {
  if (!out) return kInvalidCall;
  *out = renderTarget_;
  return kOk;
}

Result GlDevice::GetDepthStencil(SurfaceHandle* out) {
  if (!out) return kInvalidCall;
  *out = depth_;
  // With no depth surface the null handle is still written out, and the result tells the caller
  // that there is none.
  return depth_ ? kOk : kNotAvailable;
}

// Clears touch the viewport only (or the given rectangles inside it), and write depth
// whatever the depth-write state says.
Result GlDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) {
  (void)stencil;  // no depth format here has stencil bits
  if ((flags & kClearDepth) && !depth_) return kInvalidCall;
  DigestDrawState(kDigestClear, flags, rects ? count : 0, uint64_t(color) << 32 | std::bit_cast<uint32_t>(z), 0);
  if (rects && count && repeat_.Digesting()) repeat_.Mix(rects, sizeof(Rect) * count);
  if (DryTarget()) return kOk;
  if (!MakeCurrent()) return kInvalidCall;
  const GLuint fb = FramebufferFor(renderTarget_.id, depth_.id);
  if (fb == 0) return kInvalidCall;
  if (cache_.framebuffer != fb) {
    fn.BindFramebuffer(GL_FRAMEBUFFER, fb);
    cache_.framebuffer = fb;
  }
  const SurfaceRes& target = surfaces_.at(renderTarget_.id);
  GLbitfield bits = 0;
  if (flags & kClearTarget) {
    bits |= GL_COLOR_BUFFER_BIT;
    fn.ClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                  float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
  }
  if (flags & kClearDepth) {
    bits |= GL_DEPTH_BUFFER_BIT;
    fn.ClearDepth(std::clamp(double(z), 0.0, 1.0));
    // OpenGL's depth mask applies to clears too. The cache records the change, so ApplyFixedState
    // puts the engine's setting back at the next draw.
    if (cache_.depthMask != 1) {
      fn.DepthMask(GL_TRUE);
      cache_.depthMask = 1;
    }
  }
  if (bits == 0) return kOk;
  const int64_t vx0 = viewport_.x, vy0 = viewport_.y;
  // The edges are worked out in 64 bits, so a viewport with a very large width does not wrap round
  // before it is cut to the target.
  const int64_t vx1 = std::min<int64_t>(int64_t(viewport_.x) + viewport_.width, target.width);
  const int64_t vy1 = std::min<int64_t>(int64_t(viewport_.y) + viewport_.height, target.height);
  fn.Enable(GL_SCISSOR_TEST);
  // No rectangles, or a count of 0, clears the whole viewport once.
  const uint32_t n = (rects && count) ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    int64_t x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
    if (rects && count) {
      x0 = std::max<int64_t>(x0, rects[i].left);
      y0 = std::max<int64_t>(y0, rects[i].top);
      x1 = std::min<int64_t>(x1, rects[i].right);
      y1 = std::min<int64_t>(y1, rects[i].bottom);
    }
    // Rectangles that miss the viewport are skipped; their negative sizes would make Scissor fail
    // and leave the previous box in use. A viewport from 0 to 100 and a rectangle from 80 to 120
    // leave 80 to 100.
    if (x1 <= x0 || y1 <= y0) continue;
    fn.Scissor(GLint(x0), GLint(y0), GLsizei(x1 - x0), GLsizei(y1 - y0));
    fn.Clear(bits);
  }
  // Draws here do not set the scissor test, so leaving it on would cut them to the last rectangle
  // cleared.
  fn.Disable(GL_SCISSOR_TEST);
  return kOk;
}

}  // namespace gpu::gl
