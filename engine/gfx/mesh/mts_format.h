// The MTS mesh file: a 16-byte header, a material record run and the mesh body, a byte
// image of the mesh record (328 bytes) followed by the tables it points to by offsets from
// the body's start. Shared by the engine's loader and the tools' writer; docs/mts-format.md
// describes every field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mts {

// ------------------------------------------------------------------ header
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kMagicCompared = 14;  // the text and its terminating zero
inline constexpr char kMagic420[] = "TOLK_MTS_4.20";
inline constexpr char kMagic410[] = "TOLK_MTS_4.10";

// ------------------------------------------------------------------ mesh record (body)
inline constexpr size_t kRecordSize = 328;
inline constexpr size_t kName = 0;               // 16 bytes
inline constexpr size_t kNameSize = 16;
inline constexpr size_t kNextMesh = 16;          // run time
inline constexpr size_t kFlags = 20;
inline constexpr size_t kRadius = 24;
inline constexpr size_t kCorners = 28;           // 8 x 3 floats, mesh coordinates
inline constexpr size_t kWorldCorners = 124;     // run time
inline constexpr size_t kCentre = 220;
inline constexpr size_t kWorldCentre = 232;      // run time
inline constexpr size_t kLodIn = 244;
inline constexpr size_t kLodOut = 248;
inline constexpr size_t kViewPlaneCount = 252;
inline constexpr size_t kPosition = 256;
inline constexpr size_t kOrientation = 268;
inline constexpr size_t kSectionCount = 280;
inline constexpr size_t kSectionOffset = 284;
inline constexpr size_t kTriangleCount = 288;
inline constexpr size_t kTriangleOffset = 292;
inline constexpr size_t kPlaneCount = 296;
inline constexpr size_t kPlaneOffset = 300;
inline constexpr size_t kNodeCount = 304;        // above 0: 64-byte vertices
inline constexpr size_t kNodeOffset = 308;
inline constexpr size_t kOwner = 312;            // run time
inline constexpr size_t kRunTimeRecords = 316;   // run time
inline constexpr size_t kPreviousMesh = 320;     // run time
inline constexpr size_t kRunTimeObject = 324;    // run time

// Defaults of a new mesh record.
inline constexpr float kDefaultRadius = 1.0f;
inline constexpr float kDefaultLodIn = 0.0f;
inline constexpr float kDefaultLodOut = 10000.0f;
inline constexpr int32_t kDefaultViewPlanes = 6;
inline constexpr int32_t kMaxViewPlanes = 6;

// ------------------------------------------------------------------ section table entry
inline constexpr size_t kSectionSize = 64;
inline constexpr size_t kSecFlags = 0;
inline constexpr size_t kSecMaterial = 4;        // record index in the file's run (low 16 bits)
inline constexpr size_t kSecVertexCount = 8;
inline constexpr size_t kSecVertexOffset = 12;
inline constexpr size_t kSecIndexCount = 16;
inline constexpr size_t kSecIndexOffset = 20;    // u16 indices into the section's vertices
inline constexpr size_t kSecMesh = 24;           // run time
inline constexpr size_t kSecState = 28;          // run time, cleared at load
inline constexpr size_t kSecReserved8 = 32;      // written 0, not read
inline constexpr size_t kSecZBias = 36;          // run time, cleared at load
inline constexpr size_t kSecReservedFrom = 40;   // words 10 to 15: written 0, not read

// Section flags a file may set; the loader clears every other bit.
inline constexpr uint32_t kSectionLitPerFace = 0x1;
inline constexpr uint32_t kSectionLitPerVertex = 0x2;
inline constexpr uint32_t kSectionUnlit = 0x4;      // set at load when neither 0x1 nor 0x2
inline constexpr uint32_t kSectionTriangleList = 0x8000;  // indices: list (else strip)
inline constexpr uint32_t kSectionFileBits =
    kSectionLitPerFace | kSectionLitPerVertex | kSectionUnlit | kSectionTriangleList;
