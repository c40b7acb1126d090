// Body damage: the damage file, the deformable parts' vertex tables and histories, the
// VehicleGraphics impact, repair and replay calls, and the packed visual state.
#include "presentation/vehgfx_damage.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "presentation/graphics_utils.h"
#include "presentation/vehgfx.h"

namespace {

// Turns a text file of spheres and limits into per-vertex rules, then dents a car's meshes by
// replaying a time-ordered history against them. LoadDamageModel reads the file and has Build make
// vertex tables for the root, the wings and the debris. AddImpact and AddRepairMark put records
// into each part's history, and ApplyUpTo works out the shape for a given time. ApplyRecord
// changes only the tables' current positions, so Finish must follow before the meshes show the
// result. PackState stands apart: it squeezes wheel, glow, body and emitter values into a small
// byte block.
float Length2(const Vec3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return Vec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Exact comparison is intended: an undented vertex holds a copy of its rest position, and Finish
// uses this test to choose between the original look and the dented one.
bool Same(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One classification of a damage-file line for both passes: the sphere it adds (kind 1
// restriction, 2 force field) or the value it sets.
enum class LineKind { kNone, kRestriction, kForceField, kDefaultLimit, kRestrictionLimit };
LineKind Classify(LineParser& parser, float values[4]) {
  if (parser.Prepare() != LineParser::kData) return LineKind::kNone;
  if (parser.GetFloats("RESTRICTIONSPHERE", &values[0], &values[1], &values[2], &values[3]) == 1) {
    return LineKind::kRestriction;
  }
  if (parser.GetFloats("FORCEFIELDSPHERE", &values[0], &values[1], &values[2], &values[3]) == 1) {
    return LineKind::kForceField;
  }
  if (parser.GetFloats("DEFAULTLIMIT", &values[0]) == 1) return LineKind::kDefaultLimit;
  if (parser.GetFloats("RESTRICTIONLIMIT", &values[0]) == 1) return LineKind::kRestrictionLimit;
  return LineKind::kNone;
}

// A sphere from the file's values, or false for one no vertex could use (radius not
// positive and finite, centre not finite).
bool MakeSphere(const float v[4], float limit, DamageSphere* out) {
  const Vec3f centre(v[0], v[1], v[2]);
  if (!Finite(centre) || !std::isfinite(v[3]) || !(v[3] > 0.0f)) return false;
  out->centre = centre;
  out->radius2 = v[3] * v[3];
  const float l = std::isfinite(limit) ? std::max(limit, 0.0f) : 0.0f;
  out->limit2 = l * l;
  return true;
}

// Both passes over the lines the reader yields.
void ReadLines(DamageFile* file, const std::function<void(const std::function<void(const char*)>&)>& lines) {
  file->restriction.clear();
  file->forceField.clear();
  file->defaultLimit2 = 1.0f;
  size_t restrictions = 0, fields = 0;
  LineParser parser;
  float values[4];
  lines([&](const char* line) {
    parser.SetLine(line);
    const LineKind kind = Classify(parser, values);
    if (kind == LineKind::kRestriction) ++restrictions;
    if (kind == LineKind::kForceField) ++fields;
  });
  file->restriction.reserve(restrictions);
  file->forceField.reserve(fields);
  // The limit is carried along in file order, so a RESTRICTIONLIMIT line affects only the
  // restriction spheres after it. For example, a limit of 0.2 followed by a sphere of radius 0.5
  // stores limit2 0.04 and radius2 0.25; spheres before any such line get 1.0.
  float limit = 1.0f;
  lines([&](const char* line) {
    parser.SetLine(line);
    const LineKind kind = Classify(parser, values);
    DamageSphere sphere;
    switch (kind) {
      case LineKind::kRestriction:
        // Never more than the first pass counted.
        if (file->restriction.size() < restrictions && MakeSphere(values, limit, &sphere)) file->restriction.push_back(sphere);
        break;
      case LineKind::kForceField:
        if (file->forceField.size() < fields && MakeSphere(values, 0.0f, &sphere)) file->forceField.push_back(sphere);
        break;
      case LineKind::kDefaultLimit: {
        const float d = std::isfinite(values[0]) ? std::max(values[0], 0.0f) : 0.0f;
        file->defaultLimit2 = d * d;
        break;
      }
      case LineKind::kRestrictionLimit: limit = values[0]; break;
      case LineKind::kNone: break;
    }
  });
}

}  // namespace

bool DamageFile::Read(const char* path) {
  restriction.clear();
  forceField.clear();
  defaultLimit2 = 1.0f;
  if (path == nullptr || path[0] == '\0') return false;
  DataFile probe;
  if (!probe.OpenRead(path, true)) return false;
  probe.Close();
  // The file is reopened for each pass so that both start at the first line. If a reopening fails,
  // that pass simply yields no lines.
  ReadLines(this, [path](const std::function<void(const char*)>& each) {
    DataFile file;
    if (!file.OpenRead(path, true)) return;
    char buffer[LineParser::kLineSize];
    while (file.ReadLine(buffer, sizeof(buffer)) != nullptr) each(buffer);
    file.Close();
  });
  return true;
}

void DamageFile::ReadText(const std::string& text) {
  ReadLines(this, [&text](const std::function<void(const char*)>& each) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) each(line.c_str());
  });
}

// Compares the floats bit for bit, so 0.0 and -0.0 count as different. The kind is an integer and
// is compared apart; the leading zeros only hold its place among the nine words.
bool ImpactRecord::SameWords(const ImpactRecord& o) const {
  const float mine[9] = {0, time, position.x, position.y, position.z, vector.x, vector.y, vector.z, length};
  const float theirs[9] = {0, o.time, o.position.x, o.position.y, o.position.z, o.vector.x, o.vector.y, o.vector.z, o.length};
  return kind == o.kind && std::memcmp(mine, theirs, sizeof(mine)) == 0;
}

// ------------------------------------------------------------------ building

void DeformablePart::Build(Instance* part, const DamageFile& file, bool partOrigin, Instance* body) {
  instance = part;
  usePartOrigin = partOrigin;
  // With a part origin, file spheres and impacts are shifted by this position into the part's own
  // coordinates; otherwise the origin is zero and they are used as they come.
  origin = partOrigin ? part->Position() : Vec3f();
  meshes.clear();
  fields.clear();
  history.clear();
  // Lower than any ordinary record time, so the first record counts as a step forward.
  appliedTime = -FLT_MAX;
  std::vector<std::pair<Mesh*, Vec3f>> sources;
  for (int m = 0; m < part->GetMeshCount(); ++m) sources.emplace_back(part->GetMesh(m), Vec3f());
  if (body != nullptr) {
    for (int m = 0; m < body->GetMeshCount(); ++m) sources.emplace_back(body->GetMesh(m), body->Position());
  }
  for (const auto& [mesh, offset] : sources) {
    if (mesh == nullptr) continue;
    MeshTable table;
    table.mesh = mesh;
    table.offset = offset;
    const int count = table.mesh->GetVertexCount();
    table.vertices.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      Vertex v;
      v.vertex = table.mesh->GetVertex(i);
      // Rest and current positions include the mesh's offset, so the body's and the root's
      // vertices share one coordinate space. Finish takes the offset off again.
      v.rest = v.current = v.vertex->position + offset;
      v.restNormal = v.vertex->normal;
      v.restColour = v.vertex->colour;
      v.limit2 = file.defaultLimit2;
      for (const DamageSphere& s : file.restriction) {
        const Vec3f c = s.centre - origin;
        // Overlapping spheres can only tighten the limit, and their order does not matter: with a
        // default of 1.0, spheres of limit2 0.09 and 0.04 leave 0.04.
        if (Length2(v.rest - c) < s.radius2 && s.limit2 < v.limit2) v.limit2 = s.limit2;
      }
      table.vertices.push_back(v);
    }
    // The binary search over triangles below needs this order. It must also be settled before the
    // force fields take pointers to the vertices, since sorting later would put other vertices
    // behind those pointers.
    std::stable_sort(table.vertices.begin(), table.vertices.end(),
                     [](const Vertex& a, const Vertex& b) { return a.rest.z < b.rest.z; });
    // Adjacency: each triangle offered to the vertices near its range of third coordinates.
    for (int t = 0; t < table.mesh->GetTriangleCount(); ++t) {
      Vec3f p[3];
      if (!table.mesh->GetTriangle(t, p)) continue;
      for (Vec3f& corner : p) corner = corner + offset;
      Vec3f n = Cross(p[1] - p[0], p[2] - p[0]);
      const float length = std::sqrt(Length2(n));
      // A triangle without area has no usable normal, and dividing by its length would spread
      // invalid values into the dented vertices' normals.
      if (!(length > 0.0f) || !std::isfinite(length)) continue;
      n = n * (1.0f / length);
      // The margin of 0.005 equals the corner tolerance below (0.005 squared is 2.5e-5), so the
      // height range cannot exclude a vertex that the corner test would accept.
      const float low = std::min({p[0].z, p[1].z, p[2].z}) - 0.005f;
      const float high = std::max({p[0].z, p[1].z, p[2].z}) + 0.005f;
      auto it = std::lower_bound(table.vertices.begin(), table.vertices.end(), low,
                                 [](const Vertex& v, float z) { return v.rest.z < z; });
      for (; it != table.vertices.end() && it->rest.z <= high; ++it) {
        Vertex& v = *it;
        if (v.faceCount >= kMaxAdjacent) continue;
        bool near = false;
        // Corners are matched by position, not by index, so separate vertices at the same place,
        // as along a seam, all receive the face's normal.
        for (const Vec3f& corner : p) near = near || Length2(v.rest - corner) < 2.5e-5f;
        if (!near) continue;
        bool listed = false;
        // An identical normal is listed once, so two triangles of one flat face do not weigh
        // double in the mean. Once a vertex holds kMaxAdjacent normals, later triangles are
        // ignored.
        for (int k = 0; k < v.faceCount; ++k) listed = listed || Same(v.faceNormals[k], n);
        if (!listed) v.faceNormals[v.faceCount++] = n;
      }
    }
    meshes.push_back(std::move(table));
  }
  for (const DamageSphere& s : file.forceField) {
    Field f;
    f.centre = s.centre - origin;
    f.radius2 = s.radius2;
    const float r = std::sqrt(s.radius2);
    for (MeshTable& table : meshes) {
      for (Vertex& v : table.vertices) {
        // Keeps the vertices that could enter the sphere at their largest displacement. With
        // radius 0.5 and a limit of 0.2, those resting less than 0.7 from the centre are listed.
        if (std::sqrt(Length2(v.rest - f.centre)) < r + std::sqrt(v.limit2)) f.vertices.push_back(&v);
      }
    }
    fields.push_back(std::move(f));
  }
}

