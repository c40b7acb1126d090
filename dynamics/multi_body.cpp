// MultiBody: the model file reader, the constraint ordering, the system's assembly and
// solution, and the operations on the whole model.
#include "dynamics/multi_body.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "dynamics/body_math.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"
#include "shell/config.h"
#include "shell/trace_log.h"

// Turns a sectioned text model into bodies and constraint records, then solves for the forces that
// hold the constraints. Load reads the text twice, first to size the arrays and then to fill them,
// and BuildSystem gives each constraint its rows, its attachments on two bodies and a place in one
// dense matrix. The bodies receive pointers to that matrix and vector, so they add their own terms
// during Assemble. The vector holds the right-hand side after Assemble and the multipliers after
// Solve, and ApplyConstraintForces reads them by row. Constraint records keep raw pointers into
// the body array, which therefore stays in place until Clear.
MultiBodyGains& GetMultiBodyGains() {
  static MultiBodyGains gains;
  return gains;
}

// The folder and the file name are joined without adding a separator, so the folder string has to
// end in one. An empty configured folder falls back to the platform's data folder.
std::string ModelErrorPath() {
  const char* dir = GetConfig().GetUserDataDir();
  const std::string folder = dir[0] != '\0' ? std::string(dir) : os::DataHome();
  return folder + MultiBody::kErrorFileName;
}

// Opens, appends and closes on each call, so no handle stays open between messages. If the file
// cannot be opened the message is dropped without notice. Callers supply their own newline.
void WriteModelError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  SafeVsnprintf(text, sizeof(text) - 1, format, args);  // the buffer holds count + 1 bytes
  va_end(args);
  DataFile file;
  if (file.OpenAppend(ModelErrorPath().c_str(), DataFile::kPlain, true, false)) file.WriteString(text);
  file.Close();
}

// ---------------------------------------------------------------------------------------
// The model file reader.

namespace {

// A joint and hinge section is one section but yields two constraints, a joint record and a hinge
// record with the same name and bodies.
enum SectionKind { kNoSection, kBodySection, kJointSection, kHingeSection, kBarSection, kJointHingeSection };

const char* SectionName(SectionKind kind) {
  switch (kind) {
    case kBodySection: return "body";
    case kJointSection: return "joint";
    case kHingeSection: return "hinge";
    case kBarSection: return "bar";
    case kJointHingeSection: return "joint and hinge";
    default: return "section";
  }
}

// The section a line opens, found anywhere in the line.
SectionKind HeaderOf(const char* line) {
  // With several headers in one line the first match in this order wins, not the leftmost: "[BODY]
  // [JOINT&HINGE]" opens a joint and hinge section. The combined header contains neither "[JOINT]"
  // nor "[HINGE]" as a substring, so the shorter tests cannot claim it.
  if (std::strstr(line, "[JOINT&HINGE]") != nullptr) return kJointHingeSection;
  if (std::strstr(line, "[BODY]") != nullptr) return kBodySection;
  if (std::strstr(line, "[JOINT]") != nullptr) return kJointSection;
  if (std::strstr(line, "[HINGE]") != nullptr) return kHingeSection;
  if (std::strstr(line, "[BAR]") != nullptr) return kBarSection;
  return kNoSection;
}

bool Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What one section said, with the format's defaults.
struct Section {
  // Mass and inertia start at one, so a body that leaves them out still passes the positivity
  // checks in AddBody.
  SectionKind kind = kNoSection;
  char name[MultiBody::kNameSize] = "";
  // Stays false for a name given as empty, which AddBody treats like a missing one.
  bool hasName = false;
  double mass = 1.0;
  Vec3d inertia{1.0, 1.0, 1.0};
  Vec3d pos, ori, vel, rot, axis, neg;
  char copyBody[MultiBody::kNameSize] = "";
  bool hasCopyBody = false;
  char posBody[MultiBody::kNameSize] = "";
  char negBody[MultiBody::kNameSize] = "";

