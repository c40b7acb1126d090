// Tyre brands: the reader's edge cases, the slip-curve fit against hand-computed cubics, the
// load curve, the refused curves and lookups, hostile files and the demo brand.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dynamics/tests/tire_test_fixture.h"
#include "dynamics/tire_manager.h"
#include "engine/math/math_routines.h"
#include "engine/util/file_names.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_tyres.h"

namespace {

// These two feed the refusal checks: neither value passes std::isfinite, and a NaN also fails
// every ordered comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keys passed in extra must come before the Data: line, because after it each line up to the
// section's end is read as points. The text ends in a single newline, so a caller that wants
// another section after it adds the empty line itself.
std::string Curve(const std::string& name, const std::string& data, const std::string& extra = "") {
  return "[SLIPCURVE]\nName=\"" + name + "\"\n" + extra + "Data:\n" + data + "\n";
}

// A compound section around wheel-block lines.
std::string Compound(const std::string& name, const std::string& body) {
  // The body brings its own line breaks. An empty body gives a compound whose four wheels keep
  // their default records.
  return "[COMPOUND]\nName=\"" + name + "\"\n" + body;
}

// A segment's cubic at absolute position x.
double At(const SlipCurve& c, int segment, double x) {
  // Segment i covers positions i to i + 1 and its coefficients apply to x itself, not to x - i.
  // Point 2 of the data is therefore At(c, 1, 2.0) or At(c, 2, 2.0).
  const SlipCurve::Segment& s = c.segments[segment];
  return ((s.a * x + s.b) * x + s.c) * x + s.d;
}

// The largest value of a curve sampled finely from 0 to twice its peak slip.
double SampledMaximum(const SlipCurve& c, double peakSlip) {
  // Sample 100000 of the 200000 steps lands on the peak slip itself, so both the rising and the
  // falling side are covered.
  double best = 0.0;
  for (int i = 0; i <= 200000; ++i) best = std::max(best, c.Evaluate(peakSlip, peakSlip * 2.0 * i / 200000));
  return best;
}

TEST_F(TireTest, ReaderEdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const TireBrand&, const std::string& trace)> check;
  };
  // Each case is written to a file, loaded into a fresh brand and handed to its check together
  // with the trace text of that load.
  const Case cases[] = {
      {"the last section ends at the end of the file",
       Compound("A", "ALL:\nRadius=0.3") + "\n\n" + Curve("Last", "0 0.5 1 0.8"),
       [](const TireBrand& b, const std::string& trace) {
         // No empty line follows the curve here, so the end of the file has to close the section
         // without a message.
         EXPECT_EQ(trace, "");
         ASSERT_EQ(b.GetCurveCount(), 1);
         // Four points give four segments: three cubics between neighbours and a constant one that
         // carries the last point on.
         EXPECT_EQ(b.curves[0].GetSegmentCount(), 4);
         EXPECT_EQ(b.compounds[0].wheels[3].radius, 0.3);
       }},
      {"two sections without a blank line: the second is read as part of the first",
       Curve("First", "0 1 2 1") + Curve("Second", "0 1 0.5") + "\n" + Compound("A", "") + "\n",
       [](const TireBrand& b, const std::string& trace) {
         // The counting pass finds two [SLIPCURVE] headers, but the first section's data mode
         // swallows the second header, its Name line and its points. One section is read against
         // two counted, which gives the miscount message and leaves the second curve empty. The
         // name stays "First" because keys are no longer looked for once the data has begun.
         EXPECT_TRUE(Has(trace, "Bad syntax in file")) << trace;
         EXPECT_TRUE(Has(trace, "caused miscount")) << trace;
         ASSERT_EQ(b.GetCurveCount(), 2);
         EXPECT_EQ(b.curves[0].name, "First");
         EXPECT_EQ(b.curves[1].GetSegmentCount(), 0);
       }},
      {"three points start with d1 - d0, four with the extrapolated slope",
       Curve("Three", "0 1 0.5") + "\n" + Curve("Four", "0 1 3 2") + "\n" + Compound("A", "") + "\n",
       [](const TireBrand& b, const std::string&) {
         // p'(0) of segment 0 is its c coefficient; over the value at point 1 (d1 = 1) the
         // normalisation drops out.
         const SlipCurve& three = b.curves[0];
         const SlipCurve& four = b.curves[1];
         // Both the slope and the value at point 1 carry the same 1/peak factor, so their quotient
         // gives back the unscaled slope. That is 1 for the three points 0, 1, 0.5, and (2 * 3 -
         // 1) / 2 = 2.5 for the four points 0, 1, 3, 2.
         EXPECT_NEAR(three.segments[0].c / At(three, 0, 1.0), 1.0 - 0.0, 1e-12);
         EXPECT_NEAR(four.segments[0].c / At(four, 0, 1.0), (2.0 * (3 - 0) - (2 - 1)) / 2.0, 1e-12);
       }},
      {"a maximum between two points gives a fractional peak index and exactly 1 there",
       Curve("Between", "0 0.6 1 1 0.7") + "\n" + Compound("A", "") + "\n",
       [](const TireBrand& b, const std::string&) {
         // The centred slopes are (1 - 0.6) / 2 = 0.2 at point 2 and (0.7 - 1) / 2 = -0.15 at
         // point 3. The cubic between the two equal points therefore bulges to about 1.044 near
         // position 2.465, and that value, not the data's 1, is what the curve is divided by.
         const SlipCurve& c = b.curves[0];
         EXPECT_GT(c.peakIndex, 2.0);
         EXPECT_LT(c.peakIndex, 3.0);
         EXPECT_NEAR(At(c, 2, c.peakIndex), 1.0, 1e-12);
         EXPECT_NEAR(SampledMaximum(c, 0.1), 1.0, 1e-12);
         EXPECT_LE(SampledMaximum(c, 0.1), 1.0 + 1e-12);
         // Evaluate(P, P) takes the rising branch: a wild dropoff would move the other.
         EXPECT_NEAR(c.Evaluate(0.1, 0.1), 1.0, 1e-12);
         // Far beyond the data: the last point over the peak value.
         EXPECT_NEAR(c.Evaluate(0.1, 50.0), 0.7 * At(c, 0, 1.0) / 0.6, 1e-12);
       }},
      {"ALL: then REAR: keeps the fronts and restarts the rears from the defaults",
       Compound("A", "ALL:\nRadius=0.3\nWidth=0.25\nREAR:\nRadius=0.31\n") + "\n",
       [](const TireBrand& b, const std::string&) {
         // A prefix stores whole records, not single keys. REAR: first writes the ALL: record to
         // four wheels and starts a new one, and the end of the section then replaces the rear
         // pair, so their width is the default again.
         const TireCompound& c = b.compounds[0];
         for (int w : {0, 1}) {
           EXPECT_EQ(c.wheels[w].radius, 0.3);
           EXPECT_EQ(c.wheels[w].width, 0.25);
         }
         for (int w : {2, 3}) {
           EXPECT_EQ(c.wheels[w].radius, 0.31);
           EXPECT_EQ(c.wheels[w].width, TireWheelData().width);
         }
       }},
      {"values before the first prefix and after NONE: are discarded; FRONT: after ALL: resets the fronts",
       Compound("A", "Radius=0.2\nALL:\nWidth=0.3\nFRONT:\nRadius=0.29\nNONE:\nWidth=0.1\n") + "\n",
       [](const TireBrand& b, const std::string&) {
         // Radius=0.2 goes into a record with no target wheels, which ALL: throws away. FRONT:
         // stores the ALL: record and starts again, NONE: stores the front record, and Width=0.1
         // ends in a record that belongs to no wheel.
         const TireCompound& c = b.compounds[0];
         EXPECT_EQ(c.wheels[0].radius, 0.29);
         EXPECT_EQ(c.wheels[0].width, TireWheelData().width);
         EXPECT_EQ(c.wheels[3].radius, TireWheelData().radius);
         EXPECT_EQ(c.wheels[3].width, 0.3);
       }},
      {"mean softness 0 rates 15, 1 rates 7; grips are means of the eight values",
       Compound("Soft", "ALL:\nSoftness=0\nDryLatLong=(1.2,1.4)\nWetLatLong=(0.5,0.7)\n") + "\n" +
           Compound("Hard", "ALL:\nSoftness=1\n") + "\n",
       [](const TireBrand& b, const std::string&) {
         // The rating is 22.5 - 15 * softness, truncated: softness 0 gives 22, which is capped at
         // 15, and softness 1 gives 7.5, which becomes 7.
         EXPECT_EQ(b.compounds[0].softnessRating, 15);
         EXPECT_EQ(b.compounds[1].softnessRating, 7);
         EXPECT_EQ(b.compounds[0].dryGrip, static_cast<float>((4 * 1.2 + 4 * 1.4) / 8));
         EXPECT_EQ(b.compounds[0].wetGrip, static_cast<float>((4 * 0.5 + 4 * 0.7) / 8));
         EXPECT_EQ(b.compounds[1].softnessRating, 7);
       }},
      {"stored units of the converted keys; key variants",
       Compound("Units", "FRONTLEFT:\nRadiusRPM=1e-06\nLobeDwell=90\nLobeZeroLiftRPM=1000\nHeatDistrib=(10,30)\n"
                         "CamberLatLong=(3,0.2,0.1)\nOptimumTemp=80\nTempAndPressGrip=(0.9,0.2)\n"
                         "OptimumPressureBase=150\nOptimumPressureMult=0.1\n"
                         "LatCurve=\"A_curve_name_longer_than_thirty_one\"\n"
                         "REARRIGHT:\nTemperatures=(95,25)\nGripTempPress=(0.8,0.7,0.6)\nOptimumPressure=(160,0.2)\n") +
           "\n",
       [](const TireBrand& b, const std::string&) {
         const TireWheelData& w = b.compounds[0].wheels[0];
         // The key is a growth per rpm and the stored value a growth per rad/s, so the factor is
         // the number of rpm in one rad/s, not its inverse.
         EXPECT_DOUBLE_EQ(w.radiusRPM, 1e-06 * 9.549296585513721);
         EXPECT_DOUBLE_EQ(w.lobeDwell, M_PI / 2);
         EXPECT_DOUBLE_EQ(w.lobeZeroLiftSpeed, 1000 * 0.10471975511965977);
         // Only the first number of HeatDistrib is an angle. The second is stored as written, and
         // CamberLatLong treats its last two numbers the same way.
         EXPECT_DOUBLE_EQ(w.heatDistribAngle, 10 * M_PI / 180);
         EXPECT_EQ(w.heatDistrib2, 30.0);
         EXPECT_DOUBLE_EQ(w.optimumCamber, 3 * M_PI / 180);
         EXPECT_EQ(w.optimumTemp, 80.0);
         // OptimumTemp leaves the starting temperature at its default, while the Temperatures key
         // used for the rear right wheel sets both.
         EXPECT_EQ(w.startingTemp, 20.0);
         EXPECT_EQ(w.gripTempPress1, 0.9);
         // The first number of TempAndPressGrip fills two fields and the second number the third,
         // whereas GripTempPress gives all three separately.
         EXPECT_EQ(w.gripTempPress2, 0.9);
         EXPECT_EQ(w.gripTempPress3, 0.2);
         EXPECT_EQ(w.optimumPressureBase, 150.0);
         EXPECT_EQ(w.optimumPressureMult, 0.1);
         // The expected text is the first 31 characters: the name is cut to fit the wheel record's
         // buffer and stays terminated.
         EXPECT_STREQ(w.latCurve, "A_curve_name_longer_than_thirty");
         const TireWheelData& r = b.compounds[0].wheels[3];
         EXPECT_EQ(r.optimumTemp, 95.0);
         EXPECT_EQ(r.startingTemp, 25.0);
         EXPECT_EQ(r.gripTempPress3, 0.6);
         EXPECT_EQ(r.optimumPressureBase, 160.0);
         EXPECT_EQ(r.optimumPressureMult, 0.2);
         // Untouched wheels keep the defaults, including the widened single-precision one.
         EXPECT_EQ(b.compounds[0].wheels[1].aiWear, static_cast<double>(1e-08f));
         // This default is already in stored units. The factor must touch a value only when its
         // key was read, or the default would change here too.
         EXPECT_EQ(b.compounds[0].wheels[1].radiusRPM, 4e-06);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TireBrand brand;
    // The trace must be taken after the load and before the next case, since TakeTrace empties the
    // stream that the cases share.
    brand.Load(Write("edge.tbc", c.text).c_str());
    c.check(brand, TakeTrace());
  }
}

// Data 0, 1, 2, 1 at step 0.1: slopes 2 (extrapolated), 1, 0, 0; the peak 2 lies exactly on point 2. The
// Hermite cubics in absolute positions, halved by the normalisation.
TEST_F(TireTest, FourPointCurveMatchesHandComputedCubics) {
  SlipCurve c;
  c.name = "Hand";
  // A step of 0.1 and a dropoff of 0 matter only beyond the peak. The coefficients compared below
  // depend on the points alone.
  ASSERT_TRUE(c.Build({0, 1, 2, 1}, 0.1, 0.0));
  const SlipCurve::Segment expected[] = {
      {0.5, -1.0, 1.0, 0.0},   // (t^3 - 2t^2 + 2t) / 2
      {-0.5, 2.0, -2.0, 1.0},  // (-x^3 + 4x^2 - 4x + 2) / 2
      {1.0, -7.5, 18.0, -13.0},  // (2x^3 - 15x^2 + 36x - 26) / 2
      {0.0, 0.0, 0.0, 0.5},
  };
  ASSERT_EQ(c.GetSegmentCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(c.segments[i].a, expected[i].a, 1e-10);
    EXPECT_NEAR(c.segments[i].b, expected[i].b, 1e-10);
    EXPECT_NEAR(c.segments[i].c, expected[i].c, 1e-10);
    EXPECT_NEAR(c.segments[i].d, expected[i].d, 1e-10);
  }
  EXPECT_EQ(c.peakIndex, 2.0);
  // Dropoff 0 walks the file's own step beyond the peak.
  const double peakSlip = 0.07;
  // The peak is at position 2, so one step of 0.1 beyond the peak slip reaches position 3, where
  // the halved last point is 0.5.
  EXPECT_NEAR(c.Evaluate(peakSlip, peakSlip + 1 * 0.1), 0.5, 1e-12);
  // Half a step reaches position 2.5 on the third cubic: (31.25 - 93.75 + 90 - 26) / 2 = 0.75.
  EXPECT_NEAR(c.Evaluate(peakSlip, peakSlip + 0.5 * 0.1), (2 * 2.5 * 2.5 * 2.5 - 15 * 2.5 * 2.5 + 36 * 2.5 - 26) / 2,
              1e-12);
  // Dropoff 1 scales the falling side like the rising side.
  SlipCurve one;
  ASSERT_TRUE(one.Build({0, 1, 2, 1}, 0.1, 1.0));
  // With dropoff 1 only the ratio of slip to peak slip counts, so a peak slip of 1 with the
  // divided slip must agree. The slips lie below, at and above the peak.
  for (double slip : {0.03, 0.07, 0.09, 0.1, 0.105})
    EXPECT_NEAR(one.Evaluate(peakSlip, slip), one.Evaluate(1.0, slip / peakSlip), 1e-12) << slip;
  // A slip of 1.25 times the peak slip scales position 2 to 2.5, the same 0.75 as above but
  // reached through the ratio instead of the step.
  EXPECT_NEAR(one.Evaluate(peakSlip, peakSlip * 1.25), 0.5 * (2 * 2.5 * 2.5 * 2.5 - 15 * 2.5 * 2.5 + 36 * 2.5 - 26),
              1e-12);
}

TEST_F(TireTest, LoadCurveAndRecords) {
  // The default wheel record supplies the load curve here, so changing its LoadSens defaults also
  // changes the numbers expected below.
  const TireWheelData w;
  CubicCurve p;
  p.Fit(w.loadSensSlope, w.loadSensFloor, w.loadSensLoad);
  auto derivative = [&](double x) { return (3 * p.a3 * x + 2 * p.a2) * x + p.a1; };
  EXPECT_DOUBLE_EQ(p.Evaluate(0), 1.0);
  EXPECT_NEAR(derivative(0), -2e-05, 1e-18);
  EXPECT_NEAR(p.Evaluate(45000), 0.1, 1e-12);
  EXPECT_NEAR(derivative(45000), 0.0, 1e-15);
  EXPECT_NEAR(p.Evaluate(90000), 0.1, 1e-12);  // capped at its end
  // The sign of the slope is ignored: a positive one is turned negative and must give the same
  // cubic.
  CubicCurve positive;
  positive.Fit(2e-05, 0.1, 45000);
  EXPECT_EQ(positive.a3, p.a3);
  EXPECT_EQ(positive.a1, p.a1);
  CubicCurve clamped;
  // An end value of 7 is limited to 1, so the curve dips from 1 and comes back to 1 at the load
  // 1000.
  clamped.Fit(-1e-5, 7.0, 1000);
  EXPECT_NEAR(clamped.Evaluate(1000), 1.0, 1e-12);
  // An end of 0 makes the two value equations identical and the system singular, while NaN and
  // infinity are refused before solving. The three cases leave the constant 1.
  for (double end : {0.0, kNaN, kInf}) {
    CubicCurve flat;
    flat.Fit(-2e-05, 0.1, end);
    EXPECT_EQ(flat.a3, 0.0);
    EXPECT_EQ(flat.a2, 0.0);
    EXPECT_EQ(flat.a1, 0.0);
    EXPECT_EQ(flat.a0, 1.0);
  }

  TireLoadFactor f;
  f.Set(0.09, 0.12, 30000);
  // half is low minus high, so it is negative when the second value is the larger one. Here mid +
  // half gives back 0.09 and mid - half gives 0.12.
  EXPECT_DOUBLE_EQ(f.mid, 0.105);
  EXPECT_DOUBLE_EQ(f.half, -0.015);
  EXPECT_EQ(f.inverseScale, 1.0 / 30000);
  EXPECT_EQ(TakeTrace(), "");

  AiTireSensitivity ai;
  // A limit that is not positive is replaced by the largest float, which makes the slope
  // practically zero. With a limit of 2 the slope is (1.5 - 1) / 2 = 0.25.
  ai.Set(1.5f, 0.0f);
  EXPECT_EQ(ai.limit, std::numeric_limits<float>::max());
  ai.Set(1.5f, 2.0f);
  EXPECT_EQ(ai.slope, 0.25f);

  // An empty compound is enough, because the spring rate is worked out from the wheel record
  // passed in. (90 + 273.16) * 175 / (40 + 273.16) is about 202.941; times 1000 plus 130000 gives
  // the expected rate.
  TireCompound demoLike;
  TireWheelData demo;
  demo.optimumTemp = 90;
  demo.startingTemp = 40;
  demo.springBase = 130000;
  demo.springkPa = 1000;
  EXPECT_NEAR(demoLike.GetSpringRate(demo, 175.0), 332940.99, 0.005);
}

TEST_F(TireTest, RefusedCurvesAndLookups) {
  struct Case {
    const char* what;
    std::vector<double> points;
    double step;
    const char* trace;
  };
  const Case cases[] = {
      {"step not positive", {0, 1, 0.5}, 0.0, "Tire slip curve step must be positive for curve \"C\""},
      {"two points", {0, 1}, 0.01, "Need at least 3 data points found for tire slip curve \"C\""},
      {"first point not zero", {0.1, 1, 0.5}, 0.01, "First data point must be zero in tire slip curve \"C\""},
      {"flat zero", {0, 0, 0, 0}, 0.01, "Tire slip curve \"C\" never rises above zero"},
  };
  // A refused curve keeps its name, so a lookup can still find it, but it has no segments and
  // evaluates to 0. The flat-zero case passes the step, count and first-point checks and fails
  // only when the peak is searched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SlipCurve curve;
    curve.name = "C";
    EXPECT_FALSE(curve.Build(c.points, c.step, 1.0));
    EXPECT_TRUE(Has(TakeTrace(), c.trace));
    EXPECT_EQ(curve.name, "C");
    EXPECT_EQ(curve.GetSegmentCount(), 0);
    EXPECT_EQ(curve.Evaluate(0.1, 0.1), 0.0);
  }

  // Non-finite slips and non-positive peak slips take the last segment.
  SlipCurve c;
  // The data's peak of 2 scales the last point from 1 to 0.5, which is the value that the unusual
  // inputs below must return.
  ASSERT_TRUE(c.Build({0, 1, 2, 1}, 0.1, 0.5));
  const double last = c.segments.back().d;
  EXPECT_NEAR(last, 0.5, 1e-12);
  for (double peak : {0.0, -0.1, kNaN, kInf})
    for (double slip : {0.05, kNaN, kInf, -kInf}) EXPECT_EQ(c.Evaluate(peak, slip), last) << peak << " " << slip;
  // A negative slip is not mirrored to the positive side: it too gives the last segment's value.
  EXPECT_EQ(c.Evaluate(0.1, -0.05), last);
  EXPECT_EQ(c.Evaluate(0.1, kNaN), last);

  // Load factor with a scale that is not positive: traced outside the frame loop, inverse 0.
  TireLoadFactor f;
  f.Set(0.1, 0.2, 0.0);
  EXPECT_EQ(f.inverseScale, 0.0);
  EXPECT_TRUE(Has(TakeTrace(), "Tire load factor should be positive"));

  // Lookups outside and inside the frame loop.
  TireManager manager;
  TireBrand brand;
  brand.Load(Write("Look.tbc", Compound("A", "") + "\n" + Curve("Lat", "0 1 0.5")).c_str());
  TakeTrace();
  // Messages of the manager and of the load factor must be silent in the frame phase, while those
  // of a brand's own lookups appear in both phases. Comparing Has() with !frame checks the
  // presence and the absence in one line.
  for (int phase : {kPhaseInit, kPhaseFrame}) {
    SCOPED_TRACE(phase);
    GetGame().SetPhase(phase);
    const bool frame = phase == kPhaseFrame;
    EXPECT_EQ(manager.GetBrand(3), nullptr);
    EXPECT_EQ(Has(TakeTrace(), "Non-existent tire brand index 3"), !frame);
    EXPECT_EQ(manager.FindBrand("Nope"), nullptr);
    EXPECT_EQ(Has(TakeTrace(), "Non-existent tire brand \"Nope\""), !frame);
    f.Set(0.1, 0.2, -1.0);
    EXPECT_EQ(Has(TakeTrace(), "Tire load factor should be positive"), !frame);
    EXPECT_EQ(brand.GetCompound(1), nullptr);
    EXPECT_TRUE(Has(TakeTrace(), "Tire brand doesn't have compound index 1"));
    EXPECT_EQ(brand.GetCompound(-1), nullptr);
    EXPECT_TRUE(Has(TakeTrace(), "Tire brand doesn't have compound index -1"));
    EXPECT_EQ(brand.FindCompound("B"), nullptr);
    EXPECT_TRUE(Has(TakeTrace(), "Tire brand doesn't have compound name B"));
    EXPECT_EQ(brand.FindCurve("Long"), nullptr);
    EXPECT_TRUE(Has(TakeTrace(), "Tire brand doesn't have curve name Long"));
    // Names are compared without regard to case, so "lat" finds the curve written as "Lat".
    EXPECT_NE(brand.FindCurve("lat"), nullptr);
    EXPECT_NE(brand.GetCompound(0), nullptr);
  }
}

