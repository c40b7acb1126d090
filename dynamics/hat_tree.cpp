// HatTree: queries, the grid and its cell roots, the split tree and the cache file. The
// build-time records (vertices, triangles, smoothing, refinement) are in hat_builder.cpp.
#include "dynamics/hat_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dynamics/hat_builder.h"
#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "engine/util/byte_io.h"
#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

constexpr double kPiOver14 = 3.14159265358979323846 / 14.0;
// The most polygons a cache file may declare (a tree of this size is far beyond any track).
constexpr int32_t kMaxCachePolys = 1 << 24;
// The most bytes read from a cache file.
constexpr size_t kMaxCacheBytes = size_t{512} << 20;
constexpr int kMaxCacheDepth = 64;
constexpr size_t kPolyRecordSize = 34;
constexpr size_t kVertexRecordSize = 16;
constexpr uint64_t kIndexMask = (uint64_t{1} << 21) - 1;
// Our trailer after the tree: a tag and a hash of the full scene path.
constexpr char kTrailerTag[8] = {'V', 'T', 'H', 'A', 'T', 'S', 'C', 'N'};

// 64-bit FNV-1a of the scene path upper-cased with "\" separators.
uint64_t ScenePathHash(const char* path) {
  uint64_t h = 1469598103934665603ull;
  for (const char* p = path ? path : ""; *p != '\0'; ++p) {
    char c = *p == '/' ? '\\' : *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Modification time with its nanoseconds; a missing file is -1.
struct FileTime {
  int64_t seconds = -1;
  int32_t nanoseconds = 0;
  bool operator<(const FileTime& o) const {
    return seconds < o.seconds || (seconds == o.seconds && nanoseconds < o.nanoseconds);
  }
};

FileTime TimeOf(const std::string& path) {
  os::FileInfo info;
  FileTime t;
  if (!path.empty() && os::GetFileInfo(path.c_str(), &info) && !info.isDirectory) {
    t.seconds = info.lastWriteTime;
    t.nanoseconds = info.lastWriteNanoseconds;
  }
  return t;
}

// Switches the emulated control word to double precision for the build when the program
// runs at single precision, and back afterwards.
class DoublePrecisionScope {
 public:
  DoublePrecisionScope() {
    single_ = (FpuControlWord() & kFpuPrecisionMask) == kFpuPrecisionSingle;
    if (single_) SetFpuPrecision(kFpuPrecisionDouble);
  }
  ~DoublePrecisionScope() {
    if (single_) LoadFpuPrecision(kFpuPrecisionSingle);
  }

 private:
  bool single_ = false;
};

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

struct CacheReadState {
  int nextNode = 0;
  int nextPoly = 0;
  int vertexCount = 0;
  const std::vector<float>* vx = nullptr;
  const std::vector<double>* vy = nullptr;
  const std::vector<float>* vz = nullptr;
};

HatTree& GetHatTree() {
  static HatTree tree;
  return tree;
}

HatTree::HatTree() { Clear(); }
HatTree::~HatTree() { Clear(); }

void HatTree::Clear() {
  ++generation_;
  std::vector<HatPoly>().swap(polys_);
  std::vector<HatNode>().swap(nodes_);
  originX_ = inverseWidth_ = originZ_ = inverseDepth_ = 0.0;
  std::fill(std::begin(cellRoots_), std::end(cellRoots_), nullptr);
  std::vector<QueryPart>().swap(queryParts_);
  std::vector<QueryCandidate>().swap(queryCandidates_);
  std::vector<QueryRange>().swap(queryRanges_);
  std::vector<uint32_t>().swap(neighbourFirst_);
  std::vector<Neighbour>().swap(neighbours_);
}

void HatTree::BuildSineTable() {
  for (int k = 0; k < 8; ++k) sines_[k] = static_cast<float>(std::sin(k * kPiOver14));
  sines_[7] = 1.0f;
}

int HatTree::NodeCount(int n) {
  if (n <= 0) return 0;
  if (n <= 2) return 1;
  return NodeCount(n - n / 2) + 1 + NodeCount(n / 2);
}

std::string HatTree::CachePath(const char* userDataDir, const char* sceneFile) {
  std::string name(sceneFile ? sceneFile : "");
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return std::string(userDataDir ? userDataDir : "") + "HAT\\" + name + ".hat";
}

// ---------------------------------------------------------------------------- build

void HatTree::Build(int mode) {
  const PlayerFile& profile = GetPlayerFile();
  HatSceneSettings settings;
  settings.sceneFile = profile.scene.sceneFile.Get();
  settings.userDataDir = GetConfig().GetUserDataDir();
  char ini[256];
  GetTerrainIniPath(ini, sizeof(ini));
  settings.terrainIniPath = ini;
  settings.alwaysRebuild = profile.graphics.alwaysRebuildHAT.Get() != 0;
  BuildFromScene(mode, GetVidMan().GetTrackScene(), settings, GetSpecialFX().GetTerrainMaterials());
}

void HatTree::BuildFromScene(int mode, Scene* scene, const HatSceneSettings& settings,
                             const TerrainMaterialTable& materials) {
  DoublePrecisionScope precision;
  Clear();
  BuildSineTable();
  loadedFromCache_ = loadedPrebuilt_ = cacheWritten_ = false;
  const std::string cachePath = CachePath(settings.userDataDir.c_str(), settings.sceneFile.c_str());
  Builder builder(materials);
  if (!settings.alwaysRebuild) {
    // The tree shipped beside the scene, when it was built from the very triangles this build
    // would collect: the same tree a build would make, without the build.
    const std::string prebuilt = PrebuiltPath(settings.sceneFile.c_str());
    if (!prebuilt.empty() && os::FileExists(prebuilt.c_str())) {
      if (LoadPrebuilt(prebuilt.c_str(), BuildKey(builder.SceneFingerprint(scene), mode, materials), materials) == 0) {
        loadedPrebuilt_ = true;
        return;
      }
      BuildSineTable();
    }
    std::string archive = settings.sceneFile;
    for (char& c : archive) c = AsciiUpper(c);
    const size_t scn = archive.find(".SCN");
    if (scn != std::string::npos) {
      archive.replace(scn, 4, ".MAS");
      const FileTime cache = TimeOf(cachePath);
      if (TimeOf(settings.sceneFile) < cache && TimeOf(archive) < cache &&
          TimeOf(settings.terrainIniPath) < cache) {
        if (LoadCache(cachePath.c_str(), settings.sceneFile.c_str(), materials) == 0) {
          loadedFromCache_ = true;
          return;
        }
        Clear();
      }
    }
  }
  const size_t slash = cachePath.find_last_of("\\/");
  if (slash != std::string::npos) os::MakeDirectories(cachePath.substr(0, slash).c_str());
  if (scene != nullptr) builder.CollectScene(*scene);
  // A quit request abandons the build: the session is ending and the tree stays empty.
  if (!PrepareRemembered(builder, mode)) {
    TRACE(2, "HAT build abandoned on a quit request");
    return;
  }
  Finish(builder, cachePath.c_str(), settings.sceneFile.c_str());
}

namespace {

// The last scene build's collected data (before) and its prepared data (after), for the mode.
// Preparing reads the builder's data alone (the triangles' material numbers, never the
// materials), so the same data before gives the same data after.
struct PreparedBuild {
  bool valid = false;
  int mode = -1;
  HatTree::Builder::State before, after;
};

PreparedBuild& LastPreparedBuild() {
  static PreparedBuild last;
  return last;
}

}  // namespace

// Smoothing and refinement are most of a build (the collection, the arrays and the cache file
// are the rest), and a process often builds the same scene again: each race harness starts a
// game with a fresh user folder, so the first session of each builds the demo oval anew. The
// process keeps the last build's data before and after preparing; a build that collected the
// same data, bit for bit, in the same mode takes the prepared data instead of preparing again.
// A quit request still abandons it, as preparing would at its first check.
bool HatTree::PrepareRemembered(Builder& builder, int mode) {
  PreparedBuild& last = LastPreparedBuild();
  if (last.valid && last.mode == mode && builder.Holds(last.before)) {
    if (os::StopRequested()) return false;
    builder.LoadState(last.after);
    return true;
  }
  Builder::State before = builder.SaveState();
  if (!builder.Prepare(mode)) return false;
  last.valid = true;
  last.mode = mode;
  last.before = std::move(before);
  last.after = builder.SaveState();
  return true;
}

void HatTree::BuildFromList(int mode, const std::vector<HatInputTriangle>& triangles,
                            const TerrainMaterialTable& materials, const char* cachePath,
                            const char* sceneKey) {
  DoublePrecisionScope precision;
  Clear();
  BuildSineTable();
  loadedFromCache_ = loadedPrebuilt_ = cacheWritten_ = false;
  Builder builder(materials);
  builder.CollectList(triangles);
  if (!builder.Prepare(mode)) return;
  Finish(builder, cachePath, sceneKey);
}

int HatTree::WritePrebuilt(int mode, Scene* scene, const TerrainMaterialTable& materials, const char* path) {
  DoublePrecisionScope precision;
  Clear();
  BuildSineTable();
  loadedFromCache_ = loadedPrebuilt_ = cacheWritten_ = false;
  Builder builder(materials);
  const uint64_t key = BuildKey(builder.SceneFingerprint(scene), mode, materials);
  if (scene != nullptr) builder.CollectScene(*scene);
  if (!builder.Prepare(mode)) return -1;
  Finish(builder, nullptr, nullptr);
  return SavePrebuilt(path, key);
}

// Grid, arrays (and the cache file when a path is given), then the cell roots.
void HatTree::Finish(Builder& builder, const char* cachePath, const char* sceneKey) {
  builder.ComputeGrid(&originX_, &inverseWidth_, &originZ_, &inverseDepth_);
  std::vector<float> corners;
  SaveCache(cachePath, builder, sceneKey, &corners);
  FillCellRoots();
  BuildNeighbours(corners);
}

int HatTree::SaveCache(const char* path, Builder& builder, const char* sceneKey, std::vector<float>* corners) {
  ByteWriter out;
  builder.FillArrays(polys_, nodes_, sines_, &out, corners);
  if (path == nullptr) return 0;
  if (builder.VertexCount() > kMaxVertices) {
    TRACE(1, "HAT cache not written: %d vertices do not fit its 21-bit indices", builder.VertexCount());
    return 0;
  }
  // Header, grid and counts go before what FillArrays wrote (vertices and tree).
  ByteWriter file;
  file.Raw(kHeader, kHeaderSize);
  file.F64(originX_);
  file.F64(inverseWidth_);
  file.F64(originZ_);
  file.F64(inverseDepth_);
  file.I32(GetPolyCount());
  file.I32(GetNodeCount());
  file.I32(builder.VertexCount());
  file.Raw(out.Bytes().data(), out.Size());
  file.Raw(kTrailerTag, sizeof(kTrailerTag));
  file.U64(ScenePathHash(sceneKey));
  DeleteFileForced(path);
  DataFile f;
  if (f.OpenWrite(path, DataFile::kGzipBest, false, true)) {
    const bool written = f.Write(file.Bytes().data(), file.Size()) == file.Size();
    cacheWritten_ = f.Close() && written;
  }
  if (!cacheWritten_) TRACE(1, "Could not write %s", path);
  return 0;
}

// ---------------------------------------------------------------------------- cell roots

void HatTree::FillCellRoots(bool buildIndex) {
  std::fill(std::begin(cellRoots_), std::end(cellRoots_), nullptr);
  if (nodes_.empty()) return;
  const double width = inverseWidth_ != 0.0 ? 1.0 / inverseWidth_ : 0.0;
  const double depth = inverseDepth_ != 0.0 ? 1.0 / inverseDepth_ : 0.0;
  for (int ix = 0; ix < kGridSize; ++ix) {
    for (int iz = 0; iz < kGridSize; ++iz) {
      const double x0 = originX_ + (ix - 0.5) * width, x1 = originX_ + (ix + 0.5) * width;
      const double z0 = originZ_ + (iz - 0.5) * depth, z1 = originZ_ + (iz + 0.5) * depth;
      const double xs[4] = {x0, x1, x0, x1}, zs[4] = {z0, z0, z1, z1};
      const HatNode* node = &nodes_[0];
      while (node != nullptr && node->kind >= 0) {
        const float s = sines_[node->direction];
        const float c = node->kind == 0 ? sines_[7 - node->direction] : -sines_[7 - node->direction];
        auto outside = [&](const HatNode& child) {
          int below = 0, above = 0;
          for (int k = 0; k < 4; ++k) {
            const float p = s * static_cast<float>(xs[k]) + c * static_cast<float>(zs[k]);
            below += p < child.min;
            above += p > child.max;
          }
          return below == 4 || above == 4;
        };
        const bool out0 = outside(node->children[0]), out1 = outside(node->children[1]);
        if (out0 && out1) {
          node = nullptr;
        } else if (out0) {
          node = &node->children[1];
        } else if (out1) {
          node = &node->children[0];
        } else {
          break;
        }
      }
      cellRoots_[ix * kGridSize + iz] = node;
    }
  }
  if (buildIndex) BuildQueryIndex();
}


// ---------------------------------------------------------------------------- query index

// The limits of one part of a cell (a part beyond them is answered by a descent) and of the
// whole index (the parts after it is full are answered by descents).
constexpr size_t kMaxPartCandidates = 128;
constexpr size_t kMaxPartRanges = 32;  // one bit each in a candidate's need
constexpr int kMaxCellVisits = 1 << 15;
constexpr long kMaxIndexVisits = long{1} << 20;
constexpr size_t kMaxIndexCandidates = size_t{1} << 21;

// One cell's parts while their lists are made: the parts' spans along x and z (widened by
// more than a point's projection can be off in single precision, so a range a part settles
// is settled for every point of it) and their candidate and range lists.
struct HatTree::CellIndexBuild {
  static constexpr int kCount = kParts * kParts;
  double x[kParts][2], z[kParts][2];
  std::vector<QueryCandidate> candidates[kCount];
  std::vector<QueryRange> ranges[kCount];
  uint64_t failed = 0;
  int visits = 0;
};

void HatTree::IndexCell(const HatNode* node, uint64_t active, const uint32_t* need, CellIndexBuild& build) {
  if (++build.visits > kMaxCellVisits) {
    build.failed = ~uint64_t{0};
    return;
  }
  active &= ~build.failed;
  if (node->kind < 0) {
    const int count = node->kind == HatNode::kTwoLeaf ? 2 : 1;
    const uint32_t first = static_cast<uint32_t>(node->polys - polys_.data());
    for (uint64_t bits = active; bits != 0; bits &= bits - 1) {
      const int part = std::countr_zero(bits);
      for (int i = 0; i < count; ++i) build.candidates[part].push_back(QueryCandidate{need[part], first + i});
      if (build.candidates[part].size() > kMaxPartCandidates) build.failed |= uint64_t{1} << part;
    }
    return;
  }
  const float s = sines_[node->direction];
  const float c = node->kind == 0 ? sines_[7 - node->direction] : -sines_[7 - node->direction];
  // A part's projection is the sum of its x span's and its z span's.
  double xlo[kParts], xhi[kParts], zlo[kParts], zhi[kParts];
  for (int i = 0; i < kParts; ++i) {
    const double x0 = static_cast<double>(s) * build.x[i][0], x1 = static_cast<double>(s) * build.x[i][1];
    const double z0 = static_cast<double>(c) * build.z[i][0], z1 = static_cast<double>(c) * build.z[i][1];
    xlo[i] = std::min(x0, x1);
    xhi[i] = std::max(x0, x1);
    zlo[i] = std::min(z0, z1);
    zhi[i] = std::max(z0, z1);
  }
  uint32_t childNeed[CellIndexBuild::kCount];
  for (int k = 0; k < 2; ++k) {
    const HatNode& child = node->children[k];
    uint64_t reach = 0;
    for (uint64_t bits = active & ~build.failed; bits != 0; bits &= bits - 1) {
      const int part = std::countr_zero(bits);
      const double lo = xlo[part / kParts] + zlo[part % kParts], hi = xhi[part / kParts] + zhi[part % kParts];
      if (hi < child.min || lo > child.max) continue;  // no point of the part reaches it
      childNeed[part] = need[part];
      if (!(lo >= child.min && hi <= child.max)) {
        // The part does not settle this range: its points check it.
        std::vector<QueryRange>& ranges = build.ranges[part];
        if (ranges.size() >= kMaxPartRanges) {
          build.failed |= uint64_t{1} << part;
          continue;
        }
        childNeed[part] |= uint32_t{1} << ranges.size();
        ranges.push_back(QueryRange{s, c, child.min, child.max});
      }
      reach |= uint64_t{1} << part;
    }
    if (reach != 0) IndexCell(&child, reach, childNeed, build);
  }
}

void HatTree::BuildQueryIndex() {
  static_assert(kParts * kParts <= 64, "a cell's parts are bits of one word");
  std::vector<QueryPart>().swap(queryParts_);
  std::vector<QueryCandidate>().swap(queryCandidates_);
  std::vector<QueryRange>().swap(queryRanges_);
  if (nodes_.empty()) return;
  queryParts_.resize(static_cast<size_t>(kCells) * kParts * kParts);
  // The span of a part along one axis. A zero inverse puts every x (or z) into one column
  // (row): the part spans everything.
  auto span = [](double origin, double inverse, int cell, int part, double out[2]) {
    const double size = inverse != 0.0 ? 1.0 / inverse : 0.0;
    const double e0 = origin + (cell - 0.5 + static_cast<double>(part) / kParts) * size;
    const double e1 = origin + (cell - 0.5 + static_cast<double>(part + 1) / kParts) * size;
    if (inverse == 0.0 || !std::isfinite(e0) || !std::isfinite(e1) || std::fabs(e0) > 1e15 || std::fabs(e1) > 1e15) {
      out[0] = -1e300;
      out[1] = 1e300;
      return;
    }
    const double widen = 1e-3 + 1e-6 * std::max(std::fabs(e0), std::fabs(e1));
    out[0] = std::min(e0, e1) - widen;
    out[1] = std::max(e0, e1) + widen;
  };
  auto build = std::make_unique<CellIndexBuild>();
  long visits = 0;
  const uint32_t noNeed[CellIndexBuild::kCount] = {};
  for (int cell = 0; cell < kCells; ++cell) {
    const HatNode* root = cellRoots_[cell];
    if (root == nullptr) continue;
    const int column = cell / kGridSize, row = cell % kGridSize;
    for (int i = 0; i < kParts; ++i) {
      span(originX_, inverseWidth_, column, i, build->x[i]);
      span(originZ_, inverseDepth_, row, i, build->z[i]);
    }
    for (int part = 0; part < CellIndexBuild::kCount; ++part) {
      build->candidates[part].clear();
      build->ranges[part].clear();
    }
    build->failed = visits < kMaxIndexVisits ? 0 : ~uint64_t{0};
    build->visits = 0;
    if (build->failed == 0) IndexCell(root, ~uint64_t{0} >> (64 - CellIndexBuild::kCount), noNeed, *build);
    visits += build->visits;
    for (int part = 0; part < CellIndexBuild::kCount; ++part) {
      QueryPart& out = queryParts_[static_cast<size_t>(cell) * CellIndexBuild::kCount + part];
      const std::vector<QueryCandidate>& candidates = build->candidates[part];
      if ((build->failed >> part & 1) != 0 || queryCandidates_.size() + candidates.size() > kMaxIndexCandidates) {
        out.candidates = kDescend;
        continue;
      }
      out.firstCandidate = static_cast<uint32_t>(queryCandidates_.size());
      out.firstRange = static_cast<uint32_t>(queryRanges_.size());
      out.candidates = static_cast<uint16_t>(candidates.size());
      out.ranges = static_cast<uint16_t>(build->ranges[part].size());
      queryCandidates_.insert(queryCandidates_.end(), candidates.begin(), candidates.end());
      queryRanges_.insert(queryRanges_.end(), build->ranges[part].begin(), build->ranges[part].end());
    }
  }
}

// ---------------------------------------------------------------------------- neighbours

namespace {

// The plan-view distance from a point to a triangle (0 inside or on it).
double DistanceToTriangle(double px, double pz, const double x[3], const double z[3]) {
  const double area = (x[1] - x[0]) * (z[2] - z[0]) - (x[2] - x[0]) * (z[1] - z[0]);
  bool inside = area != 0.0;
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double ex = x[j] - x[i], ez = z[j] - z[i];
    const double side = ex * (pz - z[i]) - ez * (px - x[i]);
    if (side * area < 0.0) inside = false;
    const double length2 = ex * ex + ez * ez;
    double t = length2 > 0.0 ? ((px - x[i]) * ex + (pz - z[i]) * ez) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(px - (x[i] + t * ex), pz - (z[i] + t * ez)));
  }
  return inside ? 0.0 : best;
}

// How far the region a polygon's edge test admits (its three half-planes with the float
// coefficients) can reach beyond its true corners' triangle: the farthest corner of the
// lines' triangle from the true one. -1 when the half-planes may bound no finite region.
double EdgeTestOvershoot(const HatPoly& poly, const float* corners) {
  double a[3], b[3], c[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = poly.edges[i][0];
    b[i] = poly.edges[i][1];
    c[i] = poly.edges[i][2];
  }
  // The normals must surround the origin (every pair turning the same way): then the region
  // lies within the lines' triangle.
  const double turns[3] = {a[0] * b[1] - a[1] * b[0], a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2]};
  if (!((turns[0] > 0.0 && turns[1] > 0.0 && turns[2] > 0.0) || (turns[0] < 0.0 && turns[1] < 0.0 && turns[2] < 0.0)))
    return -1.0;
  double x[3], z[3];
  for (int k = 0; k < 3; ++k) {
    x[k] = corners[2 * k];
    z[k] = corners[2 * k + 1];
  }
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double det = a[i] * b[j] - a[j] * b[i];
    const double px = (c[i] * b[j] - c[j] * b[i]) / det;
    const double pz = (a[i] * c[j] - a[j] * c[i]) / det;
    if (!std::isfinite(px) || !std::isfinite(pz)) return -1.0;
    largest = std::max(largest, DistanceToTriangle(px, pz, x, z));
  }
  return largest;
}

}  // namespace