// ------------------------------------------------------------------ history

float DeformablePart::Weight(int i) const {
  const ImpactRecord& r = history[static_cast<size_t>(i)];
  if (r.kind == 0) return r.length;
  if (r.kind == 1 && i > 0 && history[static_cast<size_t>(i - 1)].kind != 0) return -1.0f;
  if (r.kind == 2 && (i == 0 || history[static_cast<size_t>(i - 1)].kind == 2)) return -1.0f;
  return 1.7e38f;
}

void DeformablePart::Add(const ImpactRecord& record) {
  for (const ImpactRecord& held : history) {
    // A record that arrives again is not stored twice, which would deepen the dent; the part is
    // only brought to the record's time.
    if (held.SameWords(record)) {
      ApplyUpTo(record.time, -1);
      return;
    }
  }
  if (static_cast<int>(history.size()) >= kMaxHistory) {
    int lightest = 0;
    for (int i = 1; i < static_cast<int>(history.size()); ++i) {
      // The strict comparison lets the oldest of equally light records go.
      if (Weight(i) < Weight(lightest)) lightest = i;
    }
    history.erase(history.begin() + lightest);
  }
  // The new record goes behind those of the same time, so equal times keep their order of arrival.
  size_t at = 0;
  while (at < history.size() && !(history[at].time > record.time)) ++at;
  history.insert(history.begin() + static_cast<std::ptrdiff_t>(at), record);
  ApplyUpTo(record.time, static_cast<int>(at));
}

