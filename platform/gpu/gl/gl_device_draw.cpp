// The OpenGL device's drawing state and draws. States are kept as the engine set them and
// turned into OpenGL state, a generated program and vertex attributes at each draw; what
// OpenGL already holds is not sent again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/gl/gl_formats.h"
#include "platform/gpu/gl/gl_system.h"

namespace gpu::gl {

namespace {

// Maps engine states onto OpenGL and issues draws. The setters check and store values without
// calling OpenGL; PrepareDraw later binds the framebuffer, applies the fixed state, picks a
// program from a ProgramKey, then sets uniforms, textures, samplers and vertex attributes. cache_
// records what OpenGL holds, so code that changes a cached binding elsewhere has to update or
// spoil its entry. The draw calls feed the repeat digest first, and after PrepareDraw they check
// vertex bounds and drop draws that cannot change a pixel. Both of those checks read values that
// PrepareDraw leaves behind.
GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// A value that names no comparison falls to GL_ALWAYS, so an unset or odd state lets everything
// pass. BuildKey treats the alpha function the same way.
GLenum CompareFunc(uint32_t v) {
  switch (v) {
    case kCompareNever: return GL_NEVER;
    case kCompareLess: return GL_LESS;
    case kCompareEqual: return GL_EQUAL;
    case kCompareLessEqual: return GL_LEQUAL;
    case kCompareGreater: return GL_GREATER;
    case kCompareNotEqual: return GL_NOTEQUAL;
    case kCompareGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum AddressMode(uint32_t v) {
  switch (v) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// OpenGL folds the filter within a level and the filter between levels into one enum, so the two
// states are combined here. Filters above kFilterLinear count as linear. With kFilterNone as the
// mip filter only the base level is sampled, whatever other levels the texture has.
GLenum MinFilter(uint32_t min, uint32_t mip) {
  const bool linear = min >= kFilterLinear;
  switch (mip) {
    case kFilterPoint: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case kFilterNone: return linear ? GL_LINEAR : GL_NEAREST;
    default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
}

// `count` is in primitives while OpenGL wants vertices: 4 triangles take 12 vertices as a list but
// 6 as a strip or fan, and 4 lines take 8 as a list but 5 as a strip. False means an unknown type,
// and the outputs are then left unset.
bool PrimitiveMode(Primitive type, uint32_t count, GLenum* mode, uint32_t* vertices) {
  switch (type) {
    case Primitive::kPointList: *mode = GL_POINTS; *vertices = count; return true;
    case Primitive::kLineList: *mode = GL_LINES; *vertices = count * 2; return true;
    case Primitive::kLineStrip: *mode = GL_LINE_STRIP; *vertices = count + 1; return true;
    case Primitive::kTriangleList: *mode = GL_TRIANGLES; *vertices = count * 3; return true;
    case Primitive::kTriangleStrip: *mode = GL_TRIANGLE_STRIP; *vertices = count + 2; return true;
    case Primitive::kTriangleFan: *mode = GL_TRIANGLE_FAN; *vertices = count + 2; return true;
  }
  return false;
}

// Row-vector product: a then b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  }
  return r;
}

// Float-valued states travel in 32-bit state words. The bits are copied as they are, not
// converted: 0x3F800000 gives 1.0.
float FloatBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof(f));
  return f;
}

// The matrix whose upper 3x3 takes normals along with positions moved by `m` (the
// inverse transpose of its 3x3: the cofactors over the determinant). A singular matrix is
// used as it is.
Matrix NormalMatrix(const Matrix& m) {
  auto row = [&m](int i) { return std::array<float, 3>{m.m[i * 4], m.m[i * 4 + 1], m.m[i * 4 + 2]}; };
  auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const auto r0 = row(0), r1 = row(1), r2 = row(2);
  // Each cofactor row is the cross product of the other two rows, taken in cyclic order so that
  // the signs come out right without a separate sign table.
  const std::array<float, 3> c[3] = {cross(r1, r2), cross(r2, r0), cross(r0, r1)};
  // Expanding along the first row reuses the cofactors. For a scale of 2, 1, 1 the determinant is
  // 2 and c[0][0] is 1, so n.m[0] becomes 0.5: normals shrink along the axis where positions grow.
  const float det = r0[0] * c[0][0] + r0[1] * c[0][1] + r0[2] * c[0][2];
  Matrix n;
  // The finite test also catches infinities and NaNs in the input, which would otherwise spread
  // through the division into every normal.
  if (det == 0.0f || !std::isfinite(det)) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) n.m[i * 4 + j] = m.m[i * 4 + j];
    }
    return n;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) n.m[i * 4 + j] = c[i][j] / det;
  }
  return n;
}

