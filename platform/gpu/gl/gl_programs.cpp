// GLSL generation for the drawing state, and the program cache.
#include "platform/gpu/gl/gl_programs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace gpu::gl {

// Turns the drawing state in a ProgramKey into a linked OpenGL program and keeps it for later
// draws with an equal key. ProgramCache::Get looks the key up; on a miss VertexShaderSource and
// FragmentShaderSource write the GLSL, BuildProgram compiles and links it, and the uniform
// locations are stored with the program. The two generators read the same key fields because their
// vDiffuse, vSpecular, vFog and vCoord variables have to match at link time. LayoutOf gives the
// vertex offsets and tells the vertex generator which inputs exist. Building and clearing need a
// current GL context.
VertexLayout LayoutOf(uint32_t format) {
  VertexLayout l;
  const uint32_t size = VertexFormatSize(format);
  if (size == 0) return l;
  l.valid = true;
  l.transformed = (format & kVertexTransformed) != 0;
  // Position takes four floats when transformed, three when not, and the tests below run in memory
  // order. An untransformed vertex with normal, diffuse and one texture set has them at 12, 24 and
  // 28, and ends at 36.
  uint32_t offset = l.transformed ? 16 : 12;
  if (format & kVertexNormal) {
    l.normal = int(offset);
    offset += 12;
  }
  if (format & kVertexDiffuse) {
    l.diffuse = int(offset);
    offset += 4;
  }
  if (format & kVertexSpecular) {
    l.specular = int(offset);
    offset += 4;
  }
  l.texSets = (format & kVertexTexCountMask) >> kVertexTexCountShift;
  for (uint32_t i = 0; i < l.texSets; ++i) {
    l.texCoord[i] = int(offset);
    offset += 8;
  }
  l.stride = size;
  return l;
}

size_t ProgramKeyHash::operator()(const ProgramKey& k) const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint32_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(k.vertexFormat);
  // Small fields share a word in lanes of 8 bits: path 1, stageCount 2, alphaFunc 5 and fog 0 give
  // 0x00050201. A value that outgrew its lane would overlap the next and make clashes likelier.
  mix(uint32_t(k.path) | uint32_t(k.stageCount) << 8 | uint32_t(k.alphaFunc) << 16 |
      uint32_t(k.fog) << 24);
  mix(uint32_t(k.fogMode) | uint32_t(k.flat) << 8 | uint32_t(k.specular) << 9);
  // Entries past stageCount stay out of the hash, so keys that differ only there get the same
  // value.
  for (uint32_t i = 0; i < k.stageCount && i < kMaxStages; ++i) {
    const StageKey& s = k.stages[i];
    mix(uint32_t(s.colorOp) | uint32_t(s.colorArg1) << 8 | uint32_t(s.colorArg2) << 16 |
        uint32_t(s.alphaOp) << 24);
    mix(uint32_t(s.alphaArg1) | uint32_t(s.alphaArg2) << 8 | uint32_t(s.texCoord) << 16 |
        uint32_t(s.texture) << 24);
    mix(uint32_t(s.texGen) | uint32_t(s.transformCount) << 8 | uint32_t(s.projected) << 16);
  }
  return size_t(h);
}

// Bit n stands for operation number n, so the numbers must stay below 32. The list goes with the
// cases of Op: an operation added to one belongs in the other. kOpDisable has no case there; Op
// returns empty text for it and the channel passes through unchanged.
uint32_t ImplementedStageOps() {
  uint32_t ops = 0;
  for (uint32_t op : {kOpDisable, kOpSelectArg1, kOpSelectArg2, kOpModulate, kOpModulate2x,
                      kOpModulate4x, kOpAdd, kOpAddSigned, kOpAddSigned2x, kOpSubtract,
                      kOpAddSmooth, kOpBlendDiffuseAlpha, kOpBlendTextureAlpha,
                      kOpBlendFactorAlpha, kOpBlendTextureAlphaPremultiplied,
                      kOpBlendCurrentAlpha, kOpDotProduct3}) {
    ops |= 1u << op;
  }
  return ops;
}