  // Tests every number whatever the section's kind, so a hinge is refused for a non-finite NEG it
  // would not otherwise use. Infinity has to be caught here because it would pass a plain "greater
  // than zero" test.
  bool AllFinite() const {
    return std::isfinite(mass) && Finite(inertia) && Finite(pos) && Finite(ori) && Finite(vel) &&
           Finite(rot) && Finite(axis) && Finite(neg);
  }
};

// Reads a quoted (or bare) value into a name field, upper-cased.
bool ReadName(LineParser& parser, const char* key, char* out) {
  if (!parser.GetQuoted(key, out, MultiBody::kNameSize)) return false;
  AsciiUpperInPlace(out);
  return true;
}

// Runs once per data line and tries each key of the section's kind, so keys may share a line or be
// spread over several. Values gather in the section, and a repeated key overwrites the earlier
// value.
void ReadKeys(LineParser& parser, Section& s) {
  if (ReadName(parser, "NAME", s.name)) s.hasName = s.name[0] != '\0';
  if (s.kind == kBodySection) {
    parser.GetDoubles("MASS", &s.mass);
    parser.GetDoubles("INERTIA", &s.inertia.x, &s.inertia.y, &s.inertia.z);
    parser.GetDoubles("POS", &s.pos.x, &s.pos.y, &s.pos.z);
    parser.GetDoubles("ORI", &s.ori.x, &s.ori.y, &s.ori.z);
    parser.GetDoubles("VEL", &s.vel.x, &s.vel.y, &s.vel.z);
    parser.GetDoubles("ROT", &s.rot.x, &s.rot.y, &s.rot.z);
    // Bodies leave here because their POS is purely a vector; the other kinds also accept a body's
    // name under the same key.
    return;
  }
  ReadName(parser, "POSBODY", s.posBody);
  ReadName(parser, "NEGBODY", s.negBody);
  // "pos": a complete vector is a position; anything else names the body to copy it from.
  Vec3d p;
  // Parsed into a local so that an incomplete vector cannot leave s.pos half overwritten. Of
  // several POS entries the last one decides: a full vector cancels an earlier copy body, and a
  // name replaces an earlier vector.
  if (parser.GetDoubles("POS", &p.x, &p.y, &p.z) == 1) {
    s.pos = p;
    s.hasCopyBody = false;
  } else if (ReadName(parser, "POS", s.copyBody)) {
    s.hasCopyBody = true;
  }
  parser.GetDoubles("AXIS", &s.axis.x, &s.axis.y, &s.axis.z);
  parser.GetDoubles("NEG", &s.neg.x, &s.neg.y, &s.neg.z);
}

// Calls `onSection` for every complete section of the file, from the start. A section runs
// from a header line to the first empty line or the end of the file; a header inside a
// running section is one of its lines. False when `onSection` refused one.
template <typename OnSection>
bool ReadSections(DataFile& file, OnSection&& onSection) {
  // Parser and section live across lines; the section's kind doubles as the state, with kNoSection
  // meaning that a header is awaited.
  LineParser parser;
  Section section;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int lineClass = parser.Prepare();
    if (section.kind == kNoSection) {
      const SectionKind kind = HeaderOf(parser.RawLine());
      if (kind != kNoSection) {
        // Starts from fresh defaults, so nothing set in the previous section carries over into
        // this one.
        section = Section();
        section.kind = kind;
      }
      // Skips the rest of the loop for a header as well, so keys written on the header line itself
      // are not read.
      continue;
    }
    // An empty line directly after a header still completes the section, with defaults only; an
    // empty body section then fails for want of a name. Lines that are neither empty nor data are
    // passed over and leave the section open.
    if (lineClass == LineParser::kEmpty) {
      if (!onSection(section)) return false;
      section.kind = kNoSection;
    } else if (lineClass == LineParser::kData) {
      ReadKeys(parser, section);
    }
  }
  // The last section needs no empty line after it.
  if (section.kind != kNoSection) return onSection(section);
  return true;
}

}  // namespace

class MultiBody::Reader {
 public:
  explicit Reader(MultiBody& model) : m_(model) {}