void DeformablePart::ResetToRest() {
  for (MeshTable& table : meshes) {
    for (Vertex& v : table.vertices) v.current = v.rest;
  }
}

void DeformablePart::ApplyUpTo(float t, int from) {
  if (t < appliedTime) {
    bool between = false;
    for (const ImpactRecord& r : history) between = between || (r.time > t && r.time <= appliedTime);
    if (!between) {
      appliedTime = t;
      return;
    }
    // A record cannot be subtracted, because limits and repair marks discard the displacement they
    // cut off. Going back past a record therefore means rebuilding from rest.
    ResetToRest();
    for (const ImpactRecord& r : history) {
      if (r.time <= t) ApplyRecord(r);
    }
    appliedTime = t;
    Finish();
    return;
  }
  size_t start = 0;
  if (from >= 0) {
    start = static_cast<size_t>(from);
  } else {
    while (start < history.size() && !(history[start].time > appliedTime)) ++start;
  }
  bool changed = false;
  for (size_t i = start; i < history.size(); ++i) {
    if (history[i].time > t) continue;
    // ApplyRecord stands first so that the short circuit cannot skip it once something has
    // changed.
    changed = ApplyRecord(history[i]) || changed;
  }
  appliedTime = t;
  if (changed) Finish();
}

// Applies the whole history, including records later than the applied time. Rest positions stay
// undented, so limits are still measured from the original shape. The applied time goes back to
// the minimum so that records from a clock that starts again lower count as steps forward.
void DeformablePart::KeepAndForget() {
  ResetToRest();
  for (const ImpactRecord& r : history) ApplyRecord(r);
  Finish();
  history.clear();
  appliedTime = -FLT_MAX;
}