namespace {

void Append(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* s, const char* format, ...) {
  // Text beyond 1023 characters is cut off silently, so long shader text is appended in several
  // calls.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  *s += buffer;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// The GLSL value of a stage argument, for the colour channels (vec3) or alpha (float).
// `prev` holds the result of the stages before; at stage 0 it is the diffuse colour.
std::string Arg(uint8_t arg, bool color) {
  // Only the selector bits choose the source; the modifier bits are applied afterwards. For
  // colour, kArgTexture with both modifiers becomes "(1.0 - texel.aaa)": replication first, then
  // the complement. For alpha the replicate bit changes nothing, as ".a" is read anyway.
  const char* base;
  switch (arg & kArgSelectMask) {
    case kArgDiffuse: base = "vDiffuse"; break;
    case kArgTexture: base = "texel"; break;
    case kArgFactor: base = "uFactor"; break;
    case kArgSpecular: base = "vSpecular"; break;
    case kArgCurrent:
    default: base = "prev"; break;
  }
  std::string v = std::string(base) + (!color ? ".a" : (arg & kArgAlphaReplicate) ? ".aaa" : ".rgb");
  if (arg & kArgComplement) v = "(1.0 - " + v + ")";
  return v;
}

// One stage operation on two arguments of the given GLSL type; the result is clamped to
// 0..1 wherever the operation can leave that range. Empty for an operation the generator
// does not know (the channel keeps its previous value).
std::string Op(uint8_t op, const std::string& a1, const std::string& a2, const char* type) {
  const char* x = a1.c_str();
  const char* y = a2.c_str();
  // GLSL's mix gives its second operand at weight 1, hence the swapped order: alpha 1 yields the
  // first argument, alpha 0 the second.
  auto blend = [&](const char* alpha) { return Printf("mix(%s, %s, %s)", y, x, alpha); };
  switch (op) {
    case kOpSelectArg1: return a1;
    case kOpSelectArg2: return a2;
    case kOpModulate: return Printf("(%s * %s)", x, y);
    case kOpModulate2x: return Printf("clamp(%s * %s * 2.0, 0.0, 1.0)", x, y);
    case kOpModulate4x: return Printf("clamp(%s * %s * 4.0, 0.0, 1.0)", x, y);
    case kOpAdd: return Printf("clamp(%s + %s, 0.0, 1.0)", x, y);
    case kOpAddSigned: return Printf("clamp(%s + %s - 0.5, 0.0, 1.0)", x, y);
    case kOpAddSigned2x: return Printf("clamp((%s + %s - 0.5) * 2.0, 0.0, 1.0)", x, y);
    case kOpSubtract: return Printf("clamp(%s - %s, 0.0, 1.0)", x, y);
    // The sum less the product: 0.5 and 0.5 give 0.5 + 0.5 * 0.5 = 0.75.
    case kOpAddSmooth: return Printf("clamp(%s + %s * (1.0 - %s), 0.0, 1.0)", x, y, x);
    case kOpBlendDiffuseAlpha: return blend("vDiffuse.a");
    case kOpBlendTextureAlpha: return blend("texel.a");
    case kOpBlendFactorAlpha: return blend("uFactor.a");
    case kOpBlendCurrentAlpha: return blend("prev.a");
    case kOpBlendTextureAlphaPremultiplied:
      return Printf("clamp(%s + %s * (1.0 - texel.a), 0.0, 1.0)", x, y);
    case kOpDotProduct3:
      // Arguments are moved from 0..1 to -0.5..0.5, and the factor 4 restores the scale: (0.5,
      // 0.5, 1.0) with itself gives 4 * 0.25 = 1. The type wraps the scalar so that it can be
      // assigned to either channel group.
      return Printf("%s(clamp(4.0 * dot(%s - 0.5, %s - 0.5), 0.0, 1.0))", type, x, y);
    default: return "";
  }
}

// Tells whether main must declare `eye`. The answer is generous: camera normals, and fog on paths
// that take depth from w, get the variable without reading it. A false answer where the text names
// `eye` would fail to compile.
bool NeedsEye(const ProgramKey& key) {
  if (key.fog == FogKind::kPixel || key.fog == FogKind::kVertex) return true;
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].texture && key.stages[i].texGen != TexGen::kVertexSet) return true;
  }
  return false;
}

// Looks at the key alone. Whether the vertex format really has a normal is checked in
// VertexShaderSource, which substitutes a zero vector when it has none.
bool NeedsNormal(const ProgramKey& key) {
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& s = key.stages[i];
    if (s.texture && (s.texGen == TexGen::kCameraNormal || s.texGen == TexGen::kCameraReflection)) {
      return true;
    }
  }
  return false;
}