  // Second pass: builds bodies and constraint records in file order.
  bool Add(const Section& s) {
    // Constraints need both bodies to exist already, so body sections have to come earlier in the
    // file than the sections that refer to them.
    if (s.kind == kBodySection) return AddBody(s);
    PhysicsBody* copy = nullptr;
    if (s.hasCopyBody && (copy = Find(s.copyBody)) == nullptr) {
      WriteModelError("Invalid copy body name \"%s\" in hinge or joint\n", s.copyBody);
      return false;
    }
    PhysicsBody* pos = Find(s.posBody);
    if (pos == nullptr) {
      WriteModelError("Invalid body name \"%s\" in hinge or joint\n", s.posBody);
      return false;
    }
    PhysicsBody* neg = Find(s.negBody);
    if (neg == nullptr) {
      WriteModelError("Invalid body name \"%s\" in hinge or joint\n", s.negBody);
      return false;
    }
    if (!s.AllFinite()) {
      WriteModelError("A number that is not finite in %s \"%s\"\n", SectionName(s.kind), s.name);
      return false;
    }
    // The copied position is the body's position as read from the file, since nothing moves during
    // loading.
    const Vec3d at = copy != nullptr ? copy->position : s.pos;
    const bool joint = s.kind == kJointSection || s.kind == kJointHingeSection;
    const bool hinge = s.kind == kHingeSection || s.kind == kJointHingeSection;
    // A zero axis has no perpendicular directions, so the hinge's two rows could not be formed.
    if (hinge && Length(s.axis) == 0.0) {
      WriteModelError("Hinge \"%s\" has an axis of zero length\n", s.name);
      return false;
    }
    // Coincident ends would give the bar no direction for its force.
    if (s.kind == kBarSection && at == s.neg) {
      WriteModelError("Bar \"%s\" has coincident end points\n", s.name);
      return false;
    }
    // The capacities are the first pass's counts. If the second read yields more sections than the
    // first, the surplus is ignored instead of running past the array.
    if (joint && m_.jointCount_ < jointCapacity) {
      MultiBodyJoint& j = m_.joints_[m_.jointCount_++];
      j.name = s.name;
      j.posBody = pos;
      j.negBody = neg;
      j.position = at;
      // These tallies must be complete before BuildSystem calls AllocateAttachments. Each side is
      // counted once, matching the one attachment per side added there; a constraint with the same
      // body on both sides counts twice on it.
      pos->CountAttachments(1, 0, 0);
      neg->CountAttachments(1, 0, 0);
    }
    if (hinge && m_.hingeCount_ < hingeCapacity) {
      MultiBodyHinge& h = m_.hinges_[m_.hingeCount_++];
      h.name = s.name;
      h.posBody = pos;
      h.negBody = neg;
      h.axis = s.axis;
      pos->CountAttachments(0, 1, 0);
      neg->CountAttachments(0, 1, 0);
    }
    if (s.kind == kBarSection && m_.barCount_ < barCapacity) {
      MultiBodyBar& b = m_.bars_[m_.barCount_++];
      b.name = s.name;
      b.posBody = pos;
      b.negBody = neg;
      b.posEnd = at;
      b.negEnd = s.neg;
      pos->CountAttachments(0, 0, 1);
      neg->CountAttachments(0, 0, 1);
    }
    return true;
  }

  int bodyCapacity = 0, jointCapacity = 0, hingeCapacity = 0, barCapacity = 0;

 private:
  // Only the bodies built so far count: a body must be defined before it is named.
  PhysicsBody* Find(const char* name) {
    // An empty name finds nothing, so a constraint without POSBODY or NEGBODY is refused by the
    // callers' null checks.
    if (name[0] == '\0') return nullptr;
    for (int i = 0; i < m_.bodyCount_; ++i)
      if (AsciiEqualNoCase(m_.bodies_[i].GetName().c_str(), name)) return &m_.bodies_[i];
    return nullptr;
  }

  bool AddBody(const Section& s) {
    // Counts body sections from zero, including the one in progress, so the third body section is
    // reported as "Body 2".
    const int index = bodySections_++;
    if (!s.hasName) {
      WriteModelError("Body %d must be named\n", index);
      return false;
    }
    // The comparison ignores case, and the new body is not in the array yet, so it cannot match
    // itself.
    if (Find(s.name) != nullptr) {
      WriteModelError("Two bodies named \"%s\"\n", s.name);
      return false;
    }
    if (!s.AllFinite()) {
      WriteModelError("A number that is not finite in body \"%s\"\n", s.name);
      return false;
    }
    if (!(s.mass > 0.0)) {
      WriteModelError("Body \"%s\" has mass %g, it must be positive\n", s.name, s.mass);
      return false;
    }
    if (!(s.inertia.x > 0.0 && s.inertia.y > 0.0 && s.inertia.z > 0.0)) {
      WriteModelError("Body \"%s\" has inertia (%g, %g, %g), each must be positive\n", s.name, s.inertia.x,
                      s.inertia.y, s.inertia.z);
      return false;
    }
    if (m_.bodyCount_ >= bodyCapacity) return true;
    PhysicsBody& b = m_.bodies_[m_.bodyCount_++];
    b.Init(s.name, s.mass, s.inertia);
    b.position = s.pos;
    b.SetOrientation(s.ori);
    b.velocity = s.vel;
    b.SetAngularVelocity(s.rot);
    return true;
  }

  MultiBody& m_;
  int bodySections_ = 0;
};