// An 0xAARRGGBB word as red, green, blue, alpha in 0..1.
void SetColorUniform(GLint location, uint32_t argb) {
  // The word keeps alpha in its top byte, but the uniform takes it last. 0x80FF0000 becomes (1, 0,
  // 0, 0.502).
  fn.Uniform4f(location, float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
               float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}

// Index i of a list of 16-bit (or, `wide`, 32-bit) indices.
uint32_t IndexAt(const uint8_t* p, bool wide, uint32_t i) {
  // The index is read with memcpy because `p` is a plain byte pointer, and reading it through a
  // wider pointer type would break the aliasing and alignment rules.
  if (wide) {
    uint32_t v;
    std::memcpy(&v, p + size_t(i) * 4, 4);
    return v;
  }
  uint16_t s;
  std::memcpy(&s, p + size_t(i) * 2, 2);
  return s;
}

}  // namespace

// --- states ----------------------------------------------------------------------------

Result GlDevice::SetRenderState(RenderState state, uint32_t value) {
  // The state number indexes the array directly, so it is range-checked first. The value itself is
  // not checked; the translation functions give odd values a fallback at draw time.
  if (uint32_t(state) >= kRenderStateSlots) return kInvalidCall;
  renderStates_[uint32_t(state)] = value;
  return kOk;
}

Result GlDevice::SetStageState(uint32_t stage, StageState state, uint32_t value) {
  if (stage >= kMaxStages || uint32_t(state) >= kStageStateSlots) return kInvalidCall;
  stageStates_[stage][uint32_t(state)] = value;
  return kOk;
}

Result GlDevice::SetTexture(uint32_t stage, TextureHandle t) {
  // A null handle is accepted and empties the stage. BuildKey then finds no texture under it and
  // makes a program that does not sample there.
  if (stage >= kMaxStages || (t && textures_.find(t.id) == textures_.end())) return kInvalidCall;
  stageTextures_[stage] = t;
  return kOk;
}

Result GlDevice::GetTexture(uint32_t stage, TextureHandle* out) {
  if (!out || stage >= kMaxStages) return kInvalidCall;
  *out = stageTextures_[stage];
  return kOk;
}

Result GlDevice::SetTransform(Transform kind, const Matrix& m) {
  if (uint32_t(kind) >= kTransformSlots) return kInvalidCall;
  transforms_[uint32_t(kind)] = m;
  return kOk;
}

Result GlDevice::GetTransform(Transform kind, Matrix* out) {
  if (!out || uint32_t(kind) >= kTransformSlots) return kInvalidCall;
  *out = transforms_[uint32_t(kind)];
  return kOk;
}

Result GlDevice::SetViewport(const Viewport& vp) {
  // The viewport is kept exactly as given, so GetViewport returns the same numbers. Clipping to
  // the target waits for ApplyFixedState, since the target may change before the draw.
  viewport_ = vp;
  return kOk;
}

Result GlDevice::GetViewport(Viewport* out) {
  if (!out) return kInvalidCall;
  *out = viewport_;
  return kOk;
}

Result GlDevice::SetMaterial(const Material& m) {
  material_ = m;
  return kOk;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBufferHandle b, uint32_t stride) {
  // Only stream 0 exists. A null buffer is allowed here and unbinds the stream; PrepareDraw then
  // refuses to draw.
  if (stream != 0 || (b && vertexBuffers_.find(b.id) == vertexBuffers_.end())) return kInvalidCall;
  stream_ = b;
  streamStride_ = stride;
  return kOk;
}

Result GlDevice::SetIndices(IndexBufferHandle b, uint32_t baseVertex) {
  if (b && indexBuffers_.find(b.id) == indexBuffers_.end()) return kInvalidCall;
  indices_ = b;
  // The base vertex is added to each index at the draw, so one index list can serve several runs
  // of vertices in a shared buffer.
  baseVertex_ = baseVertex;
  return kOk;
}

Result GlDevice::SetVertexInput(uint32_t formatOrProgram) {
  // One number carries either a vertex format or a vertex program, told apart by
  // kVertexProgramBit. A program must be registered and a format must have a known size; zero is
  // let through as "nothing set".
  const bool ok = (formatOrProgram & kVertexProgramBit)
                      ? vertexPrograms_.count(formatOrProgram) != 0
                      : (formatOrProgram == 0 || VertexFormatSize(formatOrProgram) != 0);
  if (!ok) return kInvalidCall;
  vertexInput_ = formatOrProgram;
  return kOk;
}

Result GlDevice::SetProgramConstants(uint32_t firstRegister, const float* values,
                                     uint32_t registerCount) {
  // The sum is made in 64 bits so that a huge register count cannot wrap round and pass the test.
  // A register is four floats: register 2 starts at constants_[8].
  if (!values || firstRegister + uint64_t(registerCount) > kProgramConstants) return kInvalidCall;
  std::memcpy(constants_ + firstRegister * 4, values, size_t(registerCount) * 4 * sizeof(float));
  return kOk;
}

// --- applying state --------------------------------------------------------------------

void GlDevice::SetCap(GLenum cap, bool on, int* cached) {
  // `cached` holds 0 or 1 once the state is known. Any other value differs from both, so it forces
  // the call to be sent.
  if (*cached == int(on)) return;
  if (on) {
    fn.Enable(cap);
  } else {
    fn.Disable(cap);
  }
  *cached = int(on);
}

