// HatTree: the prebuilt tree an installation ships beside a track scene. It holds the arrays
// of a finished build (polygons, nodes, the neighbour shortcut and the query index) under the
// key of the data the build collected; a build that collects the same data takes it whole
// instead of smoothing, refining and indexing again. Format: docs/ground-tree.md.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "dynamics/hat_builder.h"
#include "dynamics/hat_tree.h"
#include "engine/util/ascii.h"
#include "engine/util/byte_io.h"
#include "engine/util/data_file.h"
#include "platform/os/os_path.h"
#include "presentation/specialfx.h"
#include "shell/trace_log.h"

namespace {

constexpr char kPrebuiltTag[8] = {'V', 'T', 'H', 'A', 'T', 'B', 'L', 'T'};
constexpr uint32_t kPrebuiltFormat = 1;
// Raised whenever the build's steps make something else from the same collected data, so
// that trees shipped before no longer match.
constexpr uint64_t kBuildVersion = 1;
constexpr int32_t kMaxPrebuiltPolys = 1 << 24;
constexpr int kMaxPrebuiltDepth = 64;
constexpr size_t kMaxPrebuiltBytes = size_t{512} << 20;
constexpr uint32_t kMaxPartRanges = 32;  // one bit each in a candidate's need
// Record sizes as written.
constexpr uint64_t kPolyBytes = 6 * 8 + 9 * 4 + 2 + 1 + 4;
constexpr uint64_t kNodeBytes = 4 + 4 + 1 + 1 + 4;
constexpr uint64_t kNeighbourBytes = 6 * 4 + 4 + 3 * 8;
constexpr uint64_t kPartBytes = 4 + 4 + 2 + 2;
constexpr uint64_t kCandidateBytes = 8;
constexpr uint64_t kRangeBytes = 16;
constexpr uint64_t kHeaderBytes = 8 + 4 + 8 + 4 * 8 + 4 + 4 + 1 + 4 * 4;

}  // namespace

// Each array is filled as it is read (reserved, then appended to), so that its memory is
// written once rather than cleared first: fresh pages are most of what the reading costs.

// The file's bytes as the reader takes them, a record at a time: from memory, or from a file
// through one small buffer (the whole file is never held at once: it is as large as the tree).
class HatTree::PrebuiltSource {
 public:
  PrebuiltSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  PrebuiltSource(DataFile* file, uint64_t size) : file_(file), size_(size), buffer_(kChunk) {}
  uint64_t Remaining() const { return size_ - taken_; }
  // Bytes read from the file beyond those taken.
  size_t Unused() const { return end_ - begin_; }
  bool CanTake(uint64_t count, uint64_t itemSize) const { return itemSize == 0 || count <= Remaining() / itemSize; }
  // The next n bytes (at most kChunk) as a reader; a failed reader when fewer remain.
  ByteReader Take(size_t n) {
    ByteReader failed;
    failed.Fail();
    if (n > Remaining() || n > kChunk) return failed;
    const uint8_t* at = nullptr;
    if (file_ == nullptr) {
      at = data_ + taken_;
    } else {
      if (end_ - begin_ < n) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < n) {
          const size_t got = file_->Read(buffer_.data() + end_, buffer_.size() - end_);
          if (got == 0) return failed;
          end_ += got;
        }
      }
      at = buffer_.data() + begin_;
      begin_ += n;
    }
    taken_ += n;
    return ByteReader(at, n);
  }

 private:
  static constexpr size_t kChunk = 65536;
  const uint8_t* data_ = nullptr;
  DataFile* file_ = nullptr;
  uint64_t size_ = 0, taken_ = 0;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;
};

std::string HatTree::PrebuiltPath(const char* sceneFile) {
  std::string path(sceneFile ? sceneFile : "");
  std::string upper = path;
  for (char& c : upper) c = AsciiUpper(c);
  const size_t scn = upper.rfind(".SCN");
  if (scn == std::string::npos) return std::string();
  // The extension keeps the case of the scene's.
  return path.replace(scn, 4, path[scn + 1] == 's' ? ".htb" : ".HTB");
}

uint64_t HatTree::BuildKey(uint64_t collected, int mode, const TerrainMaterialTable& materials) {
  uint64_t h = collected;
  const auto mix = [&h](uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  };
  mix(kBuildVersion);
  mix(static_cast<uint32_t>(mode));
  mix(static_cast<uint32_t>(materials.GetCount()));
  for (int i = 0; i < materials.GetCount(); ++i) {
    const TerrainMaterial* m = materials.GetMaterial(i);
    mix(uint64_t{std::bit_cast<uint32_t>(m->dryGrip)} << 32 | std::bit_cast<uint32_t>(m->sink));
  }
  return h;
}