// The old model is cleared before the file is even opened, so a failed load leaves an empty model
// and not the previous one. Removing the error file first means that its contents after a failure
// belong to this load.
int MultiBody::Load(const char* file) {
  Clear();
  os::RemoveFile(ModelErrorPath().c_str());
  DataFile in;
  if (file == nullptr || !in.OpenRead(file, true)) {
    WriteModelError("Could not open %s\n", file != nullptr ? file : "");
    return -1;
  }
  // First pass: the number of sections of each kind.
  int bodies = 0, joints = 0, hinges = 0, bars = 0;
  // The callback never refuses a section, so the result needs no check. Each comparison adds 0 or
  // 1, and a joint and hinge section adds to both counts.
  ReadSections(in, [&](const Section& s) {
    bodies += s.kind == kBodySection;
    joints += s.kind == kJointSection || s.kind == kJointHingeSection;
    hinges += s.kind == kHingeSection || s.kind == kJointHingeSection;
    bars += s.kind == kBarSection;
    return true;
  });
  const int constraints = joints + hinges + bars;
  // A joint takes 3 rows, a hinge 2 and a bar 1. Two joint sections, one joint and hinge section
  // and one bar give joints = 3, hinges = 1, bars = 1: 5 constraints and 9 + 2 + 1 = 12 rows.
  const int rows = 3 * joints + 2 * hinges + bars;
  if (bodies > kMaxBodies) {
    WriteModelError("Model has %d bodies, at most %d\n", bodies, kMaxBodies);
    return -1;
  }
  if (constraints > kMaxConstraints) {
    WriteModelError("Model has %d constraints, at most %d\n", constraints, kMaxConstraints);
    return -1;
  }
  if (rows > kMaxRows) {
    WriteModelError("Model has %d constraint rows, at most %d\n", rows, kMaxRows);
    return -1;
  }

  // Allocated once at the final size, because constraint records, and the hinge pointers handed to
  // the bodies, refer into these arrays. A kind with no sections keeps a null array that the
  // count-bounded loops never touch.
  bodies_.reset(bodies > 0 ? new PhysicsBody[bodies] : nullptr);
  joints_.reset(joints > 0 ? new MultiBodyJoint[joints] : nullptr);
  hinges_.reset(hinges > 0 ? new MultiBodyHinge[hinges] : nullptr);
  bars_.reset(bars > 0 ? new MultiBodyBar[bars] : nullptr);
  Reader reader(*this);
  reader.bodyCapacity = bodies;
  reader.jointCapacity = joints;
  reader.hingeCapacity = hinges;
  reader.barCapacity = bars;
  // Second pass: the records.
  if (!in.Rewind()) {
    WriteModelError("Could not open %s\n", file);
    Clear();
    return -1;
  }
  // The reader has already written the error line when it refuses a section; only the partly built
  // model remains to be dropped.
  if (!ReadSections(in, [&](const Section& s) { return reader.Add(s); })) {
    in.Close();
    Clear();
    return -1;
  }
  in.Close();
  if (!BuildSystem()) {
    Clear();
    return -1;
  }
  return 0;
}

void MultiBody::Clear() {
  // Runs before the array is released and covers just the bodies that were built, not the full
  // capacity.
  for (int i = 0; i < bodyCount_; ++i) bodies_[i].Clear();
  bodies_.reset();
  joints_.reset();
  hinges_.reset();
  bars_.reset();
  bodyCount_ = jointCount_ = hingeCount_ = barCount_ = 0;
  n_ = 0;
  matrix_.reset();
  rows_.reset();
  vector_.reset();
  solver_.Clear();
  // Lets the next model report a bad pivot once again.
  pivotTraced_ = false;
}

// ---------------------------------------------------------------------------------------
// Ordering and the system.

int MultiBody::OrderConstraints() {
  // Places constraints that share a body close together in the matrix. Starting from file order
  // within joints, hinges, bars, it swaps neighbours as long as the summed squared distance
  // between the first rows of coupled constraints falls. The result is a local minimum, not
  // necessarily the best order.
  struct Item {
    int size;
    const PhysicsBody* a;
    const PhysicsBody* b;
  };
  std::vector<Item> items;
  // The push order of joints, hinges, bars fixes each item's index; the loops that store the rows
  // at the end walk the same order.
  for (int i = 0; i < jointCount_; ++i) items.push_back({3, joints_[i].posBody, joints_[i].negBody});
  for (int i = 0; i < hingeCount_; ++i) items.push_back({2, hinges_[i].posBody, hinges_[i].negBody});
  for (int i = 0; i < barCount_; ++i) items.push_back({1, bars_[i].posBody, bars_[i].negBody});
  const int count = static_cast<int>(items.size());
  std::vector<std::pair<int, int>> coupled;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const Item& x = items[i];
      const Item& y = items[j];
      if (x.a == y.a || x.a == y.b || x.b == y.a || x.b == y.b) coupled.emplace_back(i, j);
    }

  // order maps a position to a constraint, place maps a constraint to its position, and first
  // holds each constraint's first row. The first two must stay inverses of each other, which
  // swapAt ensures.
  std::vector<int> order(count), place(count), first(count);
  for (int i = 0; i < count; ++i) order[i] = place[i] = i;
  // Rebuilds all first rows from the current order, then sums over the coupled pairs. Example:
  // joint, hinge, bar in that order start at rows 0, 3, 5; if just the joint and the bar share a
  // body, the cost is 5 * 5 = 25.
  auto cost = [&] {
    int row = 0;
    for (int p = 0; p < count; ++p) {
      first[order[p]] = row;
      row += items[order[p]].size;
    }
    long long sum = 0;
    for (const auto& [i, j] : coupled) {
      const long long d = first[i] - first[j];
      sum += d * d;
    }
    return sum;
  };
  auto swapAt = [&](int p) {  // swaps the constraints at positions p and p + 1
    std::swap(order[p], order[p + 1]);
    place[order[p]] = p;
    place[order[p + 1]] = p + 1;
  };
  // Continuing that example, moving the joint later gives hinge, joint, bar at rows 0, 2, 5 with
  // cost 9, then hinge, bar, joint at rows 0, 2, 3 with cost 1. All further swaps raise the cost
  // to 9 and are undone, so the next round changes nothing and the search stops.
  long long best = cost();
  bool improved = true;
  while (improved) {
    improved = false;
    for (int c = 0; c < count; ++c) {
      // Earlier while the cost falls, then later the same way.
      for (const int step : {-1, 1}) {
        while (step < 0 ? place[c] > 0 : place[c] < count - 1) {
          const int p = step < 0 ? place[c] - 1 : place[c];
          swapAt(p);
          const long long now = cost();
          // Equal cost is rejected too. Accepted costs therefore fall strictly, and since they are
          // non-negative integers the loop must end.
          if (now >= best) {
            swapAt(p);
            break;
          }
          best = now;
          improved = true;
        }
      }
    }
  }
  // Needed because first may still describe the last rejected swap: undoing a swap restores order
  // and place but not the rows.
  cost();
  int c = 0;
  for (int i = 0; i < jointCount_; ++i) joints_[i].row = first[c++];
  for (int i = 0; i < hingeCount_; ++i) hinges_[i].row = first[c++];
  for (int i = 0; i < barCount_; ++i) bars_[i].row = first[c++];
  int n = 0;
  for (const Item& item : items) n += item.size;
  return n;
}