void GlDevice::ApplyFixedState() {
  const SurfaceRes& target = surfaces_.at(renderTarget_.id);
  // The viewport, clipped to the target as the device this layer models requires.
  const uint32_t x = std::min(viewport_.x, target.width);
  const uint32_t y = std::min(viewport_.y, target.height);
  // Width and height are cut after the origin is. On a 640-wide target, x = 600 with width 100
  // gives 40. An x beyond the target is first pulled back to 640, which leaves a width of 0 and
  // keeps the subtraction from going below zero.
  const GLint vp[4] = {GLint(x), GLint(y), GLint(std::min(viewport_.width, target.width - x)),
                       GLint(std::min(viewport_.height, target.height - y))};
  if (std::memcmp(vp, cache_.viewport, sizeof(vp)) != 0) {
    fn.Viewport(vp[0], vp[1], vp[2], vp[3]);
    std::memcpy(cache_.viewport, vp, sizeof(vp));
  }
  if (cache_.depthRange[0] != viewport_.minZ || cache_.depthRange[1] != viewport_.maxZ) {
    fn.DepthRange(viewport_.minZ, viewport_.maxZ);
    cache_.depthRange[0] = viewport_.minZ;
    cache_.depthRange[1] = viewport_.maxZ;
  }

  auto rs = [this](RenderState s) { return renderStates_[uint32_t(s)]; };
  // With no depth surface bound the test is switched off even when the state asks for it.
  // DrawChangesNothing relies on this cached result.
  SetCap(GL_DEPTH_TEST, depth_ && rs(RenderState::kDepthTest) != 0, &cache_.depthTest);
  const GLenum depthFunc = CompareFunc(rs(RenderState::kDepthFunc));
  if (cache_.depthFunc != depthFunc) {
    fn.DepthFunc(depthFunc);
    cache_.depthFunc = depthFunc;
  }
  // The depth mask is kept apart from the depth test because Clear forces it on. The cache entry
  // changed there makes the next draw restore the engine's value.
  const int depthMask = rs(RenderState::kDepthWrite) != 0 ? 1 : 0;
  if (cache_.depthMask != depthMask) {
    fn.DepthMask(depthMask ? GL_TRUE : GL_FALSE);
    cache_.depthMask = depthMask;
  }

  SetCap(GL_BLEND, rs(RenderState::kBlend) != 0, &cache_.blend);
  const GLenum src = BlendFactor(rs(RenderState::kSrcBlend));
  const GLenum dst = BlendFactor(rs(RenderState::kDstBlend));
  if (cache_.blendSrc != src || cache_.blendDst != dst) {
    fn.BlendFunc(src, dst);
    cache_.blendSrc = src;
    cache_.blendDst = dst;
  }

  // Front faces are the ones turning counter-clockwise on the screen: culling clockwise
  // triangles culls the back ones, counter-clockwise the front ones.
  const uint32_t cull = rs(RenderState::kCullMode);
  SetCap(GL_CULL_FACE, cull == kCullClockwise || cull == kCullCounterClockwise, &cache_.cull);
  const GLenum face = cull == kCullClockwise ? GL_BACK : GL_FRONT;
  // The face matters only while culling is on, so a change is held back until then. The cached
  // face stays that of the last call really made.
  if (cache_.cull == 1 && cache_.cullFace != face) {
    fn.CullFace(face);
    cache_.cullFace = face;
  }

  const uint32_t fill = rs(RenderState::kFillMode);
  const GLenum polygon = fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL;
  if (cache_.polygonMode != polygon) {
    fn.PolygonMode(GL_FRONT_AND_BACK, polygon);
    cache_.polygonMode = polygon;
  }

}

// Each stage has its own sampler object, so filtering and addressing belong to the stage and not
// to the texture bound there. Only the first `stages` units are visited; the rest keep their old
// settings until a program uses them.
void GlDevice::ApplySamplers(uint32_t stages) {
  for (uint32_t i = 0; i < stages; ++i) {
    const uint32_t* st = stageStates_[i];
    const uint32_t state[6] = {st[uint32_t(StageState::kMinFilter)], st[uint32_t(StageState::kMagFilter)],
                               st[uint32_t(StageState::kMipFilter)], st[uint32_t(StageState::kAddressU)],
                               st[uint32_t(StageState::kAddressV)], st[uint32_t(StageState::kLodBias)]};
    // The six states are compared as one block. samplerKnown guards the first use, when
    // samplerState does not yet describe what the sampler object holds.
    if (cache_.samplerKnown[i] && std::memcmp(state, cache_.samplerState[i], sizeof(state)) == 0) {
      continue;
    }
    const GLuint s = samplers_[i];
    fn.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(MinFilter(state[0], state[2])));
    fn.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, state[1] >= kFilterLinear ? GL_LINEAR : GL_NEAREST);
    fn.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(AddressMode(state[3])));
    fn.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(AddressMode(state[4])));
    fn.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, FloatBits(state[5]));
    fn.BindSampler(i, s);
    std::memcpy(cache_.samplerState[i], state, sizeof(state));
    cache_.samplerKnown[i] = true;
  }
}

