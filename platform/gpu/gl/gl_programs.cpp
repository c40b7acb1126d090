// GLSL generation for the drawing state, and the program cache.
#include "platform/gpu/gl/gl_programs.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace gpu::gl {

VertexLayout LayoutOf(uint32_t format) {
  VertexLayout l;
  const uint32_t size = VertexFormatSize(format);
  if (size == 0) return l;
  l.valid = true;
  l.transformed = (format & kVertexTransformed) != 0;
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
  mix(uint32_t(k.path));
  mix(k.stageCount);
  for (uint32_t i = 0; i < k.stageCount && i < kMaxStages; ++i) {
    const StageKey& s = k.stages[i];
    mix(uint32_t(s.colorOp) | uint32_t(s.colorArg1) << 8 | uint32_t(s.colorArg2) << 16 |
        uint32_t(s.alphaOp) << 24);
    mix(uint32_t(s.alphaArg1) | uint32_t(s.alphaArg2) << 8 | uint32_t(s.texCoord) << 16 |
        uint32_t(s.texture) << 24);
  }
  return size_t(h);
}

namespace {

void Append(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* s, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  *s += buffer;
}

// The value of a stage argument; `prev` is the result of the stages before.
std::string Arg(uint8_t arg, const char* texel, const char* swizzle) {
  const char* base;
  switch (arg & 0xF) {
    case kArgDiffuse: base = "vDiffuse"; break;
    case kArgTexture: base = texel; break;
    case kArgFactor: base = "uFactor"; break;
    case kArgSpecular: base = "vSpecular"; break;
    case kArgCurrent:
    default: base = "prev"; break;
  }
  return std::string(base) + swizzle;
}

// One stage operation on two arguments of the given GLSL type.
std::string Op(uint8_t op, const std::string& a1, const std::string& a2, const char* type) {
  char buffer[512];
  switch (op) {
    case kOpSelectArg1: return a1;
    case kOpSelectArg2: return a2;
    case kOpModulate: std::snprintf(buffer, sizeof(buffer), "(%s * %s)", a1.c_str(), a2.c_str()); break;
    case kOpModulate2x:
      std::snprintf(buffer, sizeof(buffer), "clamp(%s * %s * 2.0, 0.0, 1.0)", a1.c_str(), a2.c_str());
      break;
    case kOpModulate4x:
      std::snprintf(buffer, sizeof(buffer), "clamp(%s * %s * 4.0, 0.0, 1.0)", a1.c_str(), a2.c_str());
      break;
    case kOpAdd: std::snprintf(buffer, sizeof(buffer), "clamp(%s + %s, 0.0, 1.0)", a1.c_str(), a2.c_str()); break;
    case kOpDotProduct3:
      std::snprintf(buffer, sizeof(buffer), "%s(clamp(4.0 * dot(%s - 0.5, %s - 0.5), 0.0, 1.0))",
                    type, a1.c_str(), a2.c_str());
      break;
    default: return "";  // the caller keeps the previous value
  }
  return buffer;
}

}  // namespace