// The order of steps matters: attachments need the final tallies, and each attachment is given its
// constraint's row, so the ordering has to be settled before any is added.
bool MultiBody::BuildSystem() {
  for (int i = 0; i < bodyCount_; ++i) bodies_[i].AllocateAttachments();
  n_ = OrderConstraints();
  for (int i = 0; i < jointCount_; ++i) {
    MultiBodyJoint& j = joints_[i];
    // Both sides anchor at the same world point and share the rows; the sign tells the positive
    // body from the negative one.
    j.posPoint = j.posBody->AddJointPoint(j.position, j.row, 1);
    j.negPoint = j.negBody->AddJointPoint(j.position, j.row, -1);
    j.flags = 0;
  }
  for (int i = 0; i < hingeCount_; ++i) {
    MultiBodyHinge& h = hinges_[i];
    h.posAxis = h.posBody->AddHingeAxis(h.axis, h.row, 1, &h);
    h.negAxis = h.negBody->AddHingeAxis(h.axis, h.row, -1, &h);
    h.flags = 0;
  }
  for (int i = 0; i < barCount_; ++i) {
    MultiBodyBar& b = bars_[i];
    // The bar's length is not read from the file but taken from the distance of its two end
    // points, and both attachments store the same value.
    const double rest = Length(b.posEnd - b.negEnd);
    b.posPoint = b.posBody->AddBarPoint(b.posEnd, b.row, 1, rest);
    b.negPoint = b.negBody->AddBarPoint(b.negEnd, b.row, -1, rest);
    b.flags = 0;
  }
  UpdateConstraints();

  const int n = n_;
  matrix_.reset(n > 0 ? new double[static_cast<size_t>(n) * n]() : nullptr);
  rows_.reset(n > 0 ? new double*[n] : nullptr);
  vector_.reset(n > 0 ? new double[n]() : nullptr);
  // The row pointers index one contiguous block, which lets Assemble clear the whole matrix with a
  // single memset. With n = 6, row 2 starts at element 12.
  for (int i = 0; i < n; ++i) rows_[i] = matrix_.get() + static_cast<size_t>(i) * n;

  // The ones serve only as a pattern for the solver's analysis; Assemble wipes them before real
  // values are added.
  FlagPattern(rows_.get());
  solver_.Analyse(rows_.get(), n);
  // Has to follow the allocation, and must be repeated if the matrix or the vector is ever
  // reallocated, since the bodies write through these pointers.
  for (int b = 0; b < bodyCount_; ++b) bodies_[b].SetSystem(vector_.get(), rows_.get());

  // A trial factorisation at the file pose: a pivot that is not clearly positive means
  // redundant or duplicated constraints, which no evaluation could solve.
  if (n > 0) {
    Assemble();
    std::vector<double> floor(n);
    // The threshold is relative to each row's own diagonal, so it does not depend on the model's
    // masses or units: a diagonal of 4 gives 4e-12. It is taken before factoring, while the
    // diagonal still holds the assembled values.
    for (int i = 0; i < n; ++i) floor[i] = 1e-12 * rows_[i][i];
    int row = -1;
    // All flags are zero at this point, so constraints that get disabled later are tested here as
    // well. The vector is left holding the trial result until the next Assemble.
    if (solver_.FactorAndSolve(rows_.get(), vector_.get(), floor.data(), &row) > 0) {
      WriteModelError("Model is singular at its file pose (row %d)\n", row);
      return false;
    }
  }
  return true;
}