TEST_F(TireTest, ManagerScansTheFolderAndKeepsUnreadableBrands) {
  // The scan has to go into subfolders, accept the extension in capitals and pass over the .txt
  // file.
  Write("Tyres/Abc.tbc", Compound("Dry", "") + "\n");
  Write("Tyres/sub/zed.TBC", Compound("Wet", "") + "\n");
  Write("Tyres/Other.txt", "not a brand");
  TireManager manager;
  manager.LoadFrom(folder_.Path() + "/Tyres/");
  EXPECT_EQ(TakeTrace(), "");
  ASSERT_EQ(manager.GetBrandCount(), 2);
  const TireBrand* abc = manager.FindBrand("abc");
  ASSERT_NE(abc, nullptr);
  // The brand's name comes from the file name, in capitals and without its extension, not from
  // anything inside the file.
  EXPECT_EQ(abc->name, "ABC");
  EXPECT_NE(manager.FindBrand("ZED"), nullptr);
  // The listing's order: the files of each subfolder come first.
  EXPECT_EQ(manager.GetBrand(0), manager.FindBrand("ZED"));
  EXPECT_EQ(manager.GetBrand(1), abc);
  EXPECT_EQ(manager.GetBrand(0)->compounds[0].name, "Wet");
  uint32_t sum = 0;
  // The modulus 38 and start weight 91 have to agree with the constants that TireBrand::Load
  // passes, or the two sums differ.
  ASSERT_TRUE(FileChecksum(abc->path.c_str(), 38, 91, &sum));
  EXPECT_EQ(abc->checksum, sum);
  EXPECT_EQ(abc->compounds[0].name, "Dry");

  // A second load replaces the first; a folder without brands says so. The caller's
  // precision comes back.
  const uint32_t saved = SetFpuPrecision(kFpuPrecisionSingle);
  manager.LoadFrom(folder_.Path() + "/Nothing/");
  EXPECT_EQ(FpuControlWord() & kFpuPrecisionMask, kFpuPrecisionSingle);
  LoadFpuPrecision(saved);
  EXPECT_EQ(manager.GetBrandCount(), 0);
  EXPECT_TRUE(Has(TakeTrace(), "No tire brands (*.tbc) in "));

  // A file that cannot be opened: the brand keeps its name and path, checksum 0.
  TireBrand missing;
  // Path, name and checksum are set before the file is opened, so a failed open still leaves a
  // brand that can be looked up by name.
  missing.Load((folder_.Path() + "/Gone.tbc").c_str());
  EXPECT_TRUE(Has(TakeTrace(), "Could not open "));
  EXPECT_EQ(missing.name, "GONE");
  EXPECT_EQ(missing.path, folder_.Path() + "/Gone.tbc");
  EXPECT_EQ(missing.checksum, 0u);
  EXPECT_EQ(missing.GetCurveCount(), 0);
  EXPECT_EQ(missing.GetCompoundCount(), 0);
  // After Reset the checksum is all ones, which tells a brand that was never loaded from one whose
  // file could not be read and has 0.
  missing.Reset();
  EXPECT_EQ(missing.checksum, 0xFFFFFFFFu);
  EXPECT_EQ(missing.name, "");
}