std::string VertexShaderSource(const ProgramKey& key) {
  const VertexLayout layout = LayoutOf(key.vertexFormat);
  std::string s = "#version 330 core\n";
  s += "in vec4 aPosition;\n";
  if (layout.diffuse >= 0) s += "in vec4 aDiffuse;\n";
  if (layout.specular >= 0) s += "in vec4 aSpecular;\n";
  for (uint32_t i = 0; i < layout.texSets; ++i) Append(&s, "in vec2 aTex%u;\n", i);
  s += "uniform vec4 uViewport;\n";
  if (key.path == VertexPath::kTransform) s += "uniform mat4 uWorldViewProj;\n";
  if (key.path == VertexPath::kScreenProgram) Append(&s, "uniform vec4 uC[%u];\n", kProgramConstants);
  s += "out vec4 vDiffuse;\nout vec4 vSpecular;\n";
  for (uint32_t i = 0; i < layout.texSets; ++i) Append(&s, "out vec2 vTex%u;\n", i);
  s += "void main() {\n";
  switch (key.path) {
    case VertexPath::kPretransformed:
      // Screen pixels (row 0 at the top) with rhw; see kPixelStep for the step.
      s += "  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n";
      Append(&s,
             "  vec2 ndc = vec2((aPosition.x + %.9g - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
             "                  1.0 - (aPosition.y + %.9g - uViewport.y) * 2.0 / uViewport.w);\n",
             double(kPixelStep), double(kPixelStep));
      s += "  gl_Position = vec4(ndc * w, aPosition.z * w, w);\n";
      break;
    case VertexPath::kTransform:
    case VertexPath::kScreenProgram:
      if (key.path == VertexPath::kTransform) {
        s += "  vec4 clip = uWorldViewProj * vec4(aPosition.xyz, 1.0);\n";
      } else {
        s += "  vec4 clip = vec4(dot(aPosition, uC[0]), dot(aPosition, uC[1]),\n"
             "                   dot(aPosition, uC[2]), dot(aPosition, uC[3]));\n";
      }
      // The same step for clip coordinates.
      Append(&s,
             "  gl_Position = vec4(clip.xy + vec2(%.9g / uViewport.z, -%.9g / uViewport.w) * clip.w,\n"
             "                     clip.zw);\n",
             double(2.0f * kPixelStep), double(2.0f * kPixelStep));
      break;
  }
  s += layout.diffuse >= 0 ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
  s += layout.specular >= 0 ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0);\n";
  for (uint32_t i = 0; i < layout.texSets; ++i) Append(&s, "  vTex%u = aTex%u;\n", i, i);
  s += "}\n";
  return s;
}

std::string FragmentShaderSource(const ProgramKey& key) {
  const VertexLayout layout = LayoutOf(key.vertexFormat);
  std::string s = "#version 330 core\n";
  s += "in vec4 vDiffuse;\nin vec4 vSpecular;\n";
  for (uint32_t i = 0; i < layout.texSets; ++i) Append(&s, "in vec2 vTex%u;\n", i);
  s += "uniform vec4 uFactor;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].texture) Append(&s, "uniform sampler2D uSampler%u;\n", i);
  }
  s += "out vec4 fragColor;\n";
  s += "void main() {\n  vec4 current = vDiffuse;\n  vec4 prev;\n  vec4 texel;\n";
  for (uint32_t i = 0; i < key.stageCount && i < kMaxStages; ++i) {
    const StageKey& st = key.stages[i];
    Append(&s, "  // stage %u\n  prev = current;\n", i);
    if (st.texture) {
      if (st.texCoord < layout.texSets) {
        Append(&s, "  texel = texture(uSampler%u, vTex%u);\n", i, unsigned(st.texCoord));
      } else {
        Append(&s, "  texel = texture(uSampler%u, vec2(0.0));\n", i);
      }
    } else {
      s += "  texel = vec4(1.0);\n";
    }
    const std::string c = Op(st.colorOp, Arg(st.colorArg1, "texel", ".rgb"),
                             Arg(st.colorArg2, "texel", ".rgb"), "vec3");
    if (st.colorOp == kOpDotProduct3) {
      // The dot product goes to every channel, alpha included.
      Append(&s, "  current = vec4(%s.r);\n", c.c_str());
      continue;
    }
    if (!c.empty()) Append(&s, "  current.rgb = %s;\n", c.c_str());
    const std::string a = Op(st.alphaOp, Arg(st.alphaArg1, "texel", ".a"),
                             Arg(st.alphaArg2, "texel", ".a"), "float");
    if (!a.empty()) Append(&s, "  current.a = %s;\n", a.c_str());
  }
  s += "  fragColor = current;\n}\n";
  return s;
}

namespace {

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
  if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
  Program p;
  p.id = BuildProgram(VertexShaderSource(key), FragmentShaderSource(key), error);
  if (p.id != 0) {
    p.viewport = fn.GetUniformLocation(p.id, "uViewport");
    p.worldViewProj = fn.GetUniformLocation(p.id, "uWorldViewProj");
    p.factor = fn.GetUniformLocation(p.id, "uFactor");
    p.constants = fn.GetUniformLocation(p.id, "uC");
    fn.UseProgram(p.id);
    for (uint32_t i = 0; i < kMaxStages; ++i) {
      const std::string name = "uSampler" + std::to_string(i);
      p.samplers[i] = fn.GetUniformLocation(p.id, name.c_str());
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
    if (p.id != 0 && fn.DeleteProgram != nullptr) fn.DeleteProgram(p.id);
  }
  programs_.clear();
}

}  // namespace gpu::gl