// Writes only ones, so the caller must pass a matrix that is already zero. A joint at row 0 and a
// hinge at row 3 on one body fill the whole 5 x 5 block of rows and columns 0 to 4.
void MultiBody::FlagPattern(double** rows) {
  // Every pair of attachments on one body, both orders and each with itself, couples the
  // whole blocks of their rows.
  std::vector<std::pair<int, int>> spans;  // first row, row count
  for (int b = 0; b < bodyCount_; ++b) {
    PhysicsBody& body = bodies_[b];
    spans.clear();
    for (int i = 0; i < body.GetJointCount(); ++i) spans.emplace_back(body.GetJoint(i)->row, 3);
    for (int i = 0; i < body.GetHingeCount(); ++i) spans.emplace_back(body.GetHinge(i)->row, 2);
    for (int i = 0; i < body.GetBarCount(); ++i) spans.emplace_back(body.GetBar(i)->row, 1);
    for (const auto& [r0, rn] : spans)
      for (const auto& [c0, cn] : spans)
        for (int r = r0; r < r0 + rn; ++r)
          for (int c = c0; c < c0 + cn; ++c) rows[r][c] = 1.0;
  }
}

void MultiBody::Assemble() {
  const int n = n_;
  if (n == 0) return;
  std::memset(matrix_.get(), 0, sizeof(double) * static_cast<size_t>(n) * n);
  std::memset(vector_.get(), 0, sizeof(double) * n);
  // The arms, axes and directions must match the current poses before the bodies build their terms
  // from them.
  UpdateConstraints();
  const MultiBodyGains& gains = GetMultiBodyGains();
  for (int i = 0; i < bodyCount_; ++i) bodies_[i].AddConstraintTerms(gains.kp, gains.kd);
  // Disabled rows are removed only after all bodies have added their terms; otherwise a later body
  // would write into a row already cleared.
  for (int i = 0; i < jointCount_; ++i)
    if (joints_[i].flags & kConstraintDisabled)
      for (int k = 0; k < 3; ++k) RemoveRow(joints_[i].row + k);
  for (int i = 0; i < hingeCount_; ++i)
    if (hinges_[i].flags & kConstraintDisabled)
      for (int k = 0; k < 2; ++k) RemoveRow(hinges_[i].row + k);
  for (int i = 0; i < barCount_; ++i)
    if (bars_[i].flags & kConstraintDisabled) RemoveRow(bars_[i].row);
}

// Turns equation k into "multiplier k = 0" and cuts it off from the others. The system keeps its
// size and its entries stay within the analysed pattern, so constraints can be switched on and off
// without a new analysis.
void MultiBody::RemoveRow(int k) {
  for (int i = 0; i < n_; ++i) rows_[k][i] = rows_[i][k] = 0.0;
  // Must come after the loop, which also clears the diagonal entry when i equals k.
  rows_[k][k] = 1.0;
  vector_[k] = 0.0;
}

void MultiBody::Solve() {
  if (n_ == 0) return;
  Assemble();
  int row = -1;
  // The solver call stands first in the condition, so it runs on every evaluation; the flag only
  // limits the trace to once per loaded model. No pivot floors are passed here, unlike in the
  // trial at load.
  if (solver_.FactorAndSolve(rows_.get(), vector_.get(), nullptr, &row) > 0 && !pivotTraced_) {
    pivotTraced_ = true;
    TRACE(1, "Multibody system without a positive pivot at row %d: row left out\n", row);
  }
}

// ---------------------------------------------------------------------------------------
// Operations on the model.

PhysicsBody* MultiBody::FindBody(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < bodyCount_; ++i)
    if (AsciiEqualNoCase(bodies_[i].GetName().c_str(), name)) return &bodies_[i];
  return nullptr;
}

// Bars may be unnamed, and those are skipped, so an empty name matches nothing. Bar names are not
// checked for duplicates at load; the first in file order is returned.
MultiBodyBar* MultiBody::FindBar(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < barCount_; ++i)
    if (!bars_[i].name.empty() && AsciiEqualNoCase(bars_[i].name.c_str(), name)) return &bars_[i];
  return nullptr;
}

void MultiBody::ClearForces() {
  for (int i = 0; i < bodyCount_; ++i) bodies_[i].ClearForces();
}

