// Constraint terms: the Jacobian rows of joints, bars and hinges against numerical
// derivatives of the constraint functions, the assembled matrix against J M^-1 J^T formed
// densely, and the hinge's perpendicular pair.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dynamics/body_math.h"
#include "dynamics/multi_body.h"
#include "dynamics/tests/multibody_test_support.h"
#include "tools/lib/pm_writer.h"

namespace {

using body_math::MulVec;

// Two bodies A and B tied by a joint, a bar and a hinge.
std::string PairModel() {
  // The joint takes three rows, the bar one and the hinge two. These make up the six rows that the
  // assembly test asserts, so adding or removing a constraint here changes that size.
  PmWriter pm;
  pm.Section("BODY").Name("name", "A").Number("mass", 3.0).Vector("inertia", {0.5, 0.8, 1.1}).Vector("pos", {0, 1, 0});
  pm.Section("BODY").Name("name", "B").Number("mass", 5.0).Vector("inertia", {1.5, 0.4, 0.9}).Vector("pos", {1, 1, 0});
  pm.Section("JOINT").Name("posbody", "A").Name("negbody", "B").Vector("pos", {0.5, 1.2, 0.1});
  pm.Section("BAR").Name("posbody", "A").Name("negbody", "B").Vector("pos", {0.1, 0.7, 0.4}).Vector("neg", {1.3, 1.4, -0.2});
  pm.Section("HINGE").Name("posbody", "A").Name("negbody", "B").Vector("axis", {0.3, 0.5, 0.8});
  return pm.Text();
}

// Random pose and velocities for a body.
void Scramble(PhysicsBody& b, std::mt19937_64& rng, bool keepOrientation) {
  // The braced lists below are evaluated left to right, so the draws keep a fixed order for a
  // given seed. Keeping the orientation skips three draws and shifts the values that follow.
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  b.position = {u(rng), 1.0 + u(rng), u(rng)};
  if (!keepOrientation) b.SetOrientation({u(rng), 3 * u(rng), 3 * u(rng)});
  b.velocity = {u(rng), u(rng), u(rng)};
  b.SetAngularVelocity({u(rng), u(rng), u(rng)});
}

// World point of a local point.
Vec3d World(const PhysicsBody& b, const Vec3d& local) { return b.position + MulVec(b.orientation, local); }

// The model is loaded in the constructor, where gtest's ASSERT macros cannot be used, hence
// EXPECT.
struct Fixture {
  mbtest::ModelFolder folder;
  MultiBody model;
  PhysicsBody* a = nullptr;
  PhysicsBody* b = nullptr;
  Fixture() {
    EXPECT_EQ(model.Load(folder.Write("pair.pm", PairModel()).c_str()), 0) << folder.ErrorText();
    a = model.FindBody("a");
    b = model.FindBody("b");
  }
};

// Central differences of a constraint function C (m values) against a body's translation
// and world rotation, compared with the rows' linear and angular parts.
template <typename Constraint>
void ExpectRowsMatch(PhysicsBody& body, const ConstraintRow* rows, int m, Constraint&& c, double eps) {
  // The saved pose is written back after each shift or turn, so no rounding builds up and the body
  // leaves as it came. The function c has to read the body's pose afresh at each call.
  const Vec3d p0 = body.position;
  const Mat3d m0 = body.orientation;
  for (int k = 0; k < 3; ++k) {
    Vec3d e;
    // Only component k is set, so each pass moves the body along, then turns it about, one world
    // axis.
    e[k] = eps;
    body.position = p0 + e;
    std::vector<double> plus = c();
    body.position = p0 - e;
    std::vector<double> minus = c();
    body.position = p0;
    for (int r = 0; r < m; ++r) {
      const double numeric = (plus[r] - minus[r]) / (2 * eps);
      // The tolerance is absolute up to 1 and relative above it: a derivative of 0.2 may be off by
      // 1e-6, one of 3 by 3e-6.
      EXPECT_NEAR(rows[r].linear[k], numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << "linear " << r << k;
    }
    body.orientation = m0;
    body_math::RotateByWorldVector(body.orientation, e);
    plus = c();
    body.orientation = m0;
    body_math::RotateByWorldVector(body.orientation, -e);
    minus = c();
    body.orientation = m0;
    for (int r = 0; r < m; ++r) {
      const double numeric = (plus[r] - minus[r]) / (2 * eps);
      EXPECT_NEAR(rows[r].angular[k], numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << "angular " << r << k;
    }
  }
}

TEST(ConstraintTermsTest, JacobianRowsAreDerivativesOfTheConstraints) {
  Fixture f;
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    // The hinge is tested aligned (both bodies turned alike), where its rows are exact.
    Scramble(*f.a, rng, false);
    Scramble(*f.b, rng, true);
    f.b->SetOrientation({});
    f.b->orientation = f.a->orientation;
    // The matrix was copied in directly, so the world inertia is brought up to date by hand.
    f.b->UpdateWorldInertia();
    // This has to follow the new poses, because the hinge's worldU and worldV are read from the
    // model below.
    f.model.UpdateConstraints();
    MultiBodyJoint& joint = *f.model.GetJoint(0);
    MultiBodyBar& bar = *f.model.GetBar(0);
    MultiBodyHinge& hinge = *f.model.GetHinge(0);
    auto jointC = [&] {
      const Vec3d d = World(*f.a, joint.posPoint->local) - World(*f.b, joint.negPoint->local);
      return std::vector<double>{d.x, d.y, d.z};
    };
    // The bar's rest length is left out: it is constant and drops out of the derivative.
    auto barC = [&] {
      return std::vector<double>{Length(World(*f.a, bar.posPoint->local) - World(*f.b, bar.negPoint->local))};
    };
    // Copies, so the pair stays fixed while a body is turned. With the axes aligned g is zero, so
    // letting the pair turn too would change nothing to first order.
    const Vec3d u = hinge.posAxis->worldU, v = hinge.posAxis->worldV;
    auto hingeC = [&] {
      // Positions do not enter here, so the hinge rows' linear parts are checked against zero.
      const Vec3d g = body_math::RotationVectorBetween(MulVec(f.b->orientation, hinge.negAxis->axis),
                                                       MulVec(f.a->orientation, hinge.posAxis->axis));
      return std::vector<double>{Dot(g, u), Dot(g, v)};
    };
    ConstraintRow rows[3];
    struct Side {
      PhysicsBody* body;
      int sign;
    };
    // The sign only picks the positive or negative attachment. It is not applied to the rows,
    // which must already carry it, since both sides are compared with the same function.
    for (const Side side : {Side{f.a, 1}, Side{f.b, -1}}) {
      const JointPoint& jp = side.sign > 0 ? *joint.posPoint : *joint.negPoint;
      ASSERT_EQ(PhysicsBody::JacobianRows(jp, rows), 3);
      ExpectRowsMatch(*side.body, rows, 3, jointC, 1e-5);
      const BarPoint& bp = side.sign > 0 ? *bar.posPoint : *bar.negPoint;
      ASSERT_EQ(PhysicsBody::JacobianRows(bp, rows), 1);
      ExpectRowsMatch(*side.body, rows, 1, barC, 1e-5);
      const HingeAxis& ha = side.sign > 0 ? *hinge.posAxis : *hinge.negAxis;
      ASSERT_EQ(PhysicsBody::JacobianRows(ha, rows), 2);
      ExpectRowsMatch(*side.body, rows, 2, hingeC, 1e-4);
    }
  }
}

TEST(ConstraintTermsTest, AssembledMatrixIsJacobianTimesInverseMassTimesItsTranspose) {
  Fixture f;
  std::mt19937_64 rng(11);
  const int n = f.model.GetSize();
  ASSERT_EQ(n, 6);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    // Here the bodies turn independently and the hinge is out of line. The identity still holds,
    // as both sides are built from the same rows.
    Scramble(*f.a, rng, false);
    Scramble(*f.b, rng, false);
    f.model.Assemble();
    // Dense J (n x 12) from every attachment of both bodies, M^-1 block diagonal.
    std::vector<double> jac(n * 12, 0.0);
    PhysicsBody* bodies[2] = {f.a, f.b};
    for (int bi = 0; bi < 2; ++bi) {
      PhysicsBody& body = *bodies[bi];
      ConstraintRow rows[3];
      auto put = [&](int count) {
        for (int r = 0; r < count; ++r)
          for (int k = 0; k < 3; ++k) {
            // Each body owns six columns, linear before angular: for B (bi = 1) the angular z part
            // lands in column 6 + 3 + 2 = 11.
            jac[rows[r].row * 12 + bi * 6 + k] += rows[r].linear[k];
            jac[rows[r].row * 12 + bi * 6 + 3 + k] += rows[r].angular[k];
          }
      };
      // The call fills rows before put runs, and each row names its place in the system, so the
      // order of these loops does not matter.
      for (int i = 0; i < body.GetJointCount(); ++i) put(PhysicsBody::JacobianRows(*body.GetJoint(i), rows));
      for (int i = 0; i < body.GetHingeCount(); ++i) put(PhysicsBody::JacobianRows(*body.GetHinge(i), rows));
      for (int i = 0; i < body.GetBarCount(); ++i) put(PhysicsBody::JacobianRows(*body.GetBar(i), rows));
    }
    // Only the lower triangle with the diagonal is compared, 21 of the 36 entries.
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c) {
        double sum = 0.0;
        for (int bi = 0; bi < 2; ++bi) {
          const PhysicsBody& body = *bodies[bi];
          for (int k = 0; k < 3; ++k)
            sum += jac[r * 12 + bi * 6 + k] * body.inverseMass * jac[c * 12 + bi * 6 + k];
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
              sum += jac[r * 12 + bi * 6 + 3 + k] * body.worldInverseInertia(k, l) * jac[c * 12 + bi * 6 + 3 + l];
        }
        EXPECT_NEAR(f.model.GetRows()[r][c], sum, 1e-12 * std::max(1.0, std::fabs(sum))) << r << "," << c;
      }
  }
}