inline constexpr uint32_t kMaxSectionVertices = 65536;  // 16-bit indices

// ------------------------------------------------------------------ triangle table entry
inline constexpr size_t kTriangleSize = 36;
inline constexpr size_t kTriVertices = 0;        // 3 x u16, within the section
inline constexpr size_t kTriAxis = 6;            // u16 projection axis 0..5
inline constexpr size_t kTriSection = 8;         // u32 section index
inline constexpr size_t kTriPlane = 12;          // u32 index into the plane table
inline constexpr size_t kTriCentroid = 16;       // 3 floats
inline constexpr size_t kTriRadius = 28;
inline constexpr size_t kTriPlaneDistance = 32;  // d of the plane n . x = d

// ------------------------------------------------------------------ plane table entry
inline constexpr size_t kPlaneSize = 16;         // unit normal x, y, z (to the front), d

// ------------------------------------------------------------------ node table entry
inline constexpr size_t kNodeSize = 80;          // name, 3x3 orientation, position
inline constexpr size_t kNodeNameSize = 32;
inline constexpr uint32_t kMaxNodes = 256;       // a vertex names its node in one byte

// ------------------------------------------------------------------ vertex
inline constexpr size_t kVertexSize48 = 48;
inline constexpr size_t kVertexSize64 = 64;
inline constexpr size_t kVtxPosition = 0;        // 3 floats
inline constexpr size_t kVtxNormal = 12;         // 3 floats
inline constexpr size_t kVtxColour = 24;         // u32 0xAARRGGBB; low byte: node index
inline constexpr size_t kVtxColour2 = 28;        // u32
inline constexpr size_t kVtxUv0 = 32;            // 2 floats
inline constexpr size_t kVtxUv1 = 40;            // 2 floats
inline constexpr size_t kVtxExtra = 48;          // 64-byte vertices: 4 spare floats

}  // namespace mts

// Mesh flags (the record's flag word).
namespace mesh_flags {
inline constexpr uint32_t kInside = 0x1;
inline constexpr uint32_t kOutside = 0x2;
inline constexpr uint32_t kCrossing = 0x4;
inline constexpr uint32_t kTestResults = kInside | kOutside | kCrossing;
inline constexpr uint32_t kWorldCornersCurrent = 0x8;
inline constexpr uint32_t kFullViewTest = 0x10;     // the box has extent on all three axes
inline constexpr uint32_t kFiled = 0x20;
inline constexpr uint32_t kCollisionTarget = 0x40;
inline constexpr uint32_t kSphereTarget = 0x80;
inline constexpr uint32_t kHatTarget = 0x100;
inline constexpr uint32_t kLit = 0x400;             // gathers lights (a section asks for lighting)
inline constexpr uint32_t kNoDepthBuffer = 0x2000;
inline constexpr uint32_t kShadowReceiver = 0x4000;
inline constexpr uint32_t kMorphing = 0x10000;
inline constexpr uint32_t kReflector = 0x20000;
inline constexpr uint32_t kAnimatedTextures = 0x80000;
inline constexpr uint32_t kReflective = 0x100000;
inline constexpr uint32_t kMorphTarget = 0x200000;
inline constexpr uint32_t kVertices64 = 0x800000;
inline constexpr uint32_t kKeepSections = 0x1000000;
inline constexpr uint32_t kShadowObject = 0x2000000;
inline constexpr uint32_t kBuffersExist = 0x8000000;
inline constexpr uint32_t kRelit = 0x10000000;
inline constexpr uint32_t kWorldCentreCurrent = 0x20000000;
inline constexpr uint32_t kMorphingToo = 0x80000000;
// The bits a file may carry; everything else is the engine's own state and is cleared
// (or computed) at load.
inline constexpr uint32_t kFileBits = kCollisionTarget | kSphereTarget | kHatTarget | kNoDepthBuffer |
                                      kShadowReceiver | kReflector | kMorphTarget | kShadowObject;
}  // namespace mesh_flags