void GlDevice::ApplyVertexInput(const VertexLayout& layout, GLuint buffer, uint32_t stride) {
  // The cached format is vertexInput_ and not the layout, which is enough because the layout is
  // derived from it in PrepareDraw. All three must match: the attribute pointers depend on the
  // buffer, the stride and the format together.
  if (cache_.vertexBuffer == buffer && cache_.vertexStride == stride &&
      cache_.vertexFormat == vertexInput_) {
    return;
  }
  // VertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the time of the
  // call, so the binding has to come first.
  fn.BindBuffer(GL_ARRAY_BUFFER, buffer);
  auto at = [](int offset) { return reinterpret_cast<const void*>(uintptr_t(offset)); };
  fn.EnableVertexAttribArray(kAttribPosition);
  // Transformed vertices carry a fourth position component; others have three, and OpenGL supplies
  // 1 as the fourth.
  fn.VertexAttribPointer(kAttribPosition, layout.transformed ? 4 : 3, GL_FLOAT, GL_FALSE,
                         GLsizei(stride), at(0));
  // A negative offset means the format lacks the element. Its array is then disabled, or it would
  // go on reading with the pointer of an earlier format.
  auto optional = [&](GLuint index, int offset, GLint size, GLenum type, GLboolean normalised) {
    if (offset < 0) {
      fn.DisableVertexAttribArray(index);
      return;
    }
    fn.EnableVertexAttribArray(index);
    fn.VertexAttribPointer(index, size, type, normalised, GLsizei(stride), at(offset));
  };
  optional(kAttribNormal, layout.normal, 3, GL_FLOAT, GL_FALSE);
  // Colours are 0xAARRGGBB words: the bytes B, G, R, A.
  optional(kAttribDiffuse, layout.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
  optional(kAttribSpecular, layout.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    optional(kAttribTexCoord0 + i, layout.texCoord[i], 2, GL_FLOAT, GL_FALSE);
  }
  cache_.vertexBuffer = buffer;
  cache_.vertexStride = stride;
  cache_.vertexFormat = vertexInput_;
}

// The parts of the drawing state that shape the program.
void GlDevice::BuildKey(const VertexLayout& layout, ProgramKey* key) const {
  auto rs = [this](RenderState s) { return renderStates_[uint32_t(s)]; };
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    const uint32_t* st = stageStates_[i];
    // A disabled colour operation ends the cascade; the stages after it are not used.
    if (st[uint32_t(StageState::kColorOp)] == kOpDisable) break;
    // Only stages before the first disabled one are filled in. The others keep the values of the
    // caller's fresh key, so settings left in unused stages make no new programs.
    StageKey& s = key->stages[i];
    s.colorOp = uint8_t(st[uint32_t(StageState::kColorOp)]);
    s.colorArg1 = uint8_t(st[uint32_t(StageState::kColorArg1)]);
    s.colorArg2 = uint8_t(st[uint32_t(StageState::kColorArg2)]);
    s.alphaOp = uint8_t(st[uint32_t(StageState::kAlphaOp)]);
    s.alphaArg1 = uint8_t(st[uint32_t(StageState::kAlphaArg1)]);
    s.alphaArg2 = uint8_t(st[uint32_t(StageState::kAlphaArg2)]);
    auto t = textures_.find(stageTextures_[i].id);
    s.texture = t != textures_.end() && t->second.gl != 0;
    if (s.texture) {
      // Coordinates matter only where a texture is sampled; elsewhere they stay zero so
      // that they make no new program.
      const uint32_t index = st[uint32_t(StageState::kTexCoordIndex)];
      // The low bits choose a coordinate set and the high bits choose how coordinates are
      // generated. The set is clamped before it is narrowed to a byte, so a large number cannot
      // wrap round into a different valid set.
      s.texCoord = uint8_t(std::min<uint32_t>(index & kTexCoordSetMask, kMaxStages));
      switch (index & ~kTexCoordSetMask) {
        case kTexCoordCameraSpaceNormal: s.texGen = TexGen::kCameraNormal; break;
        case kTexCoordCameraSpacePosition: s.texGen = TexGen::kCameraPosition; break;
        case kTexCoordCameraSpaceReflection: s.texGen = TexGen::kCameraReflection; break;
        default: s.texGen = TexGen::kVertexSet; break;
      }
      const uint32_t transform = st[uint32_t(StageState::kTextureTransform)];
      s.transformCount = uint8_t(std::min<uint32_t>(transform & kTransformCountMask, 4));
      // Projection divides by the last transformed coordinate, which needs at least two of them.
      // With a smaller count the flag is ignored.
      s.projected = s.transformCount >= 2 && (transform & kTransformProjected) != 0;
    }
    key->stageCount = uint8_t(i + 1);
  }

  if (rs(RenderState::kAlphaTest) != 0) {
    const uint32_t func = rs(RenderState::kAlphaFunc);
    // Always (or a value that is no function) passes everything: no test at all.
    if (func >= kCompareNever && func < kCompareAlways) key->alphaFunc = uint8_t(func);
  }

  if (rs(RenderState::kFog) != 0) {
    const uint32_t table = rs(RenderState::kFogTableMode);
    const uint32_t vertex = rs(RenderState::kFogVertexMode);
    auto known = [](uint32_t mode) { return mode == kFogExp || mode == kFogExp2 || mode == kFogLinear; };
    // Pixel fog from the table mode wins over vertex fog when both are set. Vertex fog also needs
    // the kTransform path, which is why PrepareDraw sets key->path before it calls BuildKey.
    if (known(table)) {
      key->fog = FogKind::kPixel;
      key->fogMode = uint8_t(table);
    } else if (known(vertex) && key->path == VertexPath::kTransform) {
      key->fog = FogKind::kVertex;
      key->fogMode = uint8_t(vertex);
    } else {
      // Pre-transformed vertices (and vertices without a fog mode) bring their own fog
      // factor in the specular alpha.
      key->fog = FogKind::kSpecularAlpha;
    }
  }
  key->flat = rs(RenderState::kShadeMode) == kShadeFlat;
  // Specular is used only when the format really has that colour. Without the second test the
  // program would read an attribute that ApplyVertexInput has disabled.
  key->specular = rs(RenderState::kSpecular) != 0 && layout.specular >= 0;
}