TEST_F(TireTest, HostileFilesLoadSafely) {
  // The lines add far more values than the 65536 that a curve keeps. The surplus must be dropped
  // with a message and the long curve must still fit and evaluate.
  std::string many = "[SLIPCURVE]\nName=\"Many\"\nData:\n0 1 ";
  for (int line = 0; line < 20000; ++line) many += "0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n";
  TireBrand brand;
  brand.Load(Write("many.tbc", many).c_str());
  std::string trace = TakeTrace();
  EXPECT_TRUE(Has(trace, "Tire slip curve \"Many\" keeps its first 65536 data points")) << trace.substr(0, 300);
  ASSERT_EQ(brand.GetCurveCount(), 1);
  EXPECT_EQ(brand.curves[0].GetSegmentCount(), 65536);
  EXPECT_TRUE(std::isfinite(brand.curves[0].Evaluate(0.1, 0.37)));

  // The scanner accepts nan and inf, and 1e999 overflows to infinity, so a finiteness test is
  // needed besides the scan. What remains is 0, 1, 0.5, which gives three segments. The tokens
  // appear in capitals because the line is normalised before it is split.
  brand.Load(Write("nan.tbc", Curve("NaN", "0 nan 1 inf 1e999 0.5 x7")).c_str());
  trace = TakeTrace();
  for (const char* token : {"NAN", "INF", "1E999", "X7"})
    EXPECT_TRUE(Has(trace, std::string("Skipping unexpected data point \"") + token + "\" in tire slip curve \"NaN\""))
        << token;
  ASSERT_EQ(brand.curves[0].GetSegmentCount(), 3);
  EXPECT_NEAR(brand.curves[0].Evaluate(0.1, 0.1), 1.0, 1e-12);

  // Several prefixes share a line, one line holds both headers and two lines are long runs of
  // brackets. Just two lines contain [COMPOUND], which bounds the number of compounds.
  brand.Load(Write("soup.tbc", "[COMPOUND]\nALL:REAR:NONE:FRONTLEFT:LEFT:\nRIGHT:ALL:RADIUS=0.4\nFRONT:REAR:\n"
                               "[COMPOUND][SLIPCURVE]\n" + std::string(383, '(') + "\n" + std::string(383, '(') +
                               "=(((\n").c_str());
  TakeTrace();
  EXPECT_LE(brand.GetCompoundCount(), 2);

  brand.Load(Write("empty.tbc", "").c_str());
  EXPECT_TRUE(Has(TakeTrace(), "No compounds found in "));
}

