// Values and records of the graphics layer: result codes, pixel formats, state names,
// resource handles and the small records passed through the device interface.
//
// The engine was designed against a fixed-function device whose numeric state values it
// stores in its own data (blend pairs packed as source | destination << 16, cull modes,
// vertex-format codes such as 0x4D2). The enumerations below keep those numbers so that
// such packed values pass through unchanged; the names are this layer's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpu {

// ---------------------------------------------------------------------------------------
// Results. Failures have the top bit set; the engine stores the last result of every call.
using Result = uint32_t;
constexpr Result kOk = 0;
constexpr Result kNotAvailable = 0x8876086A;     // format, type or feature not offered
constexpr Result kInvalidCall = 0x8876086C;      // bad argument or call out of order
constexpr Result kDeviceLost = 0x88760868;       // device lost, cannot be reset yet
constexpr Result kDeviceNotReset = 0x88760869;   // device lost, can be reset now
constexpr Result kOutOfVideoMemory = 0x8876017C; // no room for a device-memory resource
constexpr Result kOutOfMemory = 0x8007000E;      // no room in system memory

inline bool Failed(Result r) { return (r & 0x80000000u) != 0; }

// ---------------------------------------------------------------------------------------
// Pixel formats. Layouts are named from the most significant bit down (A1R5G5B5: alpha in
// bit 15). Block-compressed formats carry their four-character codes.
enum class Format : uint32_t {
  kUnknown = 0,
  kR8G8B8 = 20,    // 24 bits, blue in the first byte
  kA8R8G8B8 = 21,
  kX8R8G8B8 = 22,  // 32 bits, top byte unused (reads as opaque)
  kR5G6B5 = 23,
  kX1R5G5B5 = 24,
  kA1R5G5B5 = 25,
  kA4R4G4B4 = 26,
  kA8P8 = 40,
  kP8 = 41,        // palettes: known by name only, never created as a resource
  kD32 = 71,
  kD24X8 = 77,
  kD16 = 80,
  kIndex16 = 101,
  kIndex32 = 102,
  kDxt1 = 0x31545844,  // 8 bytes per 4x4 block
  kDxt2 = 0x32545844,  // DXT2 and DXT4 share the DXT3 and DXT5 block layouts
  kDxt3 = 0x33545844,
  kDxt4 = 0x34545844,
  kDxt5 = 0x35545844,
};

// Bits per pixel of a colour or depth format (0 for block-compressed and unknown formats).
uint32_t FormatBits(Format f);
bool IsBlockCompressed(Format f);
// Bytes of one row of `width` pixels (for block formats: one row of 4x4 blocks).
uint32_t FormatRowBytes(Format f, uint32_t width);
// Bytes of a whole level of width x height (block formats round up to whole blocks).
uint64_t FormatLevelBytes(Format f, uint32_t width, uint32_t height);
// Levels of a full mip chain from width x height down to 1 x 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height);
const char* FormatName(Format f);

// ---------------------------------------------------------------------------------------
// Render states (device-wide) and their values.
enum class RenderState : uint32_t {
  kDepthTest = 7,
  kFillMode = 8,
  kShadeMode = 9,
  kDepthWrite = 14,
  kAlphaTest = 15,
  kSrcBlend = 19,
  kDstBlend = 20,
  kCullMode = 22,
  kDepthFunc = 23,
  kAlphaRef = 24,
  kAlphaFunc = 25,
  kDither = 26,
  kBlend = 27,
  kFog = 28,
  kSpecular = 29,
  kFogColor = 34,
  kFogTableMode = 35,
  kFogStart = 36,    // float bits
  kFogEnd = 37,      // float bits
  kFogDensity = 38,  // float bits
  kDepthBias = 47,   // 0..16
  kTextureFactor = 60,
  kClipping = 136,
  kLighting = 137,
  kAmbient = 139,
  kFogVertexMode = 140,
  kColorVertex = 141,
  kDiffuseSource = 145,
  kSpecularSource = 146,
  kAmbientSource = 147,
  kEmissiveSource = 148,
  kSoftwareVertexProcessing = 153,
  kMultisampleAntialias = 161,
};
constexpr uint32_t kRenderStateSlots = 256;  // every RenderState value is below this
const char* RenderStateName(RenderState s);

enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10,
};

enum Cull : uint32_t { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };

enum Compare : uint32_t {
  kCompareNever = 1,
  kCompareLess = 2,
  kCompareEqual = 3,
  kCompareLessEqual = 4,
  kCompareGreater = 5,
  kCompareNotEqual = 6,
  kCompareGreaterEqual = 7,
  kCompareAlways = 8,
};