// The shortcut's margin: a point at least this far inside every edge line of a polygon that
// overlaps no other lies in no other polygon's edge test. The true triangles of two such
// polygons meet only along edges (the overlap marks let through slivers of a millimetre at
// most), and each edge test reaches no farther than its overshoot beyond its true triangle;
// so a point deeper than twice the largest overshoot, with room to spare, is in the one
// polygon alone. The descent reaches that polygon from the point (its ranges hold the
// point's projection with centimetres to spare), so a full query would answer with it too.
constexpr double kShortcutSpare = 0.02;
constexpr double kMaxOvershoot = 0.25;

void HatTree::BuildNeighbours(const std::vector<float>& corners) {
  std::vector<uint32_t>().swap(neighbourFirst_);
  std::vector<Neighbour>().swap(neighbours_);
  const size_t n = polys_.size();
  if (n == 0 || corners.size() != n * 6 || n > (size_t{1} << 31)) return;
  double overshoot = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double r = EdgeTestOvershoot(polys_[i], &corners[i * 6]);
    if (!(r >= 0.0 && r <= kMaxOvershoot)) return;  // no shortcut for this tree
    overshoot = std::max(overshoot, r);
  }
  const double margin = 2.0 * overshoot + kShortcutSpare;
  std::vector<double> inner(n * 3);
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      const double ex = polys_[i].edges[k][0], ez = polys_[i].edges[k][1], ec = polys_[i].edges[k][2];
      inner[i * 3 + k] = ec + margin * std::sqrt(ex * ex + ez * ez);
    }
  }
  // The polygons at each corner position.
  auto key = [](float x, float z) {
    if (x == 0.0f) x = 0.0f;  // one key for both zeros
    if (z == 0.0f) z = 0.0f;
    return uint64_t{std::bit_cast<uint32_t>(x)} << 32 | std::bit_cast<uint32_t>(z);
  };
  std::vector<std::pair<uint64_t, uint32_t>> at;
  at.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    if (polys_[i].noReuse != 0) continue;
    for (int k = 0; k < 3; ++k) at.emplace_back(key(corners[i * 6 + 2 * k], corners[i * 6 + 2 * k + 1]), static_cast<uint32_t>(i));
  }
  std::sort(at.begin(), at.end());
  std::vector<uint32_t> first(n + 1, 0);
  std::vector<Neighbour> list;
  list.reserve(n * 3);
  std::vector<uint32_t> mine;
  std::vector<std::pair<int, uint32_t>> order;  // (minus the corners shared, polygon)
  for (size_t i = 0; i < n; ++i) {
    first[i] = static_cast<uint32_t>(list.size());
    if (polys_[i].noReuse != 0) continue;
    mine.clear();
    for (int k = 0; k < 3; ++k) {
      const uint64_t corner = key(corners[i * 6 + 2 * k], corners[i * 6 + 2 * k + 1]);
      auto it = std::lower_bound(at.begin(), at.end(), std::make_pair(corner, uint32_t{0}));
      for (; it != at.end() && it->first == corner; ++it) {
        if (it->second != i) mine.push_back(it->second);
      }
    }
    std::sort(mine.begin(), mine.end());
    order.clear();
    for (size_t k = 0; k < mine.size();) {
      size_t end = k;
      while (end < mine.size() && mine[end] == mine[k]) ++end;
      order.emplace_back(-static_cast<int>(end - k), mine[k]);
      k = end;
    }
    std::sort(order.begin(), order.end());
    for (const auto& [shared, j] : order) {
      if (shared > -2) break;  // the polygons across its edges only: a point moves on to one of them
      Neighbour entry;
      for (int k = 0; k < 3; ++k) {
        entry.edges[k][0] = polys_[j].edges[k][0];
        entry.edges[k][1] = polys_[j].edges[k][1];
        entry.inner[k] = inner[static_cast<size_t>(j) * 3 + k];
      }
      entry.poly = j;
      list.push_back(entry);
    }
  }
  first[n] = static_cast<uint32_t>(list.size());
  for (size_t i = 0; i < n; ++i) polys_[i].firstNeighbour = first[i];
  neighbourFirst_ = std::move(first);
  neighbours_ = std::move(list);
}