// Returns whether the tables may have changed, so the caller can skip the upload when nothing
// moved. The result depends on record order, since each record works on the positions the earlier
// ones left.
bool DeformablePart::ApplyRecord(const ImpactRecord& r) {
  bool changed = false;
  if (r.kind == 2) {
    ResetToRest();
    return true;
  }
  if (r.kind == 1) {
    for (MeshTable& table : meshes) {
      for (Vertex& v : table.vertices) {
        const Vec3f offset = v.current - v.rest;
        const float d2 = Length2(offset);
        if (d2 > kRepairOffset2) {
          // Shortens the dent to kRepairOffset along its own direction: an offset of 0.15 is
          // halved to 0.075, while one of 0.05 is left alone. kRepairOffset2 must stay the square
          // of kRepairOffset.
          v.current = v.rest + offset * (kRepairOffset / std::sqrt(d2));
          changed = true;
        }
      }
    }
    return changed;
  }
  // A harder hit reaches further, and the push fades linearly to zero at the edge. An impact of
  // length 0.08 reaches 0.2, so a vertex 0.05 away moves by 0.75 of the vector, or 0.06.
  const float reach = r.length + kImpactReach;
  for (MeshTable& table : meshes) {
    for (Vertex& v : table.vertices) {
      const float d = std::sqrt(Length2(v.current - r.position));
      if (!(d < reach)) continue;
      v.current = v.current + r.vector * (1.0f - d / reach);
      const Vec3f offset = v.current - v.rest;
      const float o2 = Length2(offset);
      // The limit bounds the total displacement from rest, not the single hit, so repeated impacts
      // cannot add up beyond it. With limit2 0.04 and a squared offset of 0.16, the offset is
      // halved.
      if (o2 > v.limit2) v.current = v.rest + offset * (std::sqrt(v.limit2) / std::sqrt(o2));
      changed = true;
    }
  }
  // Force fields push dented vertices back out along their line of displacement.
  for (Field& f : fields) {
    for (Vertex* v : f.vertices) {
      if (Same(v->current, v->rest)) continue;
      const float inside = Length2(v->current - f.centre);
      if (!(inside > 0.0f && inside < f.radius2)) continue;
      const Vec3f e = v->current - v->rest;
      const Vec3f pc = v->rest - f.centre;
      // If the vertex rests inside the field, the sphere is shrunk to pass through its rest
      // position; c is then 0 and the nearer root 0, which returns the vertex to rest.
      const float radius2 = std::min(f.radius2, Length2(pc));
      const float a = Length2(e);
      const float b = 2.0f * Dot(e, pc);
      const float c = Length2(pc) - radius2;
      const float disc = b * b - 4.0f * a * c;
      if (!(a > 0.0f) || disc < 0.0f) continue;
      const float root = std::sqrt(disc);
      const float s1 = (-b + root) / (2.0f * a), s2 = (-b - root) / (2.0f * a);
      // The root nearer to zero is the crossing closest to rest. With radius 0.5, rest 0.6 from
      // the centre and the vertex pushed straight in to 0.4, the roots are 5.5 and 0.5; taking 0.5
      // puts it at 0.5, on the surface.
      const float s = std::fabs(s1) <= std::fabs(s2) ? s1 : s2;
      v->current = v->rest + e * s;
    }
  }
  return changed;
}