enum Shade : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum FogMode : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
enum ColorSource : uint32_t { kSourceMaterial = 0, kSourceColor1 = 1, kSourceColor2 = 2 };

// ---------------------------------------------------------------------------------------
// Texture-stage states and their values.
enum class StageState : uint32_t {
  kColorOp = 1,
  kColorArg1 = 2,
  kColorArg2 = 3,
  kAlphaOp = 4,
  kAlphaArg1 = 5,
  kAlphaArg2 = 6,
  kTexCoordIndex = 11,
  kAddressU = 13,
  kAddressV = 14,
  kMagFilter = 16,
  kMinFilter = 17,
  kMipFilter = 18,
  kLodBias = 19,          // float bits
  kTextureTransform = 24, // coordinate count | kTransformProjected
};
constexpr uint32_t kStageStateSlots = 32;
constexpr uint32_t kMaxStages = 8;
const char* StageStateName(StageState s);

enum StageOp : uint32_t {
  kOpDisable = 1,
  kOpSelectArg1 = 2,
  kOpSelectArg2 = 3,
  kOpModulate = 4,
  kOpModulate2x = 5,
  kOpModulate4x = 6,
  kOpAdd = 7,
  kOpAddSigned = 8,
  kOpAddSigned2x = 9,
  kOpSubtract = 10,
  kOpAddSmooth = 11,
  kOpBlendDiffuseAlpha = 12,
  kOpBlendTextureAlpha = 13,
  kOpBlendFactorAlpha = 14,
  kOpBlendTextureAlphaPremultiplied = 15,
  kOpBlendCurrentAlpha = 16,
  kOpDotProduct3 = 24,
};

enum StageArg : uint32_t {
  kArgDiffuse = 0,
  kArgCurrent = 1,
  kArgTexture = 2,
  kArgFactor = 3,
  kArgSpecular = 4,
  kArgSelectMask = 0xF,
  kArgComplement = 0x10,      // modifier: 1 - the argument
  kArgAlphaReplicate = 0x20,  // modifier: the argument's alpha in every colour channel
};

enum Address : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3 };
enum Filter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2 };

// The render and texture-stage states a freshly made or reset device starts with, one set for
// every back end (the tests read the recording device's, so the GL device must not differ).
// `depthTest`: the device has a depth buffer of its own that draws test against.
void DefaultRenderStates(uint32_t (&states)[kRenderStateSlots], bool depthTest);
void DefaultStageStates(uint32_t (&states)[kMaxStages][kStageStateSlots]);

// Texture-coordinate index values above the set number: generated coordinates.
constexpr uint32_t kTexCoordSetMask = 0xFFFF;
constexpr uint32_t kTexCoordCameraSpaceNormal = 0x10000;
constexpr uint32_t kTexCoordCameraSpacePosition = 0x20000;
constexpr uint32_t kTexCoordCameraSpaceReflection = 0x30000;
// Texture transform: the number of coordinates kept (0 = no transform, 1..4), and whether
// the others are divided by the last one kept.
constexpr uint32_t kTransformCountMask = 0xFF;
constexpr uint32_t kTransformProjected = 0x100;

// ---------------------------------------------------------------------------------------
// Resources.
enum Usage : uint32_t {
  kUsageRenderTarget = 0x1,
  kUsageDepthStencil = 0x2,
  kUsageWriteOnly = 0x8,
  kUsageSoftwareProcessing = 0x10,
  kUsageDynamic = 0x200,
};

enum class Pool : uint32_t { kDefault = 0, kManaged = 1, kSystemMemory = 2 };
enum class ResourceType : uint32_t { kSurface = 1, kTexture = 3 };

enum LockFlags : uint32_t {
  kLockReadOnly = 0x10,
  kLockNoSysLock = 0x800,
  kLockNoOverwrite = 0x1000,
  kLockDiscard = 0x2000,
};

// Vertex formats: a bit set of the components, in vertex order: position (3 floats) or
// pre-transformed position (x, y, z, rhw), normal, diffuse colour (ARGB), specular colour,
// then `count` pairs of texture coordinates.
enum VertexFormatBits : uint32_t {
  kVertexPosition = 0x2,
  kVertexTransformed = 0x4,
  kVertexNormal = 0x10,
  kVertexDiffuse = 0x40,
  kVertexSpecular = 0x80,
  kVertexTexCountShift = 8,
  kVertexTexCountMask = 0xF00,
};
// Bytes per vertex of a vertex format (0 for a format this layer does not know).
uint32_t VertexFormatSize(uint32_t format);
// Vertex programs made by CreateVertexProgram have this bit in their handle, so a handle
// and a vertex format can share the one vertex-input setting.
constexpr uint32_t kVertexProgramBit = 0x80000000;