// The fog factor (1 = no fog) of an eye depth `d` for a fog mode, from uFog (start, end,
// density, 1 / (end - start)).
void AppendFogFunction(std::string* s, uint8_t mode) {
  *s += "float FogFactor(float d) {\n";
  switch (mode) {
    // With start 10 and end 50, uFog.w is 0.025, so depth 20 gives (50 - 20) * 0.025 = 0.75.
    // Depths before the start clamp to 1, those past the end to 0.
    case kFogLinear: *s += "  return clamp((uFog.y - d) * uFog.w, 0.0, 1.0);\n"; break;
    case kFogExp: *s += "  return clamp(exp(-d * uFog.z), 0.0, 1.0);\n"; break;
    case kFogExp2: *s += "  float x = d * uFog.z;\n  return clamp(exp(-x * x), 0.0, 1.0);\n"; break;
    default: *s += "  return 1.0;\n"; break;
  }
  *s += "}\n";
}

const char* CompareOp(uint8_t func) {
  switch (func) {
    case kCompareLess: return "<";
    case kCompareEqual: return "==";
    case kCompareLessEqual: return "<=";
    case kCompareGreater: return ">";
    case kCompareNotEqual: return "!=";
    case kCompareGreaterEqual: return ">=";
    // Both get no operator; FragmentShaderSource handles never by itself, and always needs no
    // test.
    default: return nullptr;  // never, always
  }
}

}  // namespace