// The vertices written back: at rest with their own normal and colour, dented ones grey
// with the mean of their faces' normals; the meshes uploaded again.
void DeformablePart::Finish() {
  for (MeshTable& table : meshes) {
    for (Vertex& v : table.vertices) {
      v.vertex->position = v.current - table.offset;
      if (Same(v.current, v.rest)) {
        v.vertex->normal = v.restNormal;
        v.vertex->colour = v.restColour;
        continue;
      }
      // The top byte of the original colour is kept and the rest replaced: 0x80FF0000 becomes
      // 0x80A0A0A0.
      v.vertex->colour = (v.restColour & 0xFF000000u) | kDentColour;
      Vec3f sum;
      for (int k = 0; k < v.faceCount; ++k) sum = sum + v.faceNormals[k];
      const float length = std::sqrt(Length2(sum));
      // The face normals are those of the rest shape and are not recomputed for the dent. A vertex
      // with no listed faces, or whose normals cancel out, keeps its own normal.
      v.vertex->normal = length > 0.0f ? sum * (1.0f / length) : v.restNormal;
    }
    for (MeshSection& s : table.mesh->sections) s.flags |= section_marks::kVerticesChanged;
    UploadChangedSections(*table.mesh);
  }
}

// ------------------------------------------------------------------ VehicleGraphics

DeformablePart* VehicleGraphics::GetDeformablePart(int n) const {
  return n >= 0 && n < static_cast<int>(deformable_.size()) ? deformable_[static_cast<size_t>(n)].get() : nullptr;
}

// Needs the named instances and the wing and debris records filled first, as FindParts does. If
// the file cannot be read, the parts are still built with no spheres and the default limit. Parts
// are numbered in the order added, the root first, and a skipped part leaves no gap.
void VehicleGraphics::LoadDamageModel(const char* path) {
  ReleaseDamageModel();
  damageFile_ = std::make_unique<DamageFile>();
  damageFile_->Read(path);
  const auto add = [this](Instance* instance, bool partOrigin, Instance* body) {
    if (instance == nullptr || static_cast<int>(deformable_.size()) >= kMaxDeformableParts) return;
    auto part = std::make_unique<DeformablePart>();
    part->Build(instance, *damageFile_, partOrigin, body);
    deformable_.push_back(std::move(part));
  };
  // The root's own mesh is the collision hull; the drawn body hangs below it as "BODY" and
  // deforms with it.
  Instance* body = named_[kBody] != nullptr && named_[kBody]->Parent() == root_ ? named_[kBody] : nullptr;
  add(root_, false, body);
  for (const PartRecord* wing : {&frontWing_, &rearWing_}) {
    if (wing->attached != 0 && wing->shownAtLoad != 0) add(wing->instance, wing->usePartOrigin != 0, nullptr);
  }
  for (const PartRecord& d : debris_) {
    if (d.attached != 0 && d.shownAtLoad != 0) add(d.instance, d.usePartOrigin != 0, nullptr);
  }
}

// Frees the tables without following their mesh pointers, so Unload can call it after the root has
// been destroyed. Dents already written to the meshes are not undone.
void VehicleGraphics::ReleaseDamageModel() {
  deformable_.clear();
  damageFile_.reset();
}

void VehicleGraphics::AddImpact(float key, const Vec3f& position, const Vec3f& vector) {
  const float length = std::sqrt(Length2(vector));
  // Rejected here because a zero or non-finite vector has no usable push, and a non-finite key
  // would upset the time order of the histories.
  if (!(length > 0.0f) || !std::isfinite(length) || !Finite(position) || !std::isfinite(key)) return;
  for (auto& part : deformable_) {
    ImpactRecord r;
    r.kind = 0;
    r.time = key;
    // Moves the point into the part's coordinates; the vector is a displacement and needs no
    // shift. Each part stores the record, even one beyond the impact's reach.
    r.position = position - graphicalOffset_ - part->origin;
    r.vector = vector;
    r.length = length;
    part->Add(r);
  }
}

