/*
 * Turns plain numbers into the server's status and vote texts, its connection class and its vote
 * threshold; each function works from its arguments and constant tables alone, keeping no state
 * between calls.
 */
#include "net/dedicated/server_texts.h"

#include <cstdio>

#include "net/dedicated/dedicated_settings.h"

int ConnectionClassFor(int connectionType, int uploadKbits) {
  switch (connectionType) {
    case 0: return 1;
    case 1:
    case 2: return 2;
    case 3: return 3;
    case kConnectionLan: return 4;
    default: break;
  }
  // Types not matched above are classed by upload speed; a speed equal to a bound falls in the
  // higher class.
  if (uploadKbits < UploadSpeedForConnection(1)) return 1;
  if (uploadKbits < (UploadSpeedForConnection(2) + UploadSpeedForConnection(3)) / 2) return 2;
  if (uploadKbits < kUploadMax) return 3;
  return 4;
}

std::string SessionInfoText(int session, int racePhase) {
  if (session >= 1 && session <= 4) return "Practice";
  if (session == 5) return "Qualifying";
  if (session == 6) return "Happy Hour";
  if (session != 7) return "Testing";
  static const char* const kPhases[] = {" - Reconnaissance", " - Walkthrough", " - Formation", " - Countdown",
                                        " - Green",          " - Yellow",      " - Red",       " - Checkered"};
  // The range check guards the table index: phase 5 reads entry 4, " - Green", while 0 or 9 gives
  // " - Before".
  const char* suffix = racePhase >= 1 && racePhase <= 8 ? kPhases[racePhase - 1] : " - Before";
  return std::string("Race") + suffix;
}

std::string UptimeText(double seconds) {
  // Fractions are dropped and negatives count as zero: 3725.9 becomes 3725, shown as "1:02:05".
  const long total = seconds > 0.0 ? static_cast<long>(seconds) : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%.02ld:%.02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

const char* VoteIssueName(int issue) {
  switch (issue) {
    case 1: return "Next Session";
    case 2: return "Next Event";
    default: return "";
  }
}

const char* VoteIssueText(int issue) {
  switch (issue) {
    case 1: return "advance to next session";
    case 2: return "advance to next event";
    default: return "<no issue>";
  }
}

// More than half for small counts: 3 voters give 2.53, so 2; 4 give 3.04, so 3; none still needs
// 1.
int VotesNeeded(int voters) { return static_cast<int>(voters * 0.51 + 1.0); }

std::string VoteReadout(double voteTime, int issue, int yes, int no, int needed) {
  if (voteTime <= 0.0) return "No vote in progress";
  char counts[48];
  // With issue 2, 3 yes, 1 no and 3 needed, the result is "Next Event - 3/1 (3)".
  std::snprintf(counts, sizeof counts, "%d/%d (%d)", yes, no, needed);
  return std::string(VoteIssueName(issue)) + " - " + counts;
}