// ---------------------------------------------------------------------------- queries

void HatTree::Descend(const HatNode* node, HatQuery& q) const {
  const float x = static_cast<float>(q.x), z = static_cast<float>(q.z);
  while (node != nullptr) {
    if (node->kind < 0) {
      const int n = node->kind == HatNode::kTwoLeaf ? 2 : 1;
      for (int i = 0; i < n; ++i) HoldsPoint(node->polys[i], q);
      return;
    }
    const float s = sines_[node->direction];
    const float c = sines_[7 - node->direction];
    const float p = node->kind == 0 ? s * x + c * z : s * x - c * z;
    const HatNode& first = node->children[0];
    const HatNode& second = node->children[1];
    if (first.min <= p && p <= first.max) Descend(&first, q);
    node = (second.min <= p && p <= second.max) ? &second : nullptr;
  }
}

// A cached polygon is taken only from this tree's own polygons (TakesCached): a car keeps its
// wheels' polygons across a rebuild or a reload of the ground, which frees the old ones.
const HatPoly* HatTree::Search(HatQuery& q, const HatPoly* previous) const {
  q.polygon = nullptr;
  // Round to nearest in the current rounding mode: half-way points go to the even cell.
  const double u = (q.x - originX_) * inverseWidth_, v = (q.z - originZ_) * inverseDepth_;
  const double column = std::nearbyint(u);
  const double row = std::nearbyint(v);
  if (!(column >= 0.0 && column < kGridSize && row >= 0.0 && row < kGridSize)) return nullptr;
  const int cell = static_cast<int>(column) * kGridSize + static_cast<int>(row);
  if (cellRoots_[cell] == nullptr) return nullptr;
  // A point that left its cached polygon is mostly in one of the polygons around it. One of
  // those that overlaps no other, with the point deeper inside every edge line than the
  // margin (BuildNeighbours), is the only polygon whose edge test holds the point: the full
  // query would test it and no other, so it is tested alone, with the same test.
  if (previous != nullptr && !neighbourFirst_.empty()) {
    const size_t p = static_cast<size_t>(previous - polys_.data());
    const Neighbour* entry = neighbours_.data() + neighbourFirst_[p];
    for (const Neighbour* end = neighbours_.data() + neighbourFirst_[p + 1]; entry != end; ++entry) {
      const float(&e)[3][2] = entry->edges;
      if ((e[0][0] * q.x + e[0][1] * q.z >= entry->inner[0]) & (e[1][0] * q.x + e[1][1] * q.z >= entry->inner[1]) &
          (e[2][0] * q.x + e[2][1] * q.z >= entry->inner[2])) {
        HoldsPoint(polys_[entry->poly], q);
        return q.polygon;
      }
    }
  }
  // The part of the cell: the same leaves, in the same order, as a descent from the cell's
  // root would test, each behind the node ranges the part leaves open.
  const int px = std::clamp(static_cast<int>((u - column + 0.5) * kParts), 0, kParts - 1);
  const int pz = std::clamp(static_cast<int>((v - row + 0.5) * kParts), 0, kParts - 1);
  const QueryPart& part = queryParts_[(static_cast<size_t>(cell) * kParts + px) * kParts + pz];
  if (part.candidates == kDescend) {
    Descend(cellRoots_[cell], q);
    return q.polygon;
  }
  // The ranges the point lies in, then the polygons it reaches, tested in descent order: the
  // same answer as the test of each reached polygon in turn. A polygon behind a range the
  // point is outside is never read, and the height is worked out only under a polygon whose
  // edges hold the point (most candidates fail one).
  const float x = static_cast<float>(q.x), z = static_cast<float>(q.z);
  uint32_t in = 0;
  const QueryRange* range = queryRanges_.data() + part.firstRange;
  for (int i = 0; i < part.ranges; ++i) {
    const float p = range[i].s * x + range[i].c * z;
    in |= static_cast<uint32_t>((range[i].min <= p) & (p <= range[i].max)) << i;
  }
  const uint32_t out = ~in;
  const QueryCandidate* candidate = queryCandidates_.data() + part.firstCandidate;
  for (const QueryCandidate* end = candidate + part.candidates; candidate != end; ++candidate) {
    if ((candidate->need & out) != 0) continue;
    HoldsPoint(polys_[candidate->poly], q);
  }
  return q.polygon;
}