void MultiBody::UpdateConstraints() {
  using body_math::MulTransposed;
  using body_math::MulVec;
  for (int i = 0; i < jointCount_; ++i) {
    MultiBodyJoint& j = joints_[i];
    // Rotates the body-fixed offset into world axes. The arm is relative to the body's position,
    // so it changes with orientation alone.
    j.posPoint->arm = MulVec(j.posBody->orientation, j.posPoint->local);
    j.negPoint->arm = MulVec(j.negBody->orientation, j.negPoint->local);
  }
  for (int i = 0; i < hingeCount_; ++i) {
    MultiBodyHinge& h = hinges_[i];
    HingeAxis& p = *h.posAxis;
    HingeAxis& q = *h.negAxis;
    // These two world directions, fixed in the positive body, are the ones along which the hinge's
    // two rows act.
    p.worldU = MulVec(h.posBody->orientation, p.u);
    p.worldV = MulVec(h.posBody->orientation, p.v);
    // The negative side's pair follows the positive one's, square to its own axis. The
    // pair is normalised so that a misaligned hinge keeps unit rows.
    const Vec3d u = MulTransposed(h.negBody->orientation, p.worldU);
    // Only the part of u square to the negative axis survives. With q.axis = (0, 0, 1) and u =
    // (0.8, 0, 0.6) the cross product is (0, 0.8, 0), so q.v = (0, 1, 0) and q.u = (1, 0, 0).
    q.v = Normalized(Cross(q.axis, u));
    q.u = Normalized(Cross(q.v, q.axis));
    q.worldU = MulVec(h.negBody->orientation, q.u);
    q.worldV = MulVec(h.negBody->orientation, q.v);
  }
  for (int i = 0; i < barCount_; ++i) {
    MultiBodyBar& b = bars_[i];
    b.posPoint->arm = MulVec(b.posBody->orientation, b.posPoint->local);
    b.negPoint->arm = MulVec(b.negBody->orientation, b.negPoint->local);
    // Runs from the negative end to the positive end; ApplyConstraintForces relies on this sense
    // for the sign of the bar's force.
    const Vec3d span = (b.posBody->position + b.posPoint->arm) - (b.negBody->position + b.negPoint->arm);
    const double length = Length(span);
    // Ends that come to coincide keep the last direction.
    if (length > 0.0) b.posPoint->direction = b.negPoint->direction = span / length;
  }
}

// Valid only between Solve and the next Assemble, which overwrites the vector. Flags need no test
// here because a removed row solves to zero. Both sides of a joint or bar receive the same force
// with opposite signs.
void MultiBody::ApplyConstraintForces() {
  if (n_ == 0) return;
  const double* x = vector_.get();
  for (int i = 0; i < jointCount_; ++i) {
    const MultiBodyJoint& j = joints_[i];
    const Vec3d f{x[j.row], x[j.row + 1], x[j.row + 2]};
    j.posBody->AddForceAtArm(j.posPoint->arm, f);
    j.negBody->SubForceAtArm(j.negPoint->arm, f);
  }
  for (int i = 0; i < hingeCount_; ++i) {
    const MultiBodyHinge& h = hinges_[i];
    const double a = x[h.row], b = x[h.row + 1];
    h.posBody->AddTorque(h.posAxis->worldU * a + h.posAxis->worldV * b);
    // Uses the negative body's own direction pair, which differs from the positive one while the
    // hinge is misaligned.
    h.negBody->AddTorque(-(h.negAxis->worldU * a + h.negAxis->worldV * b));
  }
  for (int i = 0; i < barCount_; ++i) {
    const MultiBodyBar& b = bars_[i];
    // A positive multiplier pushes the two ends apart, a negative one pulls them together.
    const Vec3d f = b.posPoint->direction * x[b.row];
    b.posBody->AddForceAtArm(b.posPoint->arm, f);
    b.negBody->SubForceAtArm(b.negPoint->arm, f);
  }
}

void MultiBody::Integrate(double dt) {
  for (int i = 0; i < bodyCount_; ++i) bodies_[i].Integrate(dt);
}

double MultiBody::Correct(double dt) {
  double factor = 1.0;
  // Each body is corrected even after a small factor has appeared. Factors 1.0, 0.5 and 0.8 give
  // 0.5, and a model without bodies gives 1.0.
  for (int i = 0; i < bodyCount_; ++i) factor = std::min(factor, bodies_[i].Correct(dt));
  return factor;
}

void MultiBody::Restore() {
  for (int i = 0; i < bodyCount_; ++i) bodies_[i].Restore();
}