std::string VertexShaderSource(const ProgramKey& key) {
  const VertexLayout layout = LayoutOf(key.vertexFormat);
  const bool eye = NeedsEye(key);
  // True only when a normal is both wanted and present; it governs the input, the matrix uniform
  // and the choice of `n` below.
  const bool normal = NeedsNormal(key) && layout.normal >= 0;
  const char* shading = key.flat ? "flat " : "";
  std::string s = "#version 330 core\n";
  s += "in vec4 aPosition;\n";
  if (normal) s += "in vec3 aNormal;\n";
  if (layout.diffuse >= 0) s += "in vec4 aDiffuse;\n";
  if (layout.specular >= 0) s += "in vec4 aSpecular;\n";
  for (uint32_t i = 0; i < layout.texSets; ++i) Append(&s, "in vec2 aTex%u;\n", i);
  s += "uniform vec4 uViewport;\nuniform float uDepthBias;\n";
  // Uniforms are declared only on the path that reads them. Elsewhere their location comes back as
  // -1, which OpenGL ignores when a value is set.
  if (key.path == VertexPath::kTransform) {
    s += "uniform mat4 uWorldViewProj;\n";
    if (eye) s += "uniform mat4 uWorldView;\n";
    if (normal) s += "uniform mat4 uNormalMatrix;\n";
  }
  if (key.path == VertexPath::kScreenProgram) Append(&s, "uniform vec4 uC[%u];\n", kProgramConstants);
  if (key.fog == FogKind::kVertex) {
    s += "uniform vec4 uFog;\n";
    AppendFogFunction(&s, key.fogMode);
  }
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].texture && key.stages[i].transformCount) Append(&s, "uniform mat4 uTexMatrix%u;\n", i);
  }
  // The flat qualifier must be the same here and in the fragment shader, so both take it from
  // key.flat.
  Append(&s, "%sout vec4 vDiffuse;\n%sout vec4 vSpecular;\n", shading, shading);
  if (key.fog != FogKind::kNone) s += "out float vFog;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].texture) Append(&s, "out vec4 vCoord%u;\n", i);
  }
  s += "void main() {\n";
  std::string eyeDepth;  // the expression that gives eye depth for fog
  switch (key.path) {
    case VertexPath::kPretransformed:
      // Screen pixels (row 0 at the top) with rhw; see kPixelStep for the step.
      s += "  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n";
      // Pixels become normalized device coordinates. Leaving the step aside, in a viewport at 0
      // and 640 wide x = 320 gives 0, and y = 0 gives 1, as rows run downwards.
      Append(&s,
             "  vec2 ndc = vec2((aPosition.x + %.9g - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
             "                  1.0 - (aPosition.y + %.9g - uViewport.y) * 2.0 / uViewport.w);\n",
             double(kPixelStep), double(kPixelStep));
      // Multiplying by w cancels the later division by w, so the position stays put while the
      // varyings are interpolated with perspective.
      s += "  gl_Position = vec4(ndc * w, (aPosition.z - uDepthBias) * w, w);\n";
      // Camera space is unknown for screen positions: they stand in for it.
      if (eye) s += "  vec4 eye = vec4(aPosition.xyz, 1.0);\n";
      // The reciprocal of rhw serves as the depth for fog.
      eyeDepth = "w";
      break;
    // Both paths end in `clip` and share the final position. There a step of s pixels is 2 * s /
    // width of device space, multiplied by clip.w to survive the division; y has the opposite sign
    // because pixel rows run down. The bias is scaled by clip.w for the same reason.
    case VertexPath::kTransform:
    case VertexPath::kScreenProgram:
      if (key.path == VertexPath::kTransform) {
        s += "  vec4 clip = uWorldViewProj * vec4(aPosition.xyz, 1.0);\n";
        if (eye) s += "  vec4 eye = uWorldView * vec4(aPosition.xyz, 1.0);\n";
        eyeDepth = "eye.z";
      } else {
        // The first four constants act as the rows of a matrix, one dot product for each clip
        // component.
        s += "  vec4 clip = vec4(dot(aPosition, uC[0]), dot(aPosition, uC[1]),\n"
             "                   dot(aPosition, uC[2]), dot(aPosition, uC[3]));\n";
        if (eye) s += "  vec4 eye = vec4(aPosition.xyz, 1.0);\n";
        // A perspective projection puts the eye depth in w, and this path has no world-view matrix
        // to take it from.
        eyeDepth = "clip.w";
      }
      // The same step for clip coordinates, and the depth bias in window depth.
      Append(&s,
             "  gl_Position = vec4(clip.xy + vec2(%.9g / uViewport.z, -%.9g / uViewport.w) * clip.w,\n"
             "                     clip.z - uDepthBias * clip.w, clip.w);\n",
             double(2.0f * kPixelStep), double(2.0f * kPixelStep));
      break;
  }
  // Without a diffuse colour the vertex is opaque white, which leaves modulated textures
  // unchanged.
  s += layout.diffuse >= 0 ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
  // The zero default includes alpha: with FogKind::kSpecularAlpha, a format lacking specular gets
  // factor 0, which is full fog.
  s += layout.specular >= 0 ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0);\n";
  switch (key.fog) {
    case FogKind::kNone: break;
    // Per-pixel fog passes the depth on and the fragment shader computes the factor; per-vertex
    // fog computes it here and interpolates the result.
    case FogKind::kPixel: Append(&s, "  vFog = %s;\n", eyeDepth.c_str()); break;
    case FogKind::kVertex: Append(&s, "  vFog = FogFactor(%s);\n", eyeDepth.c_str()); break;
    case FogKind::kSpecularAlpha: s += "  vFog = vSpecular.a;\n"; break;
  }
  // Declared whenever generated coordinates name `n`, even if the format has no normal, since the
  // text would not compile otherwise.
  if (NeedsNormal(key)) {
    if (!normal) {
      s += "  vec3 n = vec3(0.0);\n";
    } else if (key.path == VertexPath::kTransform) {
      s += "  vec3 n = mat3(uNormalMatrix) * aNormal;\n";
    } else {
      s += "  vec3 n = aNormal;\n";
    }
  }
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (!st.texture) continue;
    // The coordinates as four components: a pair is (u, v, 1, 0) and a generated vector
    // (x, y, z, 1), so the matrix's third row moves a pair and its fourth a vector.
    std::string c;
    switch (st.texGen) {
      case TexGen::kVertexSet:
        // A set the vertex does not have reads as coordinate (0, 0) rather than naming an
        // undeclared input.
        c = st.texCoord < layout.texSets ? Printf("vec4(aTex%u, 1.0, 0.0)", unsigned(st.texCoord))
                                         : "vec4(0.0, 0.0, 1.0, 0.0)";
        break;
      case TexGen::kCameraNormal: c = "vec4(n, 1.0)"; break;
      case TexGen::kCameraPosition: c = "vec4(eye.xyz, 1.0)"; break;
      case TexGen::kCameraReflection:
        // The eye's direction to the vertex, mirrored about the normal.
        c = "vec4(reflect(normalize(eye.xyz), n), 1.0)";
        break;
    }
    // Must use the same condition as the uTexMatrix declarations above; a count of 0 passes the
    // coordinates through.
    if (st.transformCount) c = Printf("(uTexMatrix%u * %s)", i, c.c_str());
    Append(&s, "  vCoord%u = %s;\n", i, c.c_str());
    // A single coordinate leaves the second at 0.
    if (st.transformCount == 1) Append(&s, "  vCoord%u.y = 0.0;\n", i);
  }
  s += "}\n";
  return s;
}

