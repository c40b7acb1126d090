// Format sizes, vertex sizes and the printable names of states and formats.
#include "platform/gpu/gpu_types.h"

#include <cstring>

namespace gpu {

// Answers size questions about pixel and vertex formats, gives printable names for enum values,
// and fills in the starting device state. A pixel format is measured either in whole 4x4 blocks or
// in bits per pixel divided by 8, and IsBlockCompressed picks the path. The two default-state
// functions clear the caller's array first and then write selected entries, using the numeric enum
// value as the index. Nothing here keeps state between calls, and an unknown format yields 0 or a
// placeholder name rather than an error code.
uint32_t FormatBits(Format f) {
  switch (f) {
    case Format::kR8G8B8: return 24;
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
    case Format::kD32:
    case Format::kD24X8:
    case Format::kIndex32: return 32;
    case Format::kR5G6B5:
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5:
    case Format::kA4R4G4B4:
    case Format::kA8P8:
    case Format::kD16:
    case Format::kIndex16: return 16;
    case Format::kP8: return 8;
    default: return 0;
  }
}

bool IsBlockCompressed(Format f) {
  switch (f) {
    case Format::kDxt1:
    case Format::kDxt2:
    case Format::kDxt3:
    case Format::kDxt4:
    case Format::kDxt5: return true;
    default: return false;
  }
}

// Callers must test IsBlockCompressed first: anything other than DXT1 gets 16 here, even a format
// without blocks.
static uint32_t BlockBytes(Format f) { return f == Format::kDxt1 ? 8 : 16; }

// A partly filled block counts as a whole one: a DXT1 row of width 5 takes (5 + 3) / 4 = 2 blocks,
// so 16 bytes. Formats that FormatBits does not know give 0.
uint32_t FormatRowBytes(Format f, uint32_t width) {
  if (IsBlockCompressed(f)) return ((width + 3) / 4) * BlockBytes(f);
  return width * (FormatBits(f) / 8);
}

uint64_t FormatLevelBytes(Format f, uint32_t width, uint32_t height) {
  if (IsBlockCompressed(f)) {
    // Both directions round up separately, so a 5x5 DXT5 level is 2 * 2 * 16 = 64 bytes and a 1x1
    // level still takes a full 16.
    return uint64_t((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(f);
  }
  // Widening before the multiplication keeps large levels from wrapping: 65536 x 65536 at 4 bytes
  // each is 2^34, more than 32 bits can hold.
  return uint64_t(width) * height * (FormatBits(f) / 8);
}

// Halves both sides, rounding down and holding each at 1, until both reach 1. For 256x64 that is 9
// levels, the longer side deciding; 5x3 goes to 2x1 and 1x1, which is 3. A 0x0 size returns 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

// Returns string literals, so the result is never null and must not be freed. The switch has no
// default; a value outside the enumeration falls through to the placeholder below it.
const char* FormatName(Format f) {
  switch (f) {
    case Format::kUnknown: return "Unknown";
    case Format::kR8G8B8: return "R8G8B8";
    case Format::kA8R8G8B8: return "A8R8G8B8";
    case Format::kX8R8G8B8: return "X8R8G8B8";
    case Format::kR5G6B5: return "R5G6B5";
    case Format::kX1R5G5B5: return "X1R5G5B5";
    case Format::kA1R5G5B5: return "A1R5G5B5";
    case Format::kA4R4G4B4: return "A4R4G4B4";
    case Format::kA8P8: return "A8P8";
    case Format::kP8: return "P8";
    case Format::kD32: return "D32";
    case Format::kD24X8: return "D24X8";
    case Format::kD16: return "D16";
    case Format::kIndex16: return "Index16";
    case Format::kIndex32: return "Index32";
    case Format::kDxt1: return "DXT1";
    case Format::kDxt2: return "DXT2";
    case Format::kDxt3: return "DXT3";
    case Format::kDxt4: return "DXT4";
    case Format::kDxt5: return "DXT5";
  }
  return "Format?";
}

const char* RenderStateName(RenderState s) {
  switch (s) {
    case RenderState::kDepthTest: return "DepthTest";
    case RenderState::kFillMode: return "FillMode";
    case RenderState::kShadeMode: return "ShadeMode";
    case RenderState::kDepthWrite: return "DepthWrite";
    case RenderState::kAlphaTest: return "AlphaTest";
    case RenderState::kSrcBlend: return "SrcBlend";
    case RenderState::kDstBlend: return "DstBlend";
    case RenderState::kCullMode: return "CullMode";
    case RenderState::kDepthFunc: return "DepthFunc";
    case RenderState::kAlphaRef: return "AlphaRef";
    case RenderState::kAlphaFunc: return "AlphaFunc";
    case RenderState::kDither: return "Dither";
    case RenderState::kBlend: return "Blend";
    case RenderState::kFog: return "Fog";
    case RenderState::kSpecular: return "Specular";
    case RenderState::kFogColor: return "FogColor";
    case RenderState::kFogTableMode: return "FogTableMode";
    case RenderState::kFogStart: return "FogStart";
    case RenderState::kFogEnd: return "FogEnd";
    case RenderState::kFogDensity: return "FogDensity";
    case RenderState::kDepthBias: return "DepthBias";
    case RenderState::kTextureFactor: return "TextureFactor";
    case RenderState::kClipping: return "Clipping";
    case RenderState::kLighting: return "Lighting";
    case RenderState::kAmbient: return "Ambient";
    case RenderState::kFogVertexMode: return "FogVertexMode";
    case RenderState::kColorVertex: return "ColorVertex";
    case RenderState::kDiffuseSource: return "DiffuseSource";
    case RenderState::kSpecularSource: return "SpecularSource";
    case RenderState::kAmbientSource: return "AmbientSource";
    case RenderState::kEmissiveSource: return "EmissiveSource";
    case RenderState::kSoftwareVertexProcessing: return "SoftwareVertexProcessing";
    case RenderState::kMultisampleAntialias: return "MultisampleAntialias";
  }
  return "RenderState?";
}

const char* StageStateName(StageState s) {
  switch (s) {
    case StageState::kColorOp: return "ColorOp";
    case StageState::kColorArg1: return "ColorArg1";
    case StageState::kColorArg2: return "ColorArg2";
    case StageState::kAlphaOp: return "AlphaOp";
    case StageState::kAlphaArg1: return "AlphaArg1";
    case StageState::kAlphaArg2: return "AlphaArg2";
    case StageState::kTexCoordIndex: return "TexCoordIndex";
    case StageState::kAddressU: return "AddressU";
    case StageState::kAddressV: return "AddressV";
    case StageState::kMagFilter: return "MagFilter";
    case StageState::kMinFilter: return "MinFilter";
    case StageState::kMipFilter: return "MipFilter";
    case StageState::kLodBias: return "LodBias";
    case StageState::kTextureTransform: return "TextureTransform";
  }
  return "StageState?";
}

// Adds up the components whose bits are set. For 0x4D2 that is position 12, normal 12, diffuse 4,
// specular 4 and four coordinate pairs 32, giving 64 bytes. A result of 0 means the format was
// refused, which includes having both position kinds or neither.
uint32_t VertexFormatSize(uint32_t format) {
  uint32_t size = 0;
  const bool position = (format & kVertexPosition) != 0;
  const bool transformed = (format & kVertexTransformed) != 0;
  if (position == transformed) return 0;  // exactly one position kind
  size += position ? 12 : 16;
  if (format & kVertexNormal) size += 12;
  if (format & kVertexDiffuse) size += 4;
  if (format & kVertexSpecular) size += 4;
  const uint32_t sets = (format & kVertexTexCountMask) >> kVertexTexCountShift;
  // The count field is four bits wide and could say 15, but at most 8 sets are accepted, the same
  // number as kMaxStages.
  if (sets > 8) return 0;
  size += sets * 8;
  const uint32_t known = kVertexPosition | kVertexTransformed | kVertexNormal | kVertexDiffuse |
                         kVertexSpecular | kVertexTexCountMask;
  // Any bit without a known size makes the total unreliable, so the whole format is refused. A
  // vertex program handle also ends up as 0, because kVertexProgramBit is not in the known set.
  if (format & ~known) return 0;
  return size;
}

GammaRamp IdentityGammaRamp() {
  GammaRamp r;
  for (int i = 0; i < 256; ++i) {
    // 257 is 65535 / 255, so the 8-bit range is stretched exactly over 16 bits: 0 stays 0, 128
    // becomes 32896 and 255 becomes 65535.
    const uint16_t v = uint16_t(i * 257);
    r.red[i] = r.green[i] = r.blue[i] = v;
  }
  return r;
}

void DefaultRenderStates(uint32_t (&states)[kRenderStateSlots], bool depthTest) {
  // The parameter is a reference to an array, so sizeof covers all 256 slots. States not set
  // below, such as blending, alpha test and fog, are therefore off; clearing later would wipe the
  // defaults.
  std::memset(states, 0, sizeof(states));
  auto rs = [&states](RenderState s, uint32_t v) { states[uint32_t(s)] = v; };
  rs(RenderState::kDepthTest, depthTest ? 1 : 0);
  rs(RenderState::kFillMode, 3);
  rs(RenderState::kShadeMode, kShadeGouraud);
  rs(RenderState::kDepthWrite, 1);
  // One and zero let the source replace the destination, so switching blending on without choosing
  // factors leaves the picture unchanged.
  rs(RenderState::kSrcBlend, kBlendOne);
  rs(RenderState::kDstBlend, kBlendZero);
  rs(RenderState::kCullMode, kCullCounterClockwise);
  rs(RenderState::kDepthFunc, kCompareLessEqual);
  rs(RenderState::kAlphaFunc, kCompareAlways);
  rs(RenderState::kClipping, 1);
  rs(RenderState::kLighting, 1);
  rs(RenderState::kColorVertex, 1);
  // Only diffuse and specular come from the vertex colours; ambient and emissive keep the cleared
  // value 0, which is kSourceMaterial.
  rs(RenderState::kDiffuseSource, kSourceColor1);
  rs(RenderState::kSpecularSource, kSourceColor2);
  rs(RenderState::kTextureFactor, 0xFFFFFFFF);
}

// Stage 0 modulates the texture with the diffuse colour and takes the texture's alpha; the
// other stages are off. Each stage reads the texture coordinates of its own number.
void DefaultStageStates(uint32_t (&states)[kMaxStages][kStageStateSlots]) {
  // Zero is also the wanted default for the two states not set in the loop: a LOD bias of 0.0f and
  // no texture transform.
  std::memset(states, 0, sizeof(states));
  for (uint32_t s = 0; s < kMaxStages; ++s) {
    auto ss = [&states, s](StageState st, uint32_t v) { states[s][uint32_t(st)] = v; };
    ss(StageState::kColorOp, s == 0 ? kOpModulate : kOpDisable);
    ss(StageState::kColorArg1, kArgTexture);
    // In stage 0 there is no earlier result, so the current colour is the diffuse colour; that is
    // how the modulate above brings diffuse in.
    ss(StageState::kColorArg2, kArgCurrent);
    ss(StageState::kAlphaOp, s == 0 ? kOpSelectArg1 : kOpDisable);
    ss(StageState::kAlphaArg1, kArgTexture);
    ss(StageState::kAlphaArg2, kArgCurrent);
    ss(StageState::kTexCoordIndex, s);
    ss(StageState::kAddressU, kAddressWrap);
    ss(StageState::kAddressV, kAddressWrap);
    ss(StageState::kMagFilter, kFilterPoint);
    ss(StageState::kMinFilter, kFilterPoint);
    ss(StageState::kMipFilter, kFilterNone);
  }
}

}  // namespace gpu