// ---------------------------------------------------------------------------- cache reading

int HatTree::LoadCache(const char* path, const char* scenePath, const TerrainMaterialTable& materials) {
  DataFile file;
  if (!file.OpenRead(path, false)) {
    Clear();
    return -1;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const size_t n = file.Read(chunk, sizeof(chunk));
    if (n == 0) break;
    if (bytes.size() + n > kMaxCacheBytes) {
      file.Close();
      Clear();
      return -1;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  file.Close();
  return LoadCacheBytes(bytes.data(), bytes.size(), scenePath, materials);
}

int HatTree::ReadNode(ByteReader& in, HatNode* node, int depth, CacheReadState& st,
                      const TerrainMaterialTable& materials) {
  if (depth > kMaxCacheDepth) return -1;
  node->min = in.F32();
  node->max = in.F32();
  const int8_t kind = in.I8();
  if (!in.Ok() || !Finite(node->min) || !Finite(node->max)) return -1;
  if (kind == 0 || kind == 1) {
    const uint8_t direction = in.U8();
    if (!in.Ok() || direction > 7) return -1;
    if (st.nextNode > GetNodeCount() - 2) return -1;
    node->kind = kind;
    node->direction = direction;
    node->children = &nodes_[static_cast<size_t>(st.nextNode)];
    st.nextNode += 2;
    if (ReadNode(in, &node->children[0], depth + 1, st, materials) != 0) return -1;
    return ReadNode(in, &node->children[1], depth + 1, st, materials);
  }
  if (kind != HatNode::kOneLeaf && kind != HatNode::kTwoLeaf) return -1;
  const int count = -kind;
  if (st.nextPoly > GetPolyCount() - count) return -1;
  node->kind = kind;
  node->direction = -1;
  node->polys = &polys_[static_cast<size_t>(st.nextPoly)];
  for (int i = 0; i < count; ++i) {
    double mid[3];
    for (double& m : mid) m = in.F64();
    const uint64_t packed = in.U64();
    const uint16_t materialIndex = in.U16();
    if (!in.Ok()) return -1;
    float cx[3], cz[3];
    double cy[3];
    for (int k = 0; k < 3; ++k) {
      const uint64_t index = (packed >> (21 * k)) & kIndexMask;
      if (index >= static_cast<uint64_t>(st.vertexCount) || !Finite(mid[k])) return -1;
      cx[k] = (*st.vx)[index];
      cy[k] = (*st.vy)[index];
      cz[k] = (*st.vz)[index];
    }
    const TerrainMaterial* material = materials.GetMaterial(materialIndex);
    if (material == nullptr) return -1;
    HatPoly& poly = polys_[static_cast<size_t>(st.nextPoly++)];
    if (MakeHatPatch(poly, cx, cy, cz, mid, material) != 0) return -1;
    poly.noReuse = 1;
    poly.materialIndex = materialIndex;
  }
  return 0;
}

int HatTree::LoadCacheBytes(const uint8_t* data, size_t size, const char* scenePath,
                            const TerrainMaterialTable& materials) {
  Clear();
  BuildSineTable();
  ByteReader in(data, size);
  const uint8_t* header = in.Take(kHeaderSize);
  auto fail = [&] {
    Clear();
    return -1;
  };
  if (header == nullptr || std::memcmp(header, kHeader, kHeaderSize) != 0) return fail();
  const double originX = in.F64(), inverseWidth = in.F64(), originZ = in.F64(), inverseDepth = in.F64();
  const int32_t polyCount = in.I32(), nodeCount = in.I32(), vertexCount = in.I32();
  if (!in.Ok() || !Finite(originX) || !Finite(inverseWidth) || !Finite(originZ) || !Finite(inverseDepth))
    return fail();
  if (polyCount < 0 || polyCount > kMaxCachePolys || vertexCount < 0 || vertexCount > kMaxVertices)
    return fail();
  if (nodeCount != NodeCount(polyCount)) return fail();
  if (!in.CanTake(static_cast<uint64_t>(vertexCount), kVertexRecordSize)) return fail();
  std::vector<float> vx(static_cast<size_t>(vertexCount)), vz(static_cast<size_t>(vertexCount));
  std::vector<double> vy(static_cast<size_t>(vertexCount));
  for (int32_t i = 0; i < vertexCount; ++i) {
    vx[i] = in.F32();
    vy[i] = in.F64();
    vz[i] = in.F32();
    if (!Finite(vx[i]) || !Finite(vy[i]) || !Finite(vz[i])) return fail();
  }
  if (!in.CanTake(static_cast<uint64_t>(polyCount), kPolyRecordSize)) return fail();
  originX_ = originX;
  inverseWidth_ = inverseWidth;
  originZ_ = originZ;
  inverseDepth_ = inverseDepth;
  polys_.resize(static_cast<size_t>(polyCount));
  nodes_.resize(static_cast<size_t>(nodeCount));
  if (nodeCount > 0) {
    CacheReadState st;
    st.nextNode = 1;
    st.vertexCount = vertexCount;
    st.vx = &vx;
    st.vy = &vy;
    st.vz = &vz;
    if (ReadNode(in, &nodes_[0], 0, st, materials) != 0) return fail();
    if (st.nextNode != nodeCount || st.nextPoly != polyCount) return fail();
  }
  char tag[sizeof(kTrailerTag)];
  in.Bytes(tag, sizeof(tag));
  const uint64_t hash = in.U64();
  if (!in.Ok() || std::memcmp(tag, kTrailerTag, sizeof(tag)) != 0 || hash != ScenePathHash(scenePath) ||
      in.Remaining() != 0)
    return fail();
  FillCellRoots();
  return 0;
}