// The values the program reads that are not part of its key.
void GlDevice::SetUniforms(const Program& program, const ProgramKey& key) {
  auto rs = [this](RenderState s) { return renderStates_[uint32_t(s)]; };
  // The clipped viewport is taken from the cache, so ApplyFixedState has to run first. Sizes of 0
  // are raised to 1 to keep the value usable as a divisor.
  fn.Uniform4f(program.viewport, float(cache_.viewport[0]), float(cache_.viewport[1]),
               float(std::max(cache_.viewport[2], 1)), float(std::max(cache_.viewport[3], 1)));
  // A location of -1 marks a uniform the linked program does not have. The tests that follow skip
  // the work of preparing values nobody reads.
  if (program.depthBias >= 0) {
    const uint32_t bias = std::min(rs(RenderState::kDepthBias), kMaxDepthBias);
    fn.Uniform1f(program.depthBias, float(bias) * kDepthBiasStep);
  }
  const Matrix& world = transforms_[uint32_t(Transform::kWorld)];
  const Matrix& view = transforms_[uint32_t(Transform::kView)];
  if (program.worldViewProj >= 0) {
    // Vectors are rows here, so the product runs from left to right in the order the transforms
    // apply: world, then view, then projection.
    const Matrix wvp = Multiply(Multiply(world, view), transforms_[uint32_t(Transform::kProjection)]);
    // Row-vector matrices go up as they are: GLSL reads their rows as columns, so
    // matrix * vector computes the row vector times the matrix.
    fn.UniformMatrix4fv(program.worldViewProj, 1, GL_FALSE, wvp.m);
  }
  if (program.worldView >= 0 || program.normalMatrix >= 0) {
    const Matrix worldView = Multiply(world, view);
    if (program.worldView >= 0) fn.UniformMatrix4fv(program.worldView, 1, GL_FALSE, worldView.m);
    if (program.normalMatrix >= 0) {
      // Normals are taken into camera space through the world-view matrix. The projection is left
      // out because it does not keep angles.
      const Matrix normal = NormalMatrix(worldView);
      fn.UniformMatrix4fv(program.normalMatrix, 1, GL_FALSE, normal.m);
    }
  }
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (program.texMatrix[i] >= 0) {
      fn.UniformMatrix4fv(program.texMatrix[i], 1, GL_FALSE,
                          transforms_[uint32_t(Transform::kTexture0) + i].m);
    }
  }
  if (program.factor >= 0) SetColorUniform(program.factor, rs(RenderState::kTextureFactor));
  if (program.fogColor >= 0) SetColorUniform(program.fogColor, rs(RenderState::kFogColor));
  if (program.fog >= 0) {
    const float start = FloatBits(rs(RenderState::kFogStart));
    const float end = FloatBits(rs(RenderState::kFogEnd));
    // A zero range makes linear fog a step at `end`.
    const float range = end - start;
    // The reciprocal is worked out once here rather than for each pixel or vertex. With start 100
    // and end 300 the scale is 0.005, so a distance of 200 lies halfway: (300 - 200) * 0.005 =
    // 0.5.
    const float scale = range != 0.0f ? 1.0f / range : 1e30f;
    fn.Uniform4f(program.fog, start, end, FloatBits(rs(RenderState::kFogDensity)), scale);
  }
  // The reference goes up in its 0..255 form, unlike the colours, which are divided by 255. Only
  // the low byte counts.
  if (program.alphaRef >= 0) fn.Uniform1f(program.alphaRef, float(rs(RenderState::kAlphaRef) & 0xFF));
  if (program.constants >= 0) fn.Uniform4fv(program.constants, GLsizei(kProgramConstants), constants_);
}