TEST(ConstraintTermsTest, HingePairFollowsTheAuxiliaryVectorRule) {
  struct Case {
    Vec3d axis;
    Vec3d aux;  // the auxiliary vector the rule picks
  };
  // x for axes far from x, else y: never (nearly) parallel to the axis. The rule looks at
  // the normalised axis.
  const Case cases[] = {
      {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {{0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}},
      {{0.699, 0.0, 0.715}, {1.0, 0.0, 0.0}},   // |a.x| = 0.6990 after normalising
      {{0.701, 0.0, 0.713}, {0.0, 1.0, 0.0}},   // |a.x| = 0.7011
      {{-0.701, 0.713, 0.0}, {0.0, 1.0, 0.0}},
      {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
  };
  for (const Case& c : cases) {
    PhysicsBody b;
    b.Init("B", 1.0, {1.0, 1.0, 1.0});
    // With no turn, local and world axes coincide, so the stored axis can be compared with the one
    // passed in.
    b.SetOrientation({0.0, 0.0, 0.0});
    // Room for the one hinge is counted and allocated before it is added.
    b.CountAttachments(0, 1, 0);
    b.AllocateAttachments();
    const Vec3d axis = Normalized(c.axis);
    // Three times the length shows that the rule normalises first: a raw x of 3 * 0.699 = 2.097
    // would wrongly pick y.
    HingeAxis* h = b.AddHingeAxis(c.axis * 3.0, 0, 1, nullptr);
    ASSERT_NE(h, nullptr);
    // For the axis z with auxiliary x, u = z cross x = y and v = z cross y = -x.
    const Vec3d u = Normalized(Cross(axis, c.aux));
    const Vec3d v = Normalized(Cross(axis, u));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(h->axis[k], axis[k], 1e-15);
      EXPECT_NEAR(h->u[k], u[k], 1e-15);
      EXPECT_NEAR(h->v[k], v[k], 1e-15);
    }
    // The triad is right-handed: u cross v gives the axis back, not its opposite.
    EXPECT_NEAR(Length(Cross(h->u, h->v) - h->axis), 0.0, 1e-15);
    EXPECT_NEAR(Length(h->u), 1.0, 1e-15);
  }
}

}  // namespace
