// The demo driver's head physics file.
#include "tools/lib/demo_head.h"

#include <cstdio>

namespace demo_head {

// With the constants here this is 6 * 9.81 / (3 * 3000) = 0.00654 m. kSprings must equal the
// number of springs in HeadText that carry kStiffness; the FREEDAMPING one has zero stiffness and
// bears no weight.
double AnchorRaise() { return kMass * 9.81 / (kSprings * kStiffness); }

std::string HeadText() {
  char text[2048];
  // Added to the height of all three stiff anchors, giving 0.10654 for the side pair and -0.19346
  // behind. Their mean is y itself, so the springs' pull balances gravity at the rest point.
  const double y = AnchorRaise();
  // The arguments follow the placeholders strictly by position: 16 for mass, inertia and limits,
  // five per stiff spring, then the free damping. Each must be a double, hence 0.0 rather than 0.
  std::snprintf(text, sizeof text,
                "// The demo driver's head: mass, inertia, limits and three springs to the body.\n"
                "HeadMass=%.10g\n"
                "HeadInertia=(%.10g,%.10g,%.10g)\n"
                "MinPos=(%.10g,%.10g,%.10g)\n"
                "MaxPos=(%.10g,%.10g,%.10g)\n"
                "MinOri=(%.10g,%.10g,%.10g)\n"
                "MaxOri=(%.10g,%.10g,%.10g)\n"
                "\n"
                "Spring=NORMAL  // beside, on the left\n"
                "SpringHead=(0,0,0)\n"
                "SpringBody=(%.10g,%.10g,%.10g)\n"
                "SpringParams=(%.10g,%.10g)\n"
                "\n"
                "Spring=NORMAL  // beside, on the right\n"
                "SpringHead=(0,0,0)\n"
                "SpringBody=(%.10g,%.10g,%.10g)\n"
                "SpringParams=(%.10g,%.10g)\n"
                "\n"
                "Spring=NORMAL  // behind and below, the head rest\n"
                "SpringHead=(0,0,0)\n"
                "SpringBody=(%.10g,%.10g,%.10g)\n"
                "SpringParams=(%.10g,%.10g)\n"
                "\n"
                "Spring=FREEDAMPING  // damps every direction, holds nothing\n"
                "SpringHead=(0,0,0)\n"
                "SpringBody=(0,0,0)\n"
                "SpringParams=(0,%.10g)\n",
                kMass, kInertia, kInertia, kInertia, -kPositionLimit, -kPositionLimit, -kPositionLimit,
                kPositionLimit, kPositionLimit, kPositionLimit, -kOrientationLimit, -kOrientationLimit,
                -kOrientationLimit, kOrientationLimit, kOrientationLimit, kOrientationLimit, kSpread, kAbove + y, kAhead,
                kStiffness, kDamping, -kSpread, kAbove + y, kAhead, kStiffness, kDamping, 0.0, kBelow + y, kBehind,
                kStiffness, kDamping, kFreeDamping);
  return text;
}

}  // namespace demo_head
