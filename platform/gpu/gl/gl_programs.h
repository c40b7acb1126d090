// GLSL programs made from the device's fixed-function drawing state and cached by it. A
// ProgramKey holds everything about the state that changes the generated code: the vertex
// format and path, each stage's operations, arguments and texture coordinates, the alpha
// test's function, the fog kind and mode, the shade mode and specular. Values that only
// feed the code (texture factor, fog colour and range, alpha reference, matrices, depth
// bias) are uniforms and never part of the key, so changing them makes no new program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gpu/gl/gl_api.h"
#include "platform/gpu/gpu_types.h"

namespace gpu::gl {

// Screen positions have their pixel centres on integers, and a triangle edge through a
// pixel centre takes in the pixel when the edge is a top or left one. OpenGL puts its
// centres half a pixel further on and breaks such ties as each driver likes, so every
// position moves by half a pixel less 1/256 pixel (one step of sub-pixel precision): an
// edge through a centre then lies just above or left of it, and the tie is gone.
constexpr float kPixelStep = 0.5f - 1.0f / 256.0f;

// One step of depth bias in window depth: a step of the coarsest depth surface offered
// (16 bits). The bias moves depth toward the viewer in the vertex shader, so lines and
// points are biased as triangles are.
constexpr float kDepthBiasStep = 1.0f / 65536.0f;
constexpr uint32_t kMaxDepthBias = 16;

// Attribute locations shared by every generated vertex shader.
enum Attribute : GLuint {
  kAttribPosition = 0,
  kAttribNormal = 1,
  kAttribDiffuse = 2,
  kAttribSpecular = 3,
  kAttribTexCoord0 = 4,  // sets 0..7 at 4..11
};

// Where each component of a vertex format lies in a vertex (byte offsets, -1 = absent).
struct VertexLayout {
  bool valid = false;
  bool transformed = false;  // x, y, z, rhw in render-target pixels
  uint32_t stride = 0;
  int normal = -1;
  int diffuse = -1;
  int specular = -1;
  uint32_t texSets = 0;
  int texCoord[kMaxStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
VertexLayout LayoutOf(uint32_t vertexFormat);

// How positions become clip coordinates.
enum class VertexPath : uint8_t {
  kTransform = 0,      // position x world x view x projection
  kPretransformed = 1, // screen pixels with rhw
  kScreenProgram = 2,  // the screen-vertex program: position x the matrix in constants 0..3
};

// Where a stage's texture coordinates come from.
enum class TexGen : uint8_t {
  kVertexSet = 0,     // a coordinate pair of the vertex
  kCameraNormal = 1,  // the normal in camera space
  kCameraPosition = 2,
  kCameraReflection = 3,  // the eye vector reflected about the normal, in camera space
};

// How the fog factor is found.
enum class FogKind : uint8_t {
  kNone = 0,
  kPixel = 1,          // per pixel from eye depth (W-fog): 1/rhw for pre-transformed vertices
  kVertex = 2,         // per vertex from eye depth, interpolated
  kSpecularAlpha = 3,  // the vertex's specular alpha (pre-transformed vertices, or no mode)
};

struct StageKey {
  uint8_t colorOp = kOpDisable;
  uint8_t colorArg1 = kArgTexture;
  uint8_t colorArg2 = kArgCurrent;
  uint8_t alphaOp = kOpDisable;
  uint8_t alphaArg1 = kArgTexture;
  uint8_t alphaArg2 = kArgCurrent;
  // Coordinates (only for stages with a texture; zero otherwise, so they make no new key).
  uint8_t texCoord = 0;  // the vertex's coordinate set, for TexGen::kVertexSet
  TexGen texGen = TexGen::kVertexSet;
  uint8_t transformCount = 0;  // 0 = untransformed, else coordinates kept after the matrix
  bool projected = false;      // divide by the last coordinate kept
  bool texture = false;        // a texture is bound (otherwise the texture argument is white)
  friend bool operator==(const StageKey&, const StageKey&) = default;
};

struct ProgramKey {
  uint32_t vertexFormat = 0;  // the layout's format bits (the screen program's for it)
  VertexPath path = VertexPath::kTransform;
  uint8_t stageCount = 0;     // stages before the first disabled colour operation
  StageKey stages[kMaxStages];
  uint8_t alphaFunc = 0;      // Compare value of the alpha test; 0 = no test
  FogKind fog = FogKind::kNone;
  uint8_t fogMode = kFogNone; // FogMode for kPixel and kVertex
  bool flat = false;          // flat shading: colours of the first vertex
  bool specular = false;      // the specular colour is added
  friend bool operator==(const ProgramKey&, const ProgramKey&) = default;
};

struct ProgramKeyHash {
  size_t operator()(const ProgramKey& k) const;
};

// A linked program and its uniform locations (-1 when the program does not use one).
struct Program {
  GLuint id = 0;
  GLint viewport = -1;        // vec4: viewport x, y, width, height in pixels
  GLint worldViewProj = -1;   // mat4, row-vector matrix uploaded as it is
  GLint worldView = -1;       // mat4: camera space, for fog depth and generated coordinates
  GLint normalMatrix = -1;    // mat4 whose 3x3 takes normals to camera space
  GLint depthBias = -1;       // float: window depth subtracted
  GLint factor = -1;          // vec4: the texture factor
  GLint fogColor = -1;        // vec4
  GLint fog = -1;             // vec4: start, end, density, 1 / (end - start)
  GLint alphaRef = -1;        // float: the reference in 8-bit units
  GLint constants = -1;       // vec4[kProgramConstants]
  GLint samplers[kMaxStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
  GLint texMatrix[kMaxStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

constexpr uint32_t kProgramConstants = 96;

std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);

// The stage operations the generator implements, as a bit set (1 << op).
uint32_t ImplementedStageOps();

// Compiles and links; 0 with the compiler's log in `error` on failure. Attribute and
// output locations are bound before linking.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* error);

class ProgramCache {
 public:
  ProgramCache() = default;
  ~ProgramCache() { Clear(); }
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  // The program for `key`, made on first use; null (and the reason in `error`) when it
  // does not build. A key that failed once is not tried again.
  const Program* Get(const ProgramKey& key, std::string* error);
  size_t Size() const { return programs_.size(); }
  // Programs compiled since the cache was made (failed builds included).
  size_t Builds() const { return builds_; }
  void Clear();

 private:
  std::unordered_map<ProgramKey, Program, ProgramKeyHash> programs_;
  size_t builds_ = 0;
};

}  // namespace gpu::gl