int HatTree::SavePrebuilt(const char* path, uint64_t key) const {
  ByteWriter out;
  out.Raw(kPrebuiltTag, sizeof(kPrebuiltTag));
  out.U32(kPrebuiltFormat);
  out.U64(key);
  out.F64(originX_);
  out.F64(inverseWidth_);
  out.F64(originZ_);
  out.F64(inverseDepth_);
  out.U32(static_cast<uint32_t>(polys_.size()));
  out.U32(static_cast<uint32_t>(nodes_.size()));
  out.U8(neighbourFirst_.empty() ? 0 : 1);
  out.U32(static_cast<uint32_t>(neighbours_.size()));
  out.U32(static_cast<uint32_t>(queryParts_.size()));
  out.U32(static_cast<uint32_t>(queryCandidates_.size()));
  out.U32(static_cast<uint32_t>(queryRanges_.size()));
  for (const HatPoly& p : polys_) {
    for (double v : {p.a, p.b, p.c, p.d, p.e, p.f}) out.F64(v);
    for (const auto& edge : p.edges)
      for (float v : edge) out.F32(v);
    out.U16(p.materialIndex);
    out.U8(p.noReuse);
    out.U32(p.firstNeighbour);
  }
  for (const HatNode& n : nodes_) {
    out.F32(n.min);
    out.F32(n.max);
    out.I8(static_cast<int8_t>(n.kind));
    out.I8(static_cast<int8_t>(n.direction));
    out.U32(n.kind >= 0 ? static_cast<uint32_t>(n.children - nodes_.data())
                        : static_cast<uint32_t>(n.polys - polys_.data()));
  }
  for (uint32_t first : neighbourFirst_) out.U32(first);
  for (const Neighbour& n : neighbours_) {
    for (const auto& edge : n.edges)
      for (float v : edge) out.F32(v);
    out.U32(n.poly);
    for (double v : n.inner) out.F64(v);
  }
  for (const QueryPart& p : queryParts_) {
    out.U32(p.firstCandidate);
    out.U32(p.firstRange);
    out.U16(p.candidates);
    out.U16(p.ranges);
  }
  for (const QueryCandidate& c : queryCandidates_) {
    out.U32(c.need);
    out.U32(c.poly);
  }
  for (const QueryRange& r : queryRanges_) {
    out.F32(r.s);
    out.F32(r.c);
    out.F32(r.min);
    out.F32(r.max);
  }
  DataFile f;
  bool written = false;
  if (f.OpenWrite(path, DataFile::kPlain, false, true)) {
    written = f.Write(out.Bytes().data(), out.Size()) == out.Size();
    written = f.Close() && written;
  }
  if (!written) {
    TRACE(1, "Could not write %s", path);
    return -1;
  }
  return 0;
}

int HatTree::LoadPrebuilt(const char* path, uint64_t key, const TerrainMaterialTable& materials) {
  os::FileInfo info;
  DataFile file;
  if (!os::GetFileInfo(path, &info) || info.isDirectory || info.size > kMaxPrebuiltBytes || !file.OpenRead(path, false)) {
    Clear();
    return -1;
  }
  PrebuiltSource source(&file, info.size);
  int result = ReadPrebuilt(source, key, materials);
  // The file must end where its size said (a file that grew, or a gzip file, does not).
  uint8_t more = 0;
  if (result == 0 && (source.Unused() != 0 || file.Read(&more, 1) != 0)) {
    Clear();
    result = -1;
  }
  file.Close();
  if (result != 0) TRACE(2, "HAT: prebuilt tree %s not taken (made from other data, or damaged)", path);
  return result;
}

int HatTree::LoadPrebuiltBytes(const uint8_t* data, size_t size, uint64_t key, const TerrainMaterialTable& materials) {
  PrebuiltSource source(data, size);
  return ReadPrebuilt(source, key, materials);
}