std::string FragmentShaderSource(const ProgramKey& key) {
  const char* shading = key.flat ? "flat " : "";
  std::string s = "#version 330 core\n";
  Append(&s, "%sin vec4 vDiffuse;\n%sin vec4 vSpecular;\n", shading, shading);
  // uFog is added only for per-pixel fog, since the other kinds arrive as a finished factor in
  // vFog.
  if (key.fog != FogKind::kNone) s += "in float vFog;\nuniform vec4 uFogColor;\n";
  if (key.fog == FogKind::kPixel) {
    s += "uniform vec4 uFog;\n";
    AppendFogFunction(&s, key.fogMode);
  }
  s += "uniform vec4 uFactor;\n";
  const char* compare = CompareOp(key.alphaFunc);
  if (compare) s += "uniform float uAlphaRef;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].texture) Append(&s, "in vec4 vCoord%u;\nuniform sampler2D uSampler%u;\n", i, i);
  }
  s += "out vec4 fragColor;\n";
  s += "void main() {\n  vec4 current = vDiffuse;\n  vec4 prev;\n  vec4 texel;\n";
  for (uint32_t i = 0; i < key.stageCount && i < kMaxStages; ++i) {
    const StageKey& st = key.stages[i];
    // Both channels read `prev`, so the stage's inputs stay fixed while `current` is being
    // written.
    Append(&s, "  // stage %u\n  prev = current;\n", i);
    if (st.texture) {
      std::string uv = Printf("vCoord%u.xy", i);
      // With fewer than two coordinates kept there is no separate one to divide by.
      if (st.projected && st.transformCount >= 2) {
        // Projective coordinates: divided per pixel by the last coordinate kept.
        static const char kLast[] = "xyzw";
        // The count picks the divisor: 3 takes index 2, "z", and anything above 4 is held to "w".
        uv = Printf("(vCoord%u.xy / vCoord%u.%c)", i, i, kLast[std::min<int>(st.transformCount, 4) - 1]);
      }
      Append(&s, "  texel = texture(uSampler%u, %s);\n", i, uv.c_str());
    } else {
      // A stage without a texture reads its texture argument as opaque white.
      s += "  texel = vec4(1.0);\n";
    }
    const std::string c = Op(st.colorOp, Arg(st.colorArg1, true), Arg(st.colorArg2, true), "vec3");
    if (st.colorOp == kOpDotProduct3) {
      // The dot product goes to every channel, alpha included.
      Append(&s, "  current = vec4(%s.r);\n", c.c_str());
      // The stage's own alpha operation is skipped, as alpha is already written.
      continue;
    }
    if (!c.empty()) Append(&s, "  current.rgb = %s;\n", c.c_str());
    const std::string a = Op(st.alphaOp, Arg(st.alphaArg1, false), Arg(st.alphaArg2, false), "float");
    if (!a.empty()) Append(&s, "  current.a = %s;\n", a.c_str());
  }
  // Specular, then fog, then the alpha test; blending follows in OpenGL.
  if (key.specular) s += "  current.rgb = min(current.rgb + vSpecular.rgb, vec3(1.0));\n";
  // Factor 1 keeps the colour and 0 gives the fog colour; alpha is left alone, so the alpha test
  // and blending see the stages' value.
  switch (key.fog) {
    case FogKind::kNone: break;
    case FogKind::kPixel:
      s += "  current.rgb = mix(uFogColor.rgb, current.rgb, FogFactor(vFog));\n";
      break;
    case FogKind::kVertex:
    case FogKind::kSpecularAlpha:
      s += "  current.rgb = mix(uFogColor.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
      break;
  }
  // Alpha is otherwise rounded to a whole number before comparing: 0.5 becomes floor(128.0) = 128,
  // which passes a greater-or-equal test against 128.
  if (key.alphaFunc == kCompareNever) {
    s += "  discard;\n";
  } else if (compare) {
    // In 8-bit units, as the alpha reference is given.
    Append(&s, "  if (!(floor(current.a * 255.0 + 0.5) %s uAlphaRef)) discard;\n", compare);
  }
  s += "  fragColor = current;\n}\n";
  return s;
}

