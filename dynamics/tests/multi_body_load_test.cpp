// Reading model files: sections and keys, the error file, refused models, the constraint
// ordering and the demo car's model from the generated installation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dynamics/multi_body.h"
#include "engine/util/ascii.h"
#include "dynamics/tests/multibody_test_support.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_model.h"
#include "tools/lib/demo_car_physics.h"
#include "vehicles/vehicle_description.h"
#include "tools/lib/pm_writer.h"

namespace {

std::string AsciiUpperCopy(std::string s) {
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

// The blank line at the end is part of the format: it closes the section, so these pieces can be
// joined in any number. Mass 2 differs from the loader's default of 1.
std::string Body(const std::string& name, const Vec3d& pos = {}) {
  return "[BODY]\nname=\"" + name + "\"\nmass=2\ninertia=(1,1,1)\npos=(" + PmNumber(pos.x) + "," +
         PmNumber(pos.y) + "," + PmNumber(pos.z) + ")\n\n";
}
// `at` goes in without added quotes, so a caller can pass a vector, a malformed vector or a quoted
// body name.
std::string Joint(const std::string& name, const std::string& pos, const std::string& neg, const std::string& at) {
  return "[JOINT]\nname=\"" + name + "\"\nposbody=\"" + pos + "\"\nnegbody=\"" + neg + "\"\npos=" + at + "\n\n";
}
std::string Bar(const std::string& pos, const std::string& neg, const std::string& a, const std::string& b) {
  return "[BAR]\nposbody=\"" + pos + "\"\nnegbody=\"" + neg + "\"\npos=" + a + "\nneg=" + b + "\n\n";
}

// `error` is compared with the whole error file, so an extra line fails too. `check` is left null
// for the refused models, which have nothing to inspect.
struct LoadCase {
  const char* what;
  std::string text;
  int result;
  std::string error;  // the one error line, or empty
  std::function<void(MultiBody&)> check;
};

// A table of small model texts. Each one is loaded into a fresh model and must give the exact
// result and error text. Among the refusals, a repeated bar and a joint from a body to itself are
// well formed but add rows that constrain nothing new, so they are caught only as a singular
// system, by row.
TEST(MultiBodyLoadTest, SectionsKeysAndFailures) {
  const std::string ab = Body("A", {0, 1, 0}) + Body("B", {1, 1, 0});
  const std::vector<LoadCase> cases = {
      {"no section", "// nothing here\nname=\"X\"\n", 0, "",
       [](MultiBody& m) {
         // Key lines before any section header are skipped, so a file without sections is a valid
         // empty model and not an error.
         EXPECT_EQ(m.GetBodyCount(), 0);
         EXPECT_EQ(m.GetSize(), 0);
       }},
      {"posbody defined later", Body("A") + Joint("J", "B", "A", "(0,0,0)") + Body("B"), -1,
       "Invalid body name \"B\" in hinge or joint\n", nullptr},
      {"negbody missing", Body("A") + "[JOINT]\nposbody=\"A\"\npos=(0,0,0)\n\n", -1,
       "Invalid body name \"\" in hinge or joint\n", nullptr},
      {"names differ only in case", Body("Chassis") + Body("CHASSIS"), -1, "Two bodies named \"CHASSIS\"\n", nullptr},
      {"unnamed body", Body("A") + "[BODY]\nmass=3\n\n", -1, "Body 1 must be named\n", nullptr},
      {"copy body checked first", Body("A") + Joint("J", "NOPE", "A", "\"GHOST\""), -1,
       "Invalid copy body name \"GHOST\" in hinge or joint\n", nullptr},
      {"pos of two numbers is a copy body name", ab + Joint("J", "A", "B", "(1,2)"), -1,
       "Invalid copy body name \"(1,2)\" in hinge or joint\n", nullptr},
      {"pos naming a body copies its position", ab + Joint("J", "A", "B", "\"b\""), 0, "",
       [](MultiBody& m) { EXPECT_EQ(m.GetJoint(0)->position, (Vec3d{1, 1, 0})); }},
      {"joint and hinge in one section",
       ab + "[JOINT&HINGE]\nname=\"Axle\"\nposbody=\"A\"\nnegbody=\"B\"\npos=(0.5,1,0)\naxis=(0,0,2)\n\n", 0, "",
       [](MultiBody& m) {
         // The counts are asserted first because the lines below dereference element 0 of both
         // lists.
         ASSERT_EQ(m.GetJointCount(), 1);
         ASSERT_EQ(m.GetHingeCount(), 1);
         EXPECT_EQ(m.GetJoint(0)->name, "AXLE");
         EXPECT_EQ(m.GetHinge(0)->name, "AXLE");
         EXPECT_EQ(m.GetHinge(0)->posBody, m.FindBody("A"));
         EXPECT_EQ(m.GetHinge(0)->negBody, m.FindBody("B"));
         // Three rows for the joint and two for the hinge, although both come from one section.
         EXPECT_EQ(m.GetSize(), 5);
       }},
      {"a blank line ends a section",
       "[BODY]\nname=\"A\"\n\nmass=7\n[BODY]\nname=\"B\"\ninertia=(2,3)\n", 0, "",
       [](MultiBody& m) {
         ASSERT_EQ(m.GetBodyCount(), 2);
         // mass=7 stands after the blank line and so belongs to no section. Body A keeps the
         // default mass.
         EXPECT_EQ(m.GetBody(0)->mass, 1.0);
         // A vector with fewer numbers sets only those.
         EXPECT_EQ(m.GetBody(1)->inertia, (Vec3d{2, 3, 1}));
       }},
      {"a header without a blank line before it is a line of the running section",
       "[BODY]\nname=\"A\"\n[BODY]\nname=\"B\"\nmass=4\n\n", 0, "",
       [](MultiBody& m) {
         // The second [BODY] doesn't open a new section here. The later name and mass simply
         // overwrite those of the one body.
         ASSERT_EQ(m.GetBodyCount(), 1);
         EXPECT_EQ(m.GetBody(0)->GetName(), "B");
         EXPECT_EQ(m.GetBody(0)->mass, 4.0);
       }},
      {"bodies without constraints take no rows", ab + Body("LOOSE"), 0, "",
       [](MultiBody& m) {
         EXPECT_EQ(m.GetBodyCount(), 3);
         // Rows come from constraints alone, so the solver's size stays zero however many bodies
         // there are.
         EXPECT_EQ(m.GetSize(), 0);
       }},
      {"body keys, comments and case",
       "[body]  // the header in any case\nNAME=\"mixed Case\"\nMass=(3)\npos=(1,2,3)\nori=(0,1.5,0)\n"
       "vel=(4,5,6)\nrot=(0,2,0)\n\n",
       0, "",
       [](MultiBody& m) {
         PhysicsBody& b = *m.GetBody(0);
         EXPECT_EQ(b.GetName(), "MIXED CASE");
         // A number in parentheses reads like a plain one.
         EXPECT_EQ(b.mass, 3.0);
         EXPECT_EQ(b.position, (Vec3d{1, 2, 3}));
         EXPECT_EQ(b.velocity, (Vec3d{4, 5, 6}));
         // A turn of 1.5 rad about y shows up as sin(1.5) in this element, which pins both the
         // unit of the angles and the direction of the turn.
         EXPECT_NEAR(b.orientation(0, 2), std::sin(1.5), 1e-15);
         EXPECT_NEAR(b.angularVelocity.y, 2.0, 1e-15);
         // Names are stored in upper case, and a lookup must find them in any case.
         EXPECT_EQ(m.FindBody("Mixed case"), &b);
       }},
      {"negative mass", Body("A") + "[BODY]\nname=\"Bad\"\nmass=-1\n\n", -1,
       "Body \"BAD\" has mass -1, it must be positive\n", nullptr},
      {"NaN inertia", "[BODY]\nname=\"Bad\"\ninertia=(nan,1,1)\n\n", -1,
       "A number that is not finite in body \"BAD\"\n", nullptr},
      {"zero inertia", "[BODY]\nname=\"Bad\"\ninertia=(1,0,1)\n\n", -1,
       "Body \"BAD\" has inertia (1, 0, 1), each must be positive\n", nullptr},
      {"infinite joint position", ab + Joint("J", "A", "B", "(inf,0,0)"), -1,
       "A number that is not finite in joint \"J\"\n", nullptr},
      {"zero hinge axis", ab + "[HINGE]\nname=\"H\"\nposbody=\"A\"\nnegbody=\"B\"\naxis=(0,0,0)\n\n", -1,
       "Hinge \"H\" has an axis of zero length\n", nullptr},
      {"bar without neg at the origin", ab + "[BAR]\nname=\"R\"\nposbody=\"A\"\nnegbody=\"B\"\n\n", -1,
       "Bar \"R\" has coincident end points\n", nullptr},
      {"duplicated bar", ab + Bar("A", "B", "(0,1,0)", "(1,1,0)") + Bar("A", "B", "(0,1,0)", "(1,1,0)"), -1,
       "Model is singular at its file pose (row 1)\n", nullptr},
      {"joint on one body", ab + Joint("J", "A", "A", "(0,0,0)"), -1,
       "Model is singular at its file pose (row 0)\n", nullptr},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps one case's error file from being read as the next one's.
    mbtest::ModelFolder folder;
    MultiBody model;
    const std::string path = folder.Write("case.pm", c.text);
    // A wrong result stops the test here, before `check` dereferences bodies or joints that were
    // not loaded.
    ASSERT_EQ(model.Load(path.c_str()), c.result) << folder.ErrorText();
    EXPECT_EQ(folder.ErrorText(), c.error);
    if (c.result != 0) {
      // A refused model is cleared, not partly loaded.
      EXPECT_EQ(model.GetBodyCount(), 0);
      EXPECT_EQ(model.GetSize(), 0);
      EXPECT_EQ(model.GetRows(), nullptr);
    }
    if (c.check) c.check(model);
  }
}

// One model and one folder go through a good load, a failing one and a good one again. The last
// must remove the error file the failure left, or a caller would take an old error for a new one.
TEST(MultiBodyLoadTest, EveryLoadStartsWithoutAnErrorFile) {
  mbtest::ModelFolder folder;
  MultiBody model;
  // This file exists and is empty, which loads without error. The path that can't be opened is the
  // next one.
  EXPECT_EQ(model.Load(folder.Write("missing.pm", "").c_str()), 0);
  const std::string missing = folder.ErrorPath() + ".none.pm";
  EXPECT_EQ(model.Load(missing.c_str()), -1);
  EXPECT_EQ(folder.ErrorLines(), 1);
  EXPECT_NE(folder.ErrorText().find("Could not open "), std::string::npos);
  EXPECT_EQ(model.Load(folder.Write("ok.pm", Body("A")).c_str()), 0);
  EXPECT_FALSE(folder.HasErrorFile());
}

// The cases sit just past either limit. 85 joints and 2 bars make 85 * 3 + 2 = 257 rows from only
// 87 constraints, while 129 bars make just 129 rows but one constraint too many. The constraints
// repeat each other and would also be singular, so the expected texts show that size is checked
// first.
TEST(MultiBodyLoadTest, SizeLimits) {
  struct Case {
    const char* what;
    int joints, bars;
    std::string error;
  };
  const Case cases[] = {
      {"257 rows", 85, 2, "Model has 257 constraint rows, at most 256\n"},
      {"258 rows in 86 joints", 86, 0, "Model has 258 constraint rows, at most 256\n"},
      {"129 constraints", 0, 129, "Model has 129 constraints, at most 128\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = Body("A") + Body("B", {1, 0, 0});
    for (int i = 0; i < c.joints; ++i) text += Joint("", "A", "B", "(0,0,0)");
    for (int i = 0; i < c.bars; ++i) text += Bar("A", "B", "(0,0,0)", "(1,0,0)");
    mbtest::ModelFolder folder;
    MultiBody model;
    EXPECT_EQ(model.Load(folder.Write("big.pm", text).c_str()), -1);
    EXPECT_EQ(folder.ErrorText(), c.error);
    EXPECT_EQ(model.GetBodyCount(), 0);
  }
}

TEST(MultiBodyLoadTest, HostileFilesAreRefusedOrReadByTheLineRule) {
  mbtest::ModelFolder folder;
  MultiBody model;
  // Ten megabytes of bytes that are no model: nothing to read, no error.
  std::string junk(10 << 20, '\0');
  // A fixed seed gives the same bytes on every run.
  uint32_t x = 12345;
  for (char& c : junk) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after a short cycle.
    c = static_cast<char>(x >> 24);
    // Without an opening bracket no section header can appear by chance, so the result must be an
    // empty model.
    if (c == '[') c = '{';
  }
  EXPECT_EQ(model.Load(folder.Write("junk.pm", junk).c_str()), 0);
  EXPECT_EQ(model.GetBodyCount(), 0);

  // A gzip stream cut in the middle reads as far as it goes.
  const std::string text = demo_car::StockCarModelText();
  // compressBound doesn't count the larger gzip wrapper, so the extra 64 bytes make sure that a
  // single deflate call can finish the stream.
  std::string gz(compressBound(text.size()) + 64, '\0');
  z_stream z{};
  // Window bits 31 is the largest window, 15, plus 16, which asks zlib for a gzip header and
  // trailer in place of its own.
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(gz.data());
  z.avail_out = static_cast<uInt>(gz.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused end of the buffer, so the file holds the stream alone and half its size is
  // a point inside the stream.
  gz.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_EQ(model.Load(folder.Write("whole.pm", gz).c_str()), 0);
  EXPECT_EQ(model.GetSize(), 34);
  const int result = model.Load(folder.Write("cut.pm", gz.substr(0, gz.size() / 2)).c_str());
  // Where the cut falls in the text depends on the compression, so both outcomes are allowed: a
  // smaller model without an error file, or a refusal with exactly one line. Either way, fewer
  // than the full ten bodies remain.
  EXPECT_EQ(folder.ErrorLines(), result == 0 ? 0 : 1);
  EXPECT_LT(model.GetBodyCount(), 10);

  // A 1,000-byte line is cut at the buffer: its tail is dropped, not read as a new line.
  const std::string longLine = "name=\"A\" " + std::string(1000, ' ') + "mass=5";
  EXPECT_EQ(model.Load(folder.Write("long.pm", "[BODY]\n" + longLine + "\n\n").c_str()), 0);
  ASSERT_EQ(model.GetBodyCount(), 1);
  // The default mass shows that the mass=5 about a thousand bytes into the line was dropped.
  EXPECT_EQ(model.GetBody(0)->mass, 1.0);
}

// Cost of an ordering: the sum over coupled constraints of their first rows' squared gap.
long long OrderCost(MultiBody& m) {
  struct C {
    int row;
    const PhysicsBody *a, *b;
  };
  std::vector<C> cs;
  // The three kinds are put in one list because a joint, a hinge and a bar are coupled in the same
  // way, by sharing a body.
  for (int i = 0; i < m.GetJointCount(); ++i) cs.push_back({m.GetJoint(i)->row, m.GetJoint(i)->posBody, m.GetJoint(i)->negBody});
  for (int i = 0; i < m.GetHingeCount(); ++i) cs.push_back({m.GetHinge(i)->row, m.GetHinge(i)->posBody, m.GetHinge(i)->negBody});
  for (int i = 0; i < m.GetBarCount(); ++i) cs.push_back({m.GetBar(i)->row, m.GetBar(i)->posBody, m.GetBar(i)->negBody});
  long long cost = 0;
  for (size_t i = 0; i < cs.size(); ++i)
    for (size_t j = i + 1; j < cs.size(); ++j)
      if (cs[i].a == cs[j].a || cs[i].a == cs[j].b || cs[i].b == cs[j].a || cs[i].b == cs[j].b) {
        // Each pair is counted once, since j starts after i. Three constraints that all share a
        // body, with first rows 0, 3 and 4, cost 9 + 16 + 1 = 26. Coupled constraints placed close
        // together keep the sum low.
        const long long d = cs[i].row - cs[j].row;
        cost += d * d;
      }
  return cost;
}

// The first rows: each constraint's size after the one before it, in some order.
void ExpectRowsAreCumulative(MultiBody& m) {
  // The sizes are fixed by kind: 3 rows for a joint, 2 for a hinge and 1 for a bar.
  std::vector<std::pair<int, int>> rows;  // first row, size
  for (int i = 0; i < m.GetJointCount(); ++i) rows.emplace_back(m.GetJoint(i)->row, 3);
  for (int i = 0; i < m.GetHingeCount(); ++i) rows.emplace_back(m.GetHinge(i)->row, 2);
  for (int i = 0; i < m.GetBarCount(); ++i) rows.emplace_back(m.GetBar(i)->row, 1);
  std::sort(rows.begin(), rows.end());
  int next = 0;
  for (const auto& [row, size] : rows) {
    // After sorting, each constraint must start where the one before it ended. A joint, a hinge
    // and a bar in that order start at 0, 3 and 5 and end at 6. A gap or an overlap fails here,
    // and a wrong total fails after the loop.
    EXPECT_EQ(row, next);
    next += size;
  }
  EXPECT_EQ(next, m.GetSize());
}

// The model's sections in file order, bodies first, then the constraints reversed.
std::string Scrambled(const std::string& text) {
  // Bodies are kept apart and written first because a constraint may only name a body that is
  // already defined. Reversing the whole file would be refused.
  std::vector<std::string> bodies, others;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    // The blank line stays with its section, so sections still end properly once they are
    // shuffled. A last section without one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 2;
    const std::string section = text.substr(start, end - start);
    (section.find("[BODY]") != std::string::npos ? bodies : others).push_back(section);
    start = end;
  }
  std::reverse(others.begin(), others.end());
  std::string out;
  for (const auto& s : bodies) out += s;
  for (const auto& s : others) out += s;
  return out;
}

// Loads two car models, each in file order and with its constraints reversed. The rows must fill
// the system without gaps, cost no more than plain numbering and come out the same on a second
// load.
TEST(MultiBodyLoadTest, OrderingLowersTheCostAndIsRepeatable) {
  mbtest::ModelFolder folder;
  for (const std::string& text : {demo_car::StockCarModelText(), demo_car::FourCornerModelText()}) {
    for (const std::string& variant : {text, Scrambled(text)}) {
      MultiBody model;
      ASSERT_EQ(model.Load(folder.Write("m.pm", variant).c_str()), 0) << folder.ErrorText();
      ExpectRowsAreCumulative(model);
      // Taken now, because the loops below overwrite the rows that the load assigned.
      const long long ordered = OrderCost(model);
      // The file order's cost: rows in numbering order (joints, hinges, bars).
      int row = 0;
      for (int i = 0; i < model.GetJointCount(); ++i, row += 3) model.GetJoint(i)->row = row;
      for (int i = 0; i < model.GetHingeCount(); ++i, row += 2) model.GetHinge(i)->row = row;
      for (int i = 0; i < model.GetBarCount(); ++i, row += 1) model.GetBar(i)->row = row;
      // Equal is allowed, since the numbering order may already be as good as the one found.
      EXPECT_LE(ordered, OrderCost(model));
      // A fresh load is needed because the first model now carries the plain numbering.
      MultiBody again;
      ASSERT_EQ(again.Load(folder.Write("m.pm", variant).c_str()), 0);
      // A bar's end point holds its own copy of the row, which must follow the ordering too.
      for (int i = 0; i < again.GetBarCount(); ++i) EXPECT_EQ(again.GetBar(i)->posPoint->row, again.GetBar(i)->row);
      MultiBody third;
      ASSERT_EQ(third.Load(folder.Write("m.pm", variant).c_str()), 0);
      for (int i = 0; i < again.GetBarCount(); ++i) EXPECT_EQ(again.GetBar(i)->row, third.GetBar(i)->row);
      for (int i = 0; i < again.GetJointCount(); ++i) EXPECT_EQ(again.GetJoint(i)->row, third.GetJoint(i)->row);
    }
  }
  MultiBody four;
  ASSERT_EQ(four.Load(folder.Write("four.pm", demo_car::FourCornerModelText()).c_str()), 0);
  EXPECT_EQ(four.GetSize(), 40);
}

TEST(MultiBodyLoadTest, DemoCarModelFromTheInstallation) {
  mbtest::ModelFolder folder;
  MultiBody model;
  const std::string path = std::string(VORTREK_DEMO_DIR) + "/" + demo_car::kModelFile;
  ASSERT_EQ(model.Load(path.c_str()), 0) << folder.ErrorText();
  EXPECT_FALSE(folder.HasErrorFile());
  EXPECT_EQ(model.GetBodyCount(), 10);
  EXPECT_EQ(model.GetJointCount(), 5);
  EXPECT_EQ(model.GetHingeCount(), 4);
  EXPECT_EQ(model.GetBarCount(), 11);
  // 5 joints * 3 + 4 hinges * 2 + 11 bars = 34 rows.
  EXPECT_EQ(model.GetSize(), 34);
  const char* wheelNames[] = {"fl_wheel", "fr_wheel", "rl_wheel", "rr_wheel"};
  const std::vector<demo_car::Wheel> wheels = demo_car::Wheels();
  // The names and the wheel list are matched by index, so both must run front left, front right,
  // rear left, rear right.
  for (int i = 0; i < 4; ++i) {
    const PhysicsBody* w = model.FindBody(wheelNames[i]);
    ASSERT_NE(w, nullptr);
    EXPECT_LT(Length(w->position - wheels[i].hub), 1e-3) << wheelNames[i];
  }
  // Together with the four wheels these are all ten bodies counted above.
  for (const char* body : {"body", "fl_spindle", "fr_spindle", "rear_axle", "fuel_tank", "driver_head"})
    EXPECT_NE(model.FindBody(body), nullptr) << body;
  // Each front corner's four wishbone bars pair into two arms by their shared spindle point.
  for (const std::string corner : {"FL", "FR"}) {
    const MultiBodyBar* fu = model.FindBar((corner + "_FORE_UPPER").c_str());
    const MultiBodyBar* au = model.FindBar((corner + "_AFT_UPPER").c_str());
    const MultiBodyBar* fl = model.FindBar((corner + "_FORE_LOWER").c_str());
    const MultiBodyBar* al = model.FindBar((corner + "_AFT_LOWER").c_str());
    ASSERT_TRUE(fu && au && fl && al);
    // The shared point is compared exactly, without a tolerance, so both bars of an arm must carry
    // the very same coordinates at the spindle.
    EXPECT_EQ(fu->posEnd, au->posEnd);
    EXPECT_EQ(fl->posEnd, al->posEnd);
    EXPECT_GT(fu->posEnd.y, fl->posEnd.y);
    EXPECT_NE(model.FindBar((corner + "_STEERING").c_str()), nullptr);
    // The spindle is the positive body and the car body the negative one, which is why posEnd
    // above is the spindle's end of each bar.
    EXPECT_EQ(fu->posBody, model.FindBody((corner + "_SPINDLE").c_str()));
    EXPECT_EQ(fu->negBody, model.FindBody("BODY"));
  }
  // The tank sits where the physics file puts it, and that file names the model.
  const double* tank = demo_car_physics::kFuelTankPos;
  // Also exact, so the position must survive being written to the model file and read back without
  // rounding.
  EXPECT_EQ(model.FindBody("fuel_tank")->position, (Vec3d{tank[0], tank[1], tank[2]}));
  VehicleDescription description;
  VehicleSetup setup;
  const std::string hdv = std::string(VORTREK_DEMO_DIR) + "/" + demo_car_physics::kFolder + demo_car_physics::kHdvFile;
  ASSERT_EQ(description.Load(hdv.c_str(), setup, VehicleDescription::kVehicleFile), 0);
  const std::string named = description.physicalModelFile.CStr();
  // STOCKCAR.PM has 11 characters. For a shorter name the unsigned subtraction below would wrap
  // around and substr would throw.
  ASSERT_GE(named.size(), 11u);
  // Only the end of the path is compared, in upper case, so the folder and the case in the vehicle
  // file may differ.
  EXPECT_EQ(AsciiUpperCopy(named.substr(named.size() - 11)), "STOCKCAR.PM");

  // The file pose satisfies every constraint, so the solve at rest only carries gravity.
  mbtest::ScopedGains gains(mbtest::kCarKp, mbtest::kCarKd);
  model.ClearForces();
  mbtest::AddGravity(model, "");
  model.Solve();
  // The values themselves are not checked, only that the solve gives no NaN or infinity in any
  // row.
  for (int i = 0; i < model.GetSize(); ++i) EXPECT_TRUE(std::isfinite(model.GetVector()[i]));
}

}  // namespace
