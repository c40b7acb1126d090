// The dedicated server's read-outs and rules that are plain arithmetic: the connection class
// the session advertises, the session's name on the status page, the uptime, the vote read-out
// and the votes a vote needs.
#pragma once

#include <string>

// 1 modem, 2 ISDN and slow broadband, 3 broadband, 4 LAN; Custom (type 5) by its upload
// speed in kbit/s.
int ConnectionClassFor(int connectionType, int uploadKbits);
// "Practice", "Qualifying", "Happy Hour", "Race" with the race phase's suffix, or "Testing".
std::string SessionInfoText(int session, int racePhase);
// "h:mm:ss".
std::string UptimeText(double seconds);
// The issue's name on the status page ("Next Session", "Next Event").
const char* VoteIssueName(int issue);
// The issue as the vote's chat texts name it ("advance to next session" ...).
const char* VoteIssueText(int issue);
// The yes votes that pass a vote among `voters`: trunc(voters x 0.51 + 1).
int VotesNeeded(int voters);
// "%s - %s" with the issue and "yes/no (needed)" while a vote runs, else "No vote in progress".
std::string VoteReadout(double voteTime, int issue, int yes, int no, int needed);