namespace {

// Returns 0 on failure with the shader object already deleted, and `error` may be null.
GLuint Compile(GLenum kind, const std::string& source, std::string* error) {
  const GLuint shader = fn.CreateShader(kind);
  const char* text = source.c_str();
  fn.ShaderSource(shader, 1, &text, nullptr);
  fn.CompileShader(shader);
  GLint ok = 0;
  fn.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    fn.GetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    if (error) *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    fn.DeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// On failure returns 0 and leaves no GL objects behind; on success the caller owns the program.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (vs == 0) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (fs == 0) {
    fn.DeleteShader(vs);
    return 0;
  }
  const GLuint program = fn.CreateProgram();
  fn.AttachShader(program, vs);
  fn.AttachShader(program, fs);
  // Locations take effect only at the next link, so they are bound before LinkProgram. Fixed
  // numbers let one vertex array setup fit any program built here; names a shader does not declare
  // do no harm.
  fn.BindAttribLocation(program, kAttribPosition, "aPosition");
  fn.BindAttribLocation(program, kAttribNormal, "aNormal");
  fn.BindAttribLocation(program, kAttribDiffuse, "aDiffuse");
  fn.BindAttribLocation(program, kAttribSpecular, "aSpecular");
  for (GLuint i = 0; i < kMaxStages; ++i) {
    const std::string name = "aTex" + std::to_string(i);
    fn.BindAttribLocation(program, kAttribTexCoord0 + i, name.c_str());
  }
  fn.BindFragDataLocation(program, 0, "fragColor");
  fn.LinkProgram(program);
  // Attached shaders are only marked for deletion and go away with the program, so this suits both
  // outcomes of the link.
  fn.DeleteShader(vs);
  fn.DeleteShader(fs);
  GLint ok = 0;
  fn.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    fn.GetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
    if (error) *error = std::string("link: ") + log;
    fn.DeleteProgram(program);
    return 0;
  }
  return program;
}

const Program* ProgramCache::Get(const ProgramKey& key, std::string* error) {
  auto it = programs_.find(key);
  // A key whose build failed is stored with id 0 and gives null at once, so it is not compiled
  // again on every draw. `error` is written only by the call that tried the build.
  if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
  Program p;
  ++builds_;
  p.id = BuildProgram(VertexShaderSource(key), FragmentShaderSource(key), error);
  if (p.id != 0) {
    p.viewport = fn.GetUniformLocation(p.id, "uViewport");
    p.worldViewProj = fn.GetUniformLocation(p.id, "uWorldViewProj");
    p.worldView = fn.GetUniformLocation(p.id, "uWorldView");
    p.normalMatrix = fn.GetUniformLocation(p.id, "uNormalMatrix");
    p.depthBias = fn.GetUniformLocation(p.id, "uDepthBias");
    p.factor = fn.GetUniformLocation(p.id, "uFactor");
    p.fogColor = fn.GetUniformLocation(p.id, "uFogColor");
    p.fog = fn.GetUniformLocation(p.id, "uFog");
    p.alphaRef = fn.GetUniformLocation(p.id, "uAlphaRef");
    p.constants = fn.GetUniformLocation(p.id, "uC");
    // Uniform1i acts on the program in use, so the new one is bound first. It stays bound
    // afterwards, which matters to a caller that tracks the current program.
    fn.UseProgram(p.id);
    for (uint32_t i = 0; i < kMaxStages; ++i) {
      const std::string index = std::to_string(i);
      p.samplers[i] = fn.GetUniformLocation(p.id, ("uSampler" + index).c_str());
      p.texMatrix[i] = fn.GetUniformLocation(p.id, ("uTexMatrix" + index).c_str());
      // Stage n samples texture unit n, for good.
      if (p.samplers[i] >= 0) fn.Uniform1i(p.samplers[i], GLint(i));
    }
  }
  auto [pos, inserted] = programs_.emplace(key, p);
  (void)inserted;
  return pos->second.id ? &pos->second : nullptr;
}

void ProgramCache::Clear() {
  for (auto& [key, p] : programs_) {
    // The function pointer is tested so that clearing also works when the GL functions were not
    // loaded. Pointers returned by Get must not be used after this.
    if (p.id != 0 && fn.DeleteProgram != nullptr) fn.DeleteProgram(p.id);
  }
  programs_.clear();
}

}  // namespace gpu::gl