void VehicleGraphics::AddRepairMark(float key, int kind) {
  if ((kind != 1 && kind != 2) || !std::isfinite(key)) return;
  for (auto& part : deformable_) {
    if (part->history.empty()) continue;
    // Position, vector and length stay zero, so a repeated mark of the same kind and time is
    // recognised as a duplicate by Add.
    ImpactRecord r;
    r.kind = kind;
    r.time = key;
    part->Add(r);
  }
}

void VehicleGraphics::ReplayDamage(float time) {
  for (auto& part : deformable_) part->ApplyUpTo(time, -1);
}

// ------------------------------------------------------------------ packed state

namespace {

// Maps 0 to 1 onto 0 to k, rounded to nearest: 0.5 with k = 7 gives 4. The clamp keeps the result
// within the bit field the caller shifts it into.
uint32_t Scaled(float value, float k) {
  const float v = std::clamp(value, 0.0f, 1.0f) * k + 0.5f;
  return static_cast<uint32_t>(v);
}

// Fixed point with 64 steps per unit, so 1.5 becomes 96. The bounds keep the product within 16
// bits, and values beyond them saturate.
int16_t Packed16(float value) {
  if (!(value < 511.98f)) return 32767;  // also NaN
  if (value < -511.98f) return -32767;
  return static_cast<int16_t>(std::lround(value * 64.0f));
}

// Bytes are written lowest first, whatever the machine's own byte order.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void VehicleGraphics::PackState(uint8_t out[kPackedStateSize]) const {
  // Clears the block so that bytes 7 onwards are zero when no emitter is active and the function
  // returns early.
  std::memset(out, 0, kPackedStateSize);
  uint32_t wheelsWord = 0;
  uint16_t glowWord = 0;
  for (int n = 0; n < kWheels; ++n) {
    const int c = visual_.wheelCounter[n];
    // Counters 0 to 7, 8 to 15 and 16 to 23 give groups 0, 1 and 2; any other value gives 3. With
    // counter 9 and wheel values 1.0 and 0.5, the byte is 64 + 56 + 4 = 124.
    const uint32_t group = c >= 0 && c < 24 ? static_cast<uint32_t>(c) / 8 : 3;
    const uint32_t byte = (group << 6) | (Scaled(visual_.wheelValue[n][0], 7.0f) << 3) | Scaled(visual_.wheelValue[n][1], 7.0f);
    // Wheel 0 takes the word's top byte, which Put32 then stores last, in out[3]. The glow word is
    // ordered the same way, with four bits a wheel.
    wheelsWord |= byte << (8 * (3 - n));
    glowWord = static_cast<uint16_t>(glowWord | (Scaled(wheels_[n].glowLevel, 15.0f) << (4 * (3 - n))));
  }
  Put32(out, wheelsWord);
  Put16(out + 4, glowWord);
  // Three, three and two bits: values 1.0, 0.0 and 1.0 give 224 + 0 + 3 = 227.
  out[6] = static_cast<uint8_t>((Scaled(visual_.bodyValue[0], 7.0f) << 5) | (Scaled(visual_.bodyValue[1], 7.0f) << 2) |
                                Scaled(visual_.bodyValue[2], 3.0f));
  const uint32_t mask = activeEmitters_;
  if (mask == 0) return;
  // A mask of 20 (bits 4 and 2) has width 5 and selects emitter 4. An empty mask would index -1,
  // hence the return above. Only this emitter's kind, variant and velocity are packed, though the
  // mask names all active ones.
  const Emitter& e = emitters_[std::bit_width(mask) - 1];  // the highest active one
  // Both are capped at 15 to fit four bits each: kind 2 with variant 3 gives 35.
  out[7] = static_cast<uint8_t>(std::min<int>(e.kind, 15) * 16 + std::min<int>(e.variant, 15));
  Put32(out + 8, mask);
  // The sparks' velocity, which the receiving machine bursts every set emitter with.
  Put16(out + 12, static_cast<uint16_t>(Packed16(e.velocity.x)));
  Put16(out + 14, static_cast<uint16_t>(Packed16(e.velocity.y)));
  Put16(out + 16, static_cast<uint16_t>(Packed16(e.velocity.z)));
}