TEST_F(TireTest, DemoBrand) {
  TireManager manager;
  // This loads the demo file through the same scan as any other folder, and the empty trace shows
  // that none of the reader's messages was triggered.
  manager.LoadFrom(std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder);
  EXPECT_EQ(TakeTrace(), "");
  const TireBrand* brand = manager.FindBrand("demo");
  ASSERT_NE(brand, nullptr);
  EXPECT_EQ(brand->name, demo_tyres::kBrandName);
  ASSERT_EQ(brand->GetCurveCount(), 3);
  ASSERT_EQ(brand->GetCompoundCount(), 2);
  const TireCompound* dry = brand->FindCompound("Dry Compound");
  const TireCompound* wet = brand->FindCompound("wet compound");
  ASSERT_NE(dry, nullptr);
  ASSERT_NE(wet, nullptr);
  EXPECT_EQ(dry, brand->GetCompound(0));
  EXPECT_EQ(dry->wetWeather, 0);
  EXPECT_EQ(wet->wetWeather, 1);
  for (const TireWheelData& w : dry->wheels) {
    EXPECT_EQ(w.radius, 0.33);
    EXPECT_EQ(w.width, 0.28);
    EXPECT_EQ(w.dryLatGrip, demo_tyres::kDryLatLong[0]);
    EXPECT_EQ(w.wetLongGrip, demo_tyres::kWetLatLong[1]);
    EXPECT_DOUBLE_EQ(w.radiusRPM, demo_tyres::kRadiusRPM * 9.549296585513721);
    // A wheel refers to its curves by name only, so each of the three names has to be found among
    // the brand's curves.
    for (const char* name : {w.latCurve, w.brakingCurve, w.tractiveCurve}) {
      const SlipCurve* c = brand->FindCurve(name);
      ASSERT_NE(c, nullptr) << name;
      EXPECT_GT(c->GetSegmentCount(), 19);
      EXPECT_GT(c->peakIndex, 8.0);
      EXPECT_LT(c->peakIndex, 10.0);
      // A peak index that is not whole means that the maximum was found inside a segment, not on a
      // data point.
      EXPECT_NE(c->peakIndex, std::floor(c->peakIndex));
      EXPECT_GT(c->dropoff, 0.5);
      EXPECT_LT(c->dropoff, 0.8);
      // The curve is scaled to a peak of 1, so the last segment's constant is directly the share
      // of the peak grip left at large slips.
      const double tail = c->segments.back().d;
      EXPECT_GT(tail, 0.75);
      EXPECT_LT(tail, 0.85);
    }
  }
  EXPECT_NEAR(dry->GetSpringRate(dry->wheels[0], 175.0), 332940.99, 0.005);
  // The light model's grip factor against the full tyre's load curve over the loads the demo
  // car's wheels carry (none to twice the static share): within 1 % of each other.
  for (const TireCompound* c : {dry, wet}) {
    for (const TireWheelData& w : c->wheels) {
      CubicCurve full;
      full.Fit(w.loadSensSlope, w.loadSensFloor, w.loadSensLoad);
      AiTireSensitivity light;
      // The light factor is a straight line from 1 at no load to the first AISens number at the
      // limit, and constant beyond it. The full curve is a cubic, hence the tolerance of 0.01.
      light.Set(static_cast<float>(w.aiSens1), static_cast<float>(w.aiSens2));
      const double staticLoad = demo_car_physics::kMass * 9.81 / 4.0;
      for (double load = 0.0; load <= 2.0 * staticLoad; load += staticLoad / 8.0) {
        const double lightFactor = std::min<double>(load, light.limit) * light.slope + 1.0;
        EXPECT_NEAR(lightFactor, full.Evaluate(load), 0.01) << load;
      }
    }
  }
  // The file as the writer gives it, written twice, has the demo file's checksum.
  const std::string text = tbc::TbcText(demo_tyres::DemoBrand());
  for (const char* name : {"one.tbc", "two.tbc"}) {
    uint32_t sum = 0;
    ASSERT_TRUE(FileChecksum(Write(name, text).c_str(), 38, 91, &sum));
    EXPECT_EQ(sum, brand->checksum);
  }
}

}  // namespace