// Brings OpenGL to the state of the coming draw, or fails before anything is drawn. The order
// matters: the framebuffer and viewport come before the uniforms, and the key is finished before
// the program is looked up. On success cache_.vertexStride and drawVertexBytes_ describe the bound
// vertices for VerticesInside.
Result GlDevice::PrepareDraw() {
  if (!inScene_) return kInvalidCall;
  auto vb = vertexBuffers_.find(stream_.id);
  if (vb == vertexBuffers_.end()) return kInvalidCall;

  ProgramKey key;
  if (vertexInput_ & kVertexProgramBit) {
    // The screen-vertex program reads the 28-byte screen vertices and transforms them by
    // the matrix in constants 0..3.
    key.path = VertexPath::kScreenProgram;
    key.vertexFormat = kVertexTransformed | kVertexDiffuse | (1u << kVertexTexCountShift);
  } else {
    key.vertexFormat = vertexInput_;
    key.path = (vertexInput_ & kVertexTransformed) ? VertexPath::kPretransformed : VertexPath::kTransform;
  }
  const VertexLayout layout = LayoutOf(key.vertexFormat);
  if (!layout.valid) return kInvalidCall;
  // The checks above need no context. Everything after this line calls OpenGL or may do so, and
  // needs this device's context to be current.
  if (!MakeCurrent()) return kInvalidCall;

  const GLuint fb = FramebufferFor(renderTarget_.id, depth_.id);
  if (fb == 0) return kInvalidCall;
  if (cache_.framebuffer != fb) {
    fn.BindFramebuffer(GL_FRAMEBUFFER, fb);
    cache_.framebuffer = fb;
  }
  ApplyFixedState();

  BuildKey(layout, &key);
  // The same key gives a program that suits the same state, so `program` is compared by its OpenGL
  // name below and UseProgram is skipped between draws that share one.
  const Program* program = programs_.Get(key, &programError_);
  if (program == nullptr) return kInvalidCall;
  if (cache_.program != program->id) {
    fn.UseProgram(program->id);
    cache_.program = program->id;
  }
  SetUniforms(*program, key);

  for (uint32_t i = 0; i < key.stageCount; ++i) {
    // A stage without a texture keeps its old binding, since the key already tells the program not
    // to sample it. This test also keeps the `at` below from meeting a null handle.
    if (!key.stages[i].texture) continue;
    const GLuint tex = textures_.at(stageTextures_[i].id).gl;
    if (cache_.textures[i] != tex) {
      fn.ActiveTexture(GL_TEXTURE0 + i);
      fn.BindTexture(GL_TEXTURE_2D, tex);
      cache_.textures[i] = tex;
    }
  }
  ApplySamplers(key.stageCount);

  // Writes still open in a lock reach the draw too.
  UploadBuffer(&vb->second);
  // A stream stride of 0 means tightly packed vertices, so the size of the format stands in for
  // it.
  ApplyVertexInput(layout, vb->second.gl, streamStride_ ? streamStride_ : layout.stride);
  // This is what one vertex really occupies, which can be less than the distance between vertices.
  drawVertexBytes_ = layout.stride;
  return kOk;
}

// Blending that keeps the destination whole (zero times the source plus one times what is
// there) with no depth written: the draw can change no pixel, colour or depth, and is not
// sent. Materials made to be invisible draw this way, and a software rasteriser would still
// shade every pixel they cover.
bool GlDevice::DrawChangesNothing() const {
  auto rs = [this](RenderState s) { return renderStates_[uint32_t(s)]; };
  const bool keepsColour = rs(RenderState::kBlend) != 0 && rs(RenderState::kSrcBlend) == kBlendZero &&
                           rs(RenderState::kDstBlend) == kBlendOne;
  // Without the depth test OpenGL writes no depth either.
  const bool keepsDepth = cache_.depthTest != 1 || cache_.depthMask == 0;
  return keepsColour && keepsDepth;
}

// Does vertex `last` (and every one before it) lie inside the stream's buffer?
bool GlDevice::VerticesInside(uint64_t last) const {
  // Only the last vertex needs testing, as the earlier ones lie below it. It need not be followed
  // by padding: with a stride of 32, a format of 28 bytes and `last` 2, a buffer of 2 * 32 + 28 =
  // 92 bytes is enough.
  auto vb = vertexBuffers_.find(stream_.id);
  const uint64_t stride = cache_.vertexStride;
  return vb != vertexBuffers_.end() && stride != 0 &&
         last * stride + drawVertexBytes_ <= vb->second.bytes.size();
}

Result GlDevice::DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t count) {
  GLenum mode;
  uint32_t vertices;
  if (!PrimitiveMode(type, count, &mode, &vertices)) return kInvalidCall;
  // An empty draw succeeds without looking at the bound state. Leaving here also keeps `vertices -
  // 1` below from wrapping round for lists, where zero primitives mean zero vertices.
  if (count == 0) return kOk;
  // The digest is fed before the dry check, so a draw counts towards the frame's digest even when
  // it is not sent.
  DigestDrawState(kDigestDraw, uint32_t(type), count, startVertex, vertices);
  if (DryTarget()) return kOk;
  const Result r = PrepareDraw();
  // A failed preparation may already have changed some OpenGL state. The cache follows each
  // change, so the next draw starts from a true picture.
  if (Failed(r)) return r;
  // Never let OpenGL read past the end of the buffer.
  if (!VerticesInside(uint64_t(startVertex) + vertices - 1)) return kInvalidCall;
  if (DrawChangesNothing()) return kOk;
  fn.DrawArrays(mode, GLint(startVertex), GLsizei(vertices));
  // Reached only after the draw was sent, so rejected and invisible draws leave no capture.
  if (drawCapture_ != nullptr) CaptureDraw(type, count, startVertex, false);
  return kOk;
}