enum class Primitive : uint32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
};

enum ClearFlags : uint32_t { kClearTarget = 1, kClearDepth = 2, kClearStencil = 4 };

// Vertex programs the engine uses. Each reads stream 0 and writes the position as the
// vertex times the 4x4 matrix held in four consecutive constant registers.
enum class VertexProgram : uint32_t {
  kFixedColor = 1,        // position, colour; matrix in c2..c5, colour from c60
  kDirectionalLight = 2,  // position, normal, texture coordinates; matrix in c0..c3
  kScreenVertex = 3,      // pre-transformed position, colour, texture coordinates
};

enum class Transform : uint32_t { kWorld = 0, kView = 1, kProjection = 2, kTexture0 = 3 };
constexpr uint32_t kTransformSlots = 3 + kMaxStages;

// Handles name resources the device made; 0 is no resource. Handles are never reused
// while the device lives, so a stale handle is refused rather than naming another object.
template <class Tag>
struct Handle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Handle a, Handle b) { return a.id == b.id; }
  friend bool operator!=(Handle a, Handle b) { return a.id != b.id; }
};
using TextureHandle = Handle<struct TextureTag>;
using SurfaceHandle = Handle<struct SurfaceTag>;  // an image, target or depth surface, or a texture level
using VertexBufferHandle = Handle<struct VertexBufferTag>;
using IndexBufferHandle = Handle<struct IndexBufferTag>;

// ---------------------------------------------------------------------------------------
// Records.
struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh = 0;  // Hz, 0 = default
  Format format = Format::kUnknown;
};

struct AdapterGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

struct AdapterIdentifier {
  char description[512] = {};
  uint32_t vendor = 0;
  uint32_t device = 0;
  AdapterGuid guid;
};

// What an adapter (and the device made on it) can do.
struct Caps {
  bool renderWindowed = true;
  bool hardwareTransform = true;
  bool pureDevice = false;
  bool hardwareRasterizer = true;
  bool separateTextureMemories = false;
  bool nonLocalTextures = false;
  bool intervalOne = true;
  bool linearMipFilter = true;
  bool depthBias = true;
  bool tableFog = true;
  bool vertexFog = true;
  uint32_t stageOps = 0;  // bit (1 << op) for every StageOp offered
  uint32_t maxTextureWidth = 2048;
  uint32_t maxTextureHeight = 2048;
  uint32_t maxStages = 8;  // simultaneous textures
};

enum SwapEffect : uint32_t { kSwapDiscard = 1, kSwapFlip = 2, kSwapCopy = 3, kSwapCopyVsync = 4 };
constexpr uint32_t kIntervalDefault = 0;
constexpr uint32_t kIntervalOne = 1;
constexpr uint32_t kIntervalImmediate = 0x80000000;

// PresentParams::flags: the back buffer can be locked (read back through LockSurface).
constexpr uint32_t kPresentLockableBackBuffer = 0x1;

struct PresentParams {
  uint32_t width = 0;
  uint32_t height = 0;
  Format format = Format::kUnknown;
  uint32_t backBufferCount = 0;
  uint32_t multisample = 0;  // samples: 0 = none, else 2..16
  uint32_t swapEffect = 0;
  void* window = nullptr;    // the platform window the frame is shown in
  bool windowed = true;
  bool autoDepthStencil = false;
  Format depthFormat = Format::kUnknown;
  uint32_t flags = 0;
  uint32_t refresh = 0;      // full screen only
  uint32_t interval = kIntervalDefault;
};

enum BehaviourFlags : uint32_t {
  kBehaviourMultithreaded = 0x4,
  kBehaviourPure = 0x10,
  kBehaviourSoftwareVertices = 0x20,
  kBehaviourHardwareVertices = 0x40,
  kBehaviourMixedVertices = 0x80,
};

struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
};

struct Color4 {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Material {
  Color4 diffuse;
  Color4 ambient;
  Color4 specular;
  Color4 emissive;
  float power = 0;
};

// Row-major 4x4; points are row vectors multiplied on the left (p' = p * M).
struct Matrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  int32_t x = 0, y = 0;
};

struct LockedRect {
  int32_t pitch = 0;  // bytes from one row (or row of blocks) to the next
  void* bits = nullptr;
};

struct SurfaceDesc {
  Format format = Format::kUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t usage = 0;
  Pool pool = Pool::kDefault;
  uint32_t multisample = 0;
};

// Three channels of 256 entries each, 0 = black, 65535 = full.
struct GammaRamp {
  uint16_t red[256] = {};
  uint16_t green[256] = {};
  uint16_t blue[256] = {};
};
GammaRamp IdentityGammaRamp();

}  // namespace gpu