// The body must belong to this model, because its index is found by subtracting the array's base
// pointer.
void MultiBody::MoveBodies(PhysicsBody* body, const Vec3d& position, const Vec3d& angles, bool connected) {
  if (body == nullptr || bodyCount_ == 0) return;
  PhysicsBody* base = bodies_.get();
  std::vector<char> moved(bodyCount_, connected ? 0 : 1);
  moved[body - base] = 1;
  if (connected) {
    // Spreads the mark across one constraint and reports whether it did. Equal marks mean that
    // both bodies are already moved or that neither has been reached yet.
    auto link = [&](const PhysicsBody* a, const PhysicsBody* b, uint32_t flags) {
      if (flags & kConstraintDisabled) return false;
      char& ma = moved[a - base];
      char& mb = moved[b - base];
      if (ma == mb) return false;
      ma = mb = 1;
      return true;
    };
    // Repeats until a full sweep adds nothing, since constraints may be listed in any order. When
    // body 0 moves and the joints are listed as 1-2, then 0-1, the first sweep marks body 1, the
    // second marks body 2 and the third ends the loop.
    for (bool added = true; added;) {
      added = false;
      for (int i = 0; i < jointCount_; ++i) added |= link(joints_[i].posBody, joints_[i].negBody, joints_[i].flags);
      for (int i = 0; i < hingeCount_; ++i) added |= link(hinges_[i].posBody, hinges_[i].negBody, hinges_[i].flags);
      for (int i = 0; i < barCount_; ++i) added |= link(bars_[i].posBody, bars_[i].negBody, bars_[i].flags);
    }
  }
  Mat3d target, turn;
  body_math::AnglesToMatrix(angles, target);
  // Orientation and position are copied because the loop below overwrites them when it reaches the
  // body itself, while later bodies still need the old values.
  const Mat3d reference = body->orientation;
  const Vec3d origin = body->position;
  // D = M_new M_ref^T.
  Mat3d referenceT;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) referenceT(r, c) = reference(c, r);
  body_math::Multiply(target, referenceT, turn);
  for (int i = 0; i < bodyCount_; ++i) {
    if (!moved[i]) continue;
    PhysicsBody& b = bodies_[i];
    // Rotates the offset from the old origin and attaches it to the new one. For a turn that takes
    // x to y, an origin of (1, 0, 0) and a new position of (0, 0, 0), a body at (3, 0, 0) has
    // offset (2, 0, 0) and lands at (0, 2, 0). The moved body itself has offset zero and lands
    // exactly on the position.
    b.position = body_math::MulVec(turn, b.position - origin) + position;
    Mat3d m;
    body_math::Multiply(turn, b.orientation, m);
    Vec3d a;
    // The combined rotation is converted back to angles because SetOrientation takes angles.
    body_math::MatrixToAngles(m, a);
    b.SetOrientation(a);
  }
}

void MultiBody::SetBarLengthFromPose(MultiBodyBar* bar) {
  if (bar == nullptr) return;
  // Computed from the body-fixed points and not from the stored arms, which may lag behind the
  // pose until UpdateConstraints runs.
  const Vec3d p = bar->posBody->position + body_math::MulVec(bar->posBody->orientation, bar->posPoint->local);
  const Vec3d q = bar->negBody->position + body_math::MulVec(bar->negBody->orientation, bar->negPoint->local);
  bar->posPoint->restLength = bar->negPoint->restLength = Length(p - q);
}

void MultiBody::RefreshRestState() {
  for (int i = 0; i < jointCount_; ++i) {
    MultiBodyJoint& j = joints_[i];
    // The attachment pointers are null until BuildSystem has created them, so such a record is
    // left as it is.
    if (j.posPoint == nullptr || j.negPoint == nullptr) continue;
    // The positive side defines the shared point; the negative side is re-anchored to it, which
    // closes any gap the new placement opened between them.
    const Vec3d point = j.posBody->position + body_math::MulVec(j.posBody->orientation, j.posPoint->local);
    j.posBody->SetJointPoint(*j.posPoint, point);
    j.negBody->SetJointPoint(*j.negPoint, point);
    j.position = point;
  }
  for (int i = 0; i < hingeCount_; ++i) {
    MultiBodyHinge& h = hinges_[i];
    if (h.posAxis == nullptr || h.negAxis == nullptr) continue;
    // Likewise the positive body's axis, turned into world space, becomes the axis of both sides.
    const Vec3d axis = body_math::MulVec(h.posBody->orientation, h.posAxis->axis);
    h.posBody->SetHingeAxis(*h.posAxis, axis);
    h.negBody->SetHingeAxis(*h.negAxis, axis);
    h.axis = axis;
  }
  for (int i = 0; i < barCount_; ++i) {
    MultiBodyBar& b = bars_[i];
    if (b.posPoint == nullptr || b.negPoint == nullptr) continue;
    SetBarLengthFromPose(&b);
    // Keeps the record's world end points in step with the pose. The arms and the direction are
    // not touched here; the next UpdateConstraints brings them up to date.
    b.posEnd = b.posBody->position + body_math::MulVec(b.posBody->orientation, b.posPoint->local);
    b.negEnd = b.negBody->position + body_math::MulVec(b.negBody->orientation, b.negPoint->local);
  }
}