Result GlDevice::DrawIndexedPrimitive(Primitive type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t count) {
  (void)minIndex;
  (void)vertexCount;  // the indices themselves are checked
  GLenum mode;
  uint32_t n;
  if (!PrimitiveMode(type, count, &mode, &n)) return kInvalidCall;
  auto ib = indexBuffers_.find(indices_.id);
  if (ib == indexBuffers_.end()) return kInvalidCall;
  if (count == 0) return kOk;
  if (repeat_.Digesting()) {
    // The indices, and the vertices they name (from the lowest to the highest named: the
    // caller's vertex range is only a hint).
    const bool wide = ib->second.format == uint32_t(Format::kIndex32);
    const size_t size = wide ? 4 : 2;
    // The start is clamped to the buffer, and `named` below to what is left after it. The range
    // has not been checked yet at this point, so the digest must not read beyond the bytes.
    const size_t begin = std::min(ib->second.bytes.size(), size * startIndex);
    const uint32_t named = uint32_t(std::min<size_t>((ib->second.bytes.size() - begin) / size, n));
    const uint8_t* p = ib->second.bytes.data() + begin;
    // Starting from the largest number lets the first index set `lowest`. With no indices both
    // stay 0 and no vertices are digested. Indices 5, 7, 6 give a lowest of 5 and a count of 7 - 5
    // + 1 = 3.
    uint32_t lowest = named > 0 ? ~0u : 0, highest = 0;
    for (uint32_t i = 0; i < named; ++i) {
      lowest = std::min(lowest, IndexAt(p, wide, i));
      highest = std::max(highest, IndexAt(p, wide, i));
    }
    DigestDrawState(kDigestIndexedDraw, uint32_t(type), count, baseVertex_ + uint64_t(lowest),
                    named > 0 ? highest - lowest + 1 : 0);
    repeat_.Mix(p, size * named);
  }
  if (DryTarget()) return kOk;
  const Result r = PrepareDraw();
  if (Failed(r)) return r;
  BufferRes& indices = ib->second;
  const bool wide = indices.format == uint32_t(Format::kIndex32);
  const uint32_t size = wide ? 4 : 2;
  // The sum is widened to 64 bits before the multiplication, so large start values cannot wrap
  // round. This has to pass before the scan below reads the indices.
  if ((uint64_t(startIndex) + n) * size > indices.bytes.size()) return kInvalidCall;
  // Every vertex the indices name must lie inside the vertex buffer.
  const uint64_t range = uint64_t(startIndex) << 32 | n;
  // Scanning the indices is linear in their number, so the highest one is remembered for each
  // range. A remembered value holds only while the buffer's bytes stay as they were.
  auto known = indices.highest.find(range);
  uint32_t highest = 0;
  if (known != indices.highest.end()) {
    highest = known->second;
  } else {
    const uint8_t* p = indices.bytes.data() + size_t(startIndex) * size;
    for (uint32_t i = 0; i < n; ++i) highest = std::max(highest, IndexAt(p, wide, i));
    // Ranges of a buffer still locked may change before its next draw.
    if (indices.locks == 0) indices.highest[range] = highest;
  }
  if (!VerticesInside(uint64_t(highest) + baseVertex_)) return kInvalidCall;
  if (DrawChangesNothing()) return kOk;
  UploadBuffer(&indices);
  // The upload comes first, so the index buffer bound here already holds the bytes that were just
  // checked.
  if (cache_.indexBuffer != indices.gl) {
    fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.gl);
    cache_.indexBuffer = indices.gl;
  }
  // With an element buffer bound, the pointer argument is a byte offset into it: start 6 with
  // 16-bit indices is offset 12. OpenGL adds the base vertex to each index, matching the sum
  // checked above.
  fn.DrawElementsBaseVertex(mode, GLsizei(n), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(uintptr_t(startIndex) * size),
                            GLint(baseVertex_));
  if (drawCapture_ != nullptr) CaptureDraw(type, count, startIndex, true);
  return kOk;
}