int HatTree::ReadPrebuilt(PrebuiltSource& source, uint64_t key, const TerrainMaterialTable& materials) {
  Clear();
  BuildSineTable();
  auto fail = [&] {
    Clear();
    return -1;
  };
  ByteReader in = source.Take(kHeaderBytes);
  char tag[sizeof(kPrebuiltTag)];
  in.Bytes(tag, sizeof(tag));
  const uint32_t format = in.U32();
  const uint64_t fileKey = in.U64();
  const double originX = in.F64(), inverseWidth = in.F64(), originZ = in.F64(), inverseDepth = in.F64();
  const uint32_t polyCount = in.U32(), nodeCount = in.U32();
  const uint8_t shortcut = in.U8();
  const uint32_t neighbourCount = in.U32(), partCount = in.U32(), candidateCount = in.U32(), rangeCount = in.U32();
  if (!in.Ok() || std::memcmp(tag, kPrebuiltTag, sizeof(tag)) != 0 || format != kPrebuiltFormat || fileKey != key)
    return fail();
  if (polyCount > static_cast<uint32_t>(kMaxPrebuiltPolys) ||
      nodeCount != static_cast<uint32_t>(NodeCount(static_cast<int>(polyCount))) || shortcut > 1 ||
      partCount != (nodeCount > 0 ? static_cast<uint32_t>(kCells * kParts * kParts) : 0u) ||
      (shortcut == 0 && neighbourCount != 0)) {
    return fail();
  }
  // Polygons.
  if (!source.CanTake(polyCount, kPolyBytes)) return fail();
  polys_.resize(polyCount);
  for (HatPoly& p : polys_) {
    in = source.Take(kPolyBytes);
    for (double* v : {&p.a, &p.b, &p.c, &p.d, &p.e, &p.f}) *v = in.F64();
    for (auto& edge : p.edges)
      for (float& v : edge) v = in.F32();
    p.materialIndex = in.U16();
    p.material = materials.GetMaterial(p.materialIndex);
    p.noReuse = in.U8();
    p.firstNeighbour = in.U32();
    if (!in.Ok() || p.material == nullptr || p.noReuse > 1 || p.firstNeighbour > neighbourCount) return fail();
  }
  // Nodes: every interior node's children are a pair after it, every node but the root is
  // some node's child exactly once, and no chain is deeper than the descent may recurse.
  if (!source.CanTake(nodeCount, kNodeBytes)) return fail();
  nodes_.resize(nodeCount);
  std::vector<int8_t> depth(nodeCount, -1);
  if (nodeCount > 0) depth[0] = 0;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    HatNode& n = nodes_[i];
    in = source.Take(kNodeBytes);
    n.min = in.F32();
    n.max = in.F32();
    n.kind = in.I8();
    n.direction = in.I8();
    const uint32_t link = in.U32();
    if (!in.Ok() || depth[i] < 0) return fail();
    if (n.kind == 0 || n.kind == 1) {
      if (n.direction < 0 || n.direction > 7 || link <= i || link >= nodeCount - 1 || depth[i] >= kMaxPrebuiltDepth ||
          depth[link] >= 0 || depth[link + 1] >= 0) {
        return fail();
      }
      depth[link] = depth[link + 1] = static_cast<int8_t>(depth[i] + 1);
      n.children = &nodes_[link];
    } else if (n.kind == HatNode::kOneLeaf || n.kind == HatNode::kTwoLeaf) {
      if (n.direction != -1 || link > polyCount || polyCount - link < static_cast<uint32_t>(-n.kind)) return fail();
      n.polys = &polys_[link];
    } else {
      return fail();
    }
  }
  // The neighbour shortcut.
  if (shortcut != 0) {
    if (!source.CanTake(uint64_t{polyCount} + 1, 4)) return fail();
    neighbourFirst_.resize(size_t{polyCount} + 1);
    for (uint32_t i = 0; i <= polyCount; ++i) {
      in = source.Take(4);
      const uint32_t first = in.U32();
      const uint32_t before = i == 0 ? 0 : neighbourFirst_[i - 1];
      if (!in.Ok() || first < before || first > neighbourCount || (i < polyCount && polys_[i].firstNeighbour != first))
        return fail();
      neighbourFirst_[i] = first;
    }
    if (neighbourFirst_[0] != 0 || neighbourFirst_[polyCount] != neighbourCount) return fail();
    if (!source.CanTake(neighbourCount, kNeighbourBytes)) return fail();
    neighbours_.reserve(neighbourCount);
    for (uint32_t i = 0; i < neighbourCount; ++i) {
      Neighbour& n = neighbours_.emplace_back();
      in = source.Take(kNeighbourBytes);
      for (auto& edge : n.edges)
        for (float& v : edge) v = in.F32();
      n.poly = in.U32();
      for (double& v : n.inner) v = in.F64();
      if (!in.Ok() || n.poly >= polyCount) return fail();
    }
  }
  // The query index.
  if (!source.CanTake(partCount, kPartBytes)) return fail();
  queryParts_.reserve(partCount);
  for (uint32_t i = 0; i < partCount; ++i) {
    QueryPart& p = queryParts_.emplace_back();
    in = source.Take(kPartBytes);
    p.firstCandidate = in.U32();
    p.firstRange = in.U32();
    p.candidates = in.U16();
    p.ranges = in.U16();
    if (!in.Ok()) return fail();
    if (p.candidates == kDescend) continue;
    if (p.firstCandidate > candidateCount || candidateCount - p.firstCandidate < p.candidates ||
        p.firstRange > rangeCount || rangeCount - p.firstRange < p.ranges || p.ranges > kMaxPartRanges) {
      return fail();
    }
  }
  if (!source.CanTake(candidateCount, kCandidateBytes)) return fail();
  queryCandidates_.reserve(candidateCount);
  for (uint32_t i = 0; i < candidateCount; ++i) {
    QueryCandidate& c = queryCandidates_.emplace_back();
    in = source.Take(kCandidateBytes);
    c.need = in.U32();
    c.poly = in.U32();
    if (!in.Ok() || c.poly >= polyCount) return fail();
  }
  if (!source.CanTake(rangeCount, kRangeBytes)) return fail();
  queryRanges_.reserve(rangeCount);
  for (uint32_t i = 0; i < rangeCount; ++i) {
    QueryRange& r = queryRanges_.emplace_back();
    in = source.Take(kRangeBytes);
    r.s = in.F32();
    r.c = in.F32();
    r.min = in.F32();
    r.max = in.F32();
    if (!in.Ok()) return fail();
  }
  if (source.Remaining() != 0) return fail();
  originX_ = originX;
  inverseWidth_ = inverseWidth;
  originZ_ = originZ;
  inverseDepth_ = inverseDepth;
  FillCellRoots(false);
  return 0;
}
