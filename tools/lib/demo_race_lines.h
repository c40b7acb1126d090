// The demo oval's six race-control polygons: upright quads across the track ("XFINISH" at
// the line, "XSECTOR1" and "XSECTOR2" at the sector marks) and across the pit road ("XPITIN"
// and "XPITOUT" at its ends, "XPITBAD" across the lead-out where it meets the apron). Each
// faces the cars arriving in the racing direction, so their probes crossing it that way hit
// it; none is a collision target in the file (race control makes it one for a test), and
// each is drawn with a blend that leaves the picture as it was, because the probes skip an
// instance marked not drawn. The timing lines bind race control's "TIMING" response and the
// pit lines its "PITSTOP" response for the cars' "VEHICLE" actor, so a car's crossing is
// heard through its probes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

struct DemoRaceLine {
  const char* name;
  double distance;     // along the lap where the quad stands
  double inner, outer;  // its lateral extent (t, positive towards the infield)
  const char* response;  // race control's response the line binds for the "VEHICLE" actor
};

// The six lines in scene order.
std::vector<DemoRaceLine> DemoRaceLines();
// The line's mesh file in the track's archive ("XFINISH.MTS" ...) and its bytes (world
// coordinates).
std::string DemoRaceLineMesh(const DemoRaceLine& line);
// The line's scene binding, "RESPONSE=TIMING,VEHICLE" or "RESPONSE=PITSTOP,VEHICLE".
std::string DemoRaceLineResponseKey(const DemoRaceLine& line);
std::vector<uint8_t> DemoRaceLineMeshBytes(const DemoRaceLine& line);