// Everything a draw or clear reads besides the images (whose contents enter the digest as
// they are uploaded): the vertices it reads by their bytes, not by where they lie, so a
// frame that writes the same vertices to another place of a shared buffer still repeats.
void GlDevice::DigestDrawState(uint32_t kind, uint32_t type, uint32_t count, uint64_t firstVertex,
                               uint32_t vertexCount) {
  if (!repeat_.Digesting()) return;
  repeat_.Mix(uint64_t(kind) << 32 | type);
  repeat_.Mix(uint64_t(count) << 32 | renderTarget_.id);
  repeat_.Mix(uint64_t(depth_.id) << 32 | vertexInput_);
  repeat_.Mix(streamStride_);
  if (kind != kDigestClear) {
    auto vb = vertexBuffers_.find(stream_.id);
    if (vb != vertexBuffers_.end()) {
      const std::vector<uint8_t>& bytes = vb->second.bytes;
      // Both ends are clamped to the buffer, so a range that runs over or lies wholly outside
      // digests only the bytes that exist, possibly none. Vertices 10 to 12 at a stride of 32
      // cover bytes 320 to 416.
      const uint64_t begin = std::min<uint64_t>(bytes.size(), firstVertex * streamStride_);
      const uint64_t end = std::min<uint64_t>(bytes.size(), (firstVertex + vertexCount) * streamStride_);
      repeat_.Mix(bytes.data() + begin, size_t(end - begin));
    }
  }
  repeat_.Mix(renderStates_, sizeof renderStates_);
  repeat_.Mix(stageStates_, sizeof stageStates_);
  repeat_.Mix(stageTextures_, sizeof stageTextures_);
  repeat_.Mix(transforms_, sizeof transforms_);
  repeat_.Mix(&viewport_, sizeof viewport_);
  repeat_.Mix(&material_, sizeof material_);
  // The constants affect the picture only through a vertex program. Leaving them out otherwise
  // lets frames match although unused constants differ.
  if (vertexInput_ & kVertexProgramBit) repeat_.Mix(constants_, sizeof constants_);
}

void GlDevice::CaptureDraw(Primitive type, uint32_t count, uint32_t first, bool indexed) {
  // Captured vertices are described by a vertex format, which a program number is not, and points
  // make neither lines nor triangles. Such draws are passed over without a trace.
  if ((vertexInput_ & kVertexProgramBit) != 0 || type == Primitive::kPointList) return;
  auto vb = vertexBuffers_.find(stream_.id);
  if (vb == vertexBuffers_.end() || streamStride_ == 0) return;
  GLenum mode;
  uint32_t n;
  if (!PrimitiveMode(type, count, &mode, &n)) return;
  // The n vertex numbers the draw reads, in order.
  std::vector<uint32_t> order(n);
  if (indexed) {
    auto ib = indexBuffers_.find(indices_.id);
    if (ib == indexBuffers_.end()) return;
    const bool wide = ib->second.format == uint32_t(Format::kIndex32);
    const uint32_t size = wide ? 4 : 2;
    if ((uint64_t(first) + n) * size > ib->second.bytes.size()) return;
    const uint8_t* p = ib->second.bytes.data() + size_t(first) * size;
    // The base vertex is added here, so from now on `order` holds plain vertex numbers and both
    // kinds of draw take the same path.
    for (uint32_t i = 0; i < n; ++i) order[i] = IndexAt(p, wide, i) + baseVertex_;
  } else {
    for (uint32_t i = 0; i < n; ++i) order[i] = first + i;
  }
  // Unrolled into whole lines or triangles.
  std::vector<uint32_t> list;
  switch (type) {
    case Primitive::kLineList:
    case Primitive::kTriangleList: list = order; break;
    case Primitive::kLineStrip:
      for (uint32_t i = 0; i + 1 < n; ++i) list.insert(list.end(), {order[i], order[i + 1]});
      break;
    case Primitive::kTriangleStrip:
      for (uint32_t i = 0; i + 2 < n; ++i) {
        // A strip turns over with every triangle, so the odd ones swap their first two vertices to
        // keep one winding. Vertices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3).
        if (i % 2 == 0)
          list.insert(list.end(), {order[i], order[i + 1], order[i + 2]});
        else
          list.insert(list.end(), {order[i + 1], order[i], order[i + 2]});
      }
      break;
    case Primitive::kTriangleFan:
      // Every triangle shares the first vertex: 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3).
      for (uint32_t i = 1; i + 1 < n; ++i) list.insert(list.end(), {order[0], order[i], order[i + 1]});
      break;
    case Primitive::kPointList: return;
  }
  const std::vector<uint8_t>& bytes = vb->second.bytes;
  GlDrawCapture c;
  c.lines = type == Primitive::kLineList || type == Primitive::kLineStrip;
  c.vertexFormat = vertexInput_;
  c.stride = streamStride_;
  c.texture = stageTextures_[0];
  c.toBackBuffer = renderTarget_.id == backBuffer_.id;
  c.world = transforms_[uint32_t(Transform::kWorld)];
  c.view = transforms_[uint32_t(Transform::kView)];
  c.projection = transforms_[uint32_t(Transform::kProjection)];
  c.viewport = viewport_;
  c.vertices.reserve(list.size() * streamStride_);
  for (uint32_t v : list) {
    // One vertex outside the buffer drops the whole capture, because `c` is handed over only after
    // the loop. A whole stride is required here, since whole strides are copied.
    if ((uint64_t(v) + 1) * streamStride_ > bytes.size()) return;
    c.vertices.insert(c.vertices.end(), bytes.begin() + size_t(v) * streamStride_,
                      bytes.begin() + size_t(v + 1) * streamStride_);
  }
  drawCapture_->push_back(std::move(c));
}

}  // namespace gpu::gl
