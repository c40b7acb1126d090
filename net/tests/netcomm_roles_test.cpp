// NetComm's command line, the role queries over an in-memory link, the automatic quit after
// autohost or autojoin, and the relaunch as a dedicated server through a test launcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/netcomm_session_info.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "tests/harness/game_globals.h"

namespace {

// NetComm's trace, written at level 2 into a folder of the test's own; the error lines
// (level 1) are caught from the trace log's error stream as well.
class NetCommRolesTest : public ::testing::Test {
 protected:
  // Both the trace file and the error stream are global state, so the old log folder is kept for
  // TearDown. GetLogDir is read before SetLogDir replaces it; the other order would save the
  // test's own folder.
  void SetUp() override {
    // mkdtemp writes the unique name over the six X's in place, so the template has to be a
    // writable array and not a pointer to a literal.
    char folder[] = "/tmp/vortrek_netroles_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    savedLogDir_ = GetConfig().GetLogDir();
    // The log folder is set with a closing slash, while dir_ is kept without one; Take adds its
    // own slash before the file name.
    GetConfig().SetLogDir((dir_ + "/").c_str());
    GetTraceLog().ParseCommandLine("trace=2");
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
    GetTraceLog().SetErrorStream(errors_);
    Take();  // the trace's header
  }
  // Undoes SetUp in an order that matters: the log lets go of the error stream before that stream
  // is closed, and the trace is closed before its folder is deleted. GoogleTest runs TearDown even
  // after a fatal failure in SetUp, so errors_ may still be null here.
  void TearDown() override {
    GetTraceLog().SetErrorStream(nullptr);
    GetTraceLog().Close();
    GetConfig().SetLogDir(savedLogDir_.c_str());
    std::filesystem::remove_all(dir_);
    if (errors_ != nullptr) std::fclose(errors_);
    harness::RenewGameGlobals();
  }

  struct Written {
    std::vector<std::string> trace;   // the trace's entries since the last call
    std::vector<std::string> errors;  // the error stream's lines since the last call
  };
  // Hands out what was written since the last call, in two ways. The trace file is read again from
  // its start and the entries already handed out are skipped by count; the error stream is read
  // whole and then replaced by an empty temporary file.
  Written Take() {
    Written w;
    std::ifstream in(dir_ + "/trace.txt", std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
      // Empty lines are dropped before n++ runs, so they are not counted. With traceLinesRead_ at
      // 2 and five non-empty lines in the file, n passes 0 and 1 unread, lines three to five are
      // returned, and 5 is stored for the next call.
      if (line.empty() || n++ < traceLinesRead_) continue;
      w.trace.push_back(line);
    }
    traceLinesRead_ = n;
    // The log writes through this same FILE, and C requires a flush or a repositioning between
    // writing and reading on one stream.
    std::fflush(errors_);
    std::rewind(errors_);
    // fgets takes at most 1023 characters at a time, so a longer error line would come back as
    // several entries.
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, errors_) != nullptr) {
      line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      w.errors.push_back(line);
    }
    // Closing a tmpfile also deletes it. The log still holds the old pointer at this moment, so
    // the new stream has to be set before anything else can log.
    std::fclose(errors_);
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
    return w;
  }

  // Recognises the wordings of a switch that was turned down. It is used in both directions: to
  // check that the error stream holds nothing else, and to pick the expected texts that have to
  // appear there.
  static bool IsRefusal(const std::string& line) {
    return line.find("will not enable the feature") != std::string::npos ||
           line.find(": not a number") != std::string::npos;
  }

  // Looks for a substring, so an expected text may leave out whatever the entry has before or
  // after it. An empty list gives false.
  static bool Holds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string dir_;
  std::string savedLogDir_;
  // Counts the non-empty lines of trace.txt already returned by Take. It fits only as long as the
  // file grows and is not started afresh within a test.
  size_t traceLinesRead_ = 0;
  FILE* errors_ = nullptr;
  // The links the tests hand to their NetComm objects are made from this network. As a fixture
  // member it outlives the objects local to a test body.
  MemoryNetwork network;
};

// Each row is parsed by a NetComm of its own and then checked in three places: the getters, the
// trace and the error stream. A value that is cut or raised has to show its final form in the
// getters, as with 70 characters of game name that read back as 63.
TEST_F(NetCommRolesTest, TheCommandLineSetsTheRolesAndLogsEachAcceptedValue) {
  const std::string seventy(70, 'g');
  struct Case {
    const char* name;
    std::string line;
    const char* password;
    std::string gameName;
    const char* playerName;
    bool autoHost, autoJoin;
    const char* address;
    // Zero means that no maximum was accepted, which is why "many" leaves 0. Numbers are held
    // between 2 and 10: 1 reads back as 2 and 40 as 10.
    int maxPlayers;
    std::vector<std::string> logged;  // lines that must be there
    std::vector<std::string> absent;  // lines that must not
  } cases[] = {
      {"a 20-character password keeps 15", "+password \"abcdefghijklmnopqrst\"", "abcdefghijklmno", "", "", false, false,
       "", 0, {"Setting Game Password to: \"abcdefghijklmno\""}, {}},
      {"a plain password with a quote inside", "+password ab\"cd", "abcd", "", "", false, false, "", 0,
       {"Setting Game Password to: \"abcd\""}, {}},
      {"one player is raised to two", "+maxplayers 1", "", "", "", false, false, "", 2,
       {"NetComm set maximum players to 2"}, {}},
      {"forty players are held to ten", "+maxplayers 40", "", "", "", false, false, "", 10, {}, {}},
      {"a maximum that is no number", "+maxplayers many", "", "", "", false, false, "", 0,
       {"NetComm ignored the maximum players \"many\": not a number"}, {"NetComm set maximum players"}},
      {"autohost", "trace=2 +host", "", "", "", true, false, "", 0, {"NetComm activated autohost mode"}, {}},
      {"a connect address without a port", "+connect 10.0.0.5", "", "", "", false, false, "", 0,
       {"No port specified for autojoin, will not enable the feature"}, {"NetComm activated autojoin mode"}},
      {"a connect address with a colon and no port", "+connect 10.0.0.5:", "", "", "", false, false, "", 0,
       {"No port specified for autojoin, will not enable the feature"}, {"NetComm activated autojoin mode"}},
      {"a port beyond the range", "+connect 10.0.0.5:70000", "", "", "", false, false, "", 0,
       {"has no valid port, will not enable the feature"}, {"NetComm activated autojoin mode"}},
      {"port 0 takes the profile's port", "+connect 10.0.0.5:0", "", "", "", false, true, "10.0.0.5:31000", 0,
       {"*** Autojoin address specified port 0 (or other reserved port), assigning plrfile port of 31000",
        "*** New address string = \"10.0.0.5:31000\"", "NetComm activated autojoin mode"},
       {}},
      {"port 6500 takes the profile's port", "+connect racer.example:6500", "", "", "", false, true,
       "racer.example:31000", 0, {"*** New address string = \"racer.example:31000\"", "NetComm activated autojoin mode"},
       {}},
      {"another port stays", "+connect 10.0.0.5:30200", "", "", "", false, true, "10.0.0.5:30200", 0,
       {"NetComm activated autojoin mode"}, {"*** New address string"}},
      {"a quoted network name", "+name \"Dale Rook\"", "", "", "Dale Rook", false, false, "", 0,
       {"NetComm set network name to \"Dale Rook\""}, {}},
      {"a plain network name", "+name Dale +host", "", "", "Dale", true, false, "", 0,
       {"NetComm set network name to \"Dale\""}, {}},
      {"a long network name keeps 30", "+name \"Dale Rook of the Northern Ovals, Junior\"", "", "",
       "Dale Rook of the Northern Oval", false, false, "", 0, {}, {}},
      {"a 70-character game name keeps 63", "+gamename \"" + seventy + "\"", "", std::string(63, 'g'), "", false,
       false, "", 0, {"Setting Game Name to: \"" + std::string(63, 'g') + "\""}, {}},
      {"switches inside a quoted game name", "+gamename \"Friday +host +connect a:1\"", "",
       "Friday +host +connect a:1", "", false, false, "", 0, {"Setting Game Name to: \"Friday +host +connect a:1\""},
       {"NetComm activated autohost mode", "NetComm activated autojoin mode"}},
      {"a switch as a plain value", "+gamename +host +password +connect", "+connect", "+host", "", false, false, "", 0,
       {}, {"NetComm activated autohost mode"}},
      {"a switch inside a longer word", "+hosting +connectx a:1", "", "", "", false, false, "", 0, {}, {}},
      {"a missing closing quote", "+gamename \"Night Race", "", "Night Race", "", false, false, "", 0, {}, {}},
      {"a switch at the end has no value", "+host +password", "", "", "", true, false, "", 0, {}, {}},
      {"the first of two values", "+gamename One +gamename Two", "", "One", "", false, false, "", 0, {}, {}},
      {"everything at once", "trace=2 +host +gamename \"Night Race\" +password secret +name Dale +maxplayers 8", "secret",
       "Night Race", "Dale", true, false, "", 8, {}, {}},
  };
  GetPlayerFile().multiplayer.portStart.Set(31000);
  for (const Case& c : cases) {
    // A new object for each row, since a switch that is missing from the line has to read back as
    // its default and not as the value of the row before.
    NetComm net;
    net.ParseCommandLine(c.line.c_str());
    // One call empties both logs for this row, so the lines checked below cannot come from an
    // earlier one.
    const Written w = Take();
    const std::vector<std::string>& lines = w.trace;
    // Has to be fatal, because the next check reads lines[0].
    ASSERT_FALSE(lines.empty()) << c.name;
    // The first entry repeats the command line as given. The texts in `absent` are therefore whole
    // log wordings and not switch names: a bare "+host" would be found in this echo even when the
    // switch was ignored.
    EXPECT_NE(lines[0].find("NetComm checking command line: \"" + c.line + "\""), std::string::npos) << c.name;
    // Only a switch that cannot take effect is an error line.
    for (const std::string& line : w.errors) EXPECT_TRUE(IsRefusal(line)) << c.name << ": " << line;
    // A refusal has to be in the error stream as well as in the trace. The trace is searched for
    // all the expected texts further down, so this loop looks only at the refusals.
    for (const std::string& text : c.logged) {
      if (IsRefusal(text)) {
        EXPECT_TRUE(Holds(w.errors, text)) << c.name << ": " << text;
      }
    }
    EXPECT_STREQ(net.GetGamePassword(), c.password) << c.name;
    EXPECT_EQ(net.GetGameName(), c.gameName) << c.name;
    EXPECT_STREQ(net.GetMultiplayerName(), c.playerName) << c.name;
    EXPECT_EQ(net.IsAutoHost(), c.autoHost) << c.name;
    EXPECT_EQ(net.IsAutoJoin(), c.autoJoin) << c.name;
    EXPECT_STREQ(net.GetJoinAddress(), c.address) << c.name;
    EXPECT_EQ(net.GetCommandLineMaxPlayers(), c.maxPlayers) << c.name;
    for (const std::string& text : c.logged) EXPECT_TRUE(Holds(lines, text)) << c.name << ": " << text;
    for (const std::string& text : c.absent) EXPECT_FALSE(Holds(lines, text)) << c.name << ": " << text;
  }
}

// The switches still take effect in the frame phase; only the logging stops. That is why
// IsAutoHost is checked next to the two empty logs.
TEST_F(NetCommRolesTest, NothingIsLoggedInTheFrameLoop) {
  // The phase has to be set before the parsing, since the parsing is what would log. It belongs to
  // the global game, not to this NetComm.
  GetGame().SetPhase(kPhaseFrame);
  NetComm net;
  net.ParseCommandLine("+host +password secret");
  EXPECT_TRUE(net.IsAutoHost());
  const Written w = Take();
  EXPECT_TRUE(w.trace.empty());
  EXPECT_TRUE(w.errors.empty());
}

// Each row sets the sources separately: the session mode, the library's connection state, the
// session's flags, the command line and the launch request. Being connected needs mode and library
// to agree: mode 3 with kStateConnected or mode 2 with kStateHosting counts, while mode 0 with
// kStateConnected or mode 2 with state 0 does not.
TEST_F(NetCommRolesTest, TheRoleQueriesFollowTheSessionTheLibraryAndTheCommandLine) {
  struct Case {
    const char* name;
    const char* line;
    // Passed to SetSessionMode as it stands. The rows use 0 for no session, 2 for a host, 3 for a
    // client in a session and 4 for one still joining.
    int mode;
    int libraryState;
    bool request;
    uint32_t sessionFlags;
    bool onDedicated, connected, autoMode;
    const char* password;
    bool dedicated;
  } cases[] = {
      {"nothing", "", 0, 0, false, 0, false, false, false, "", false},
      {"a connection without a session", "", 0, NetLink::kStateConnected, false, 0, false, false, false, "", false},
      {"a connected client", "", 3, NetLink::kStateConnected, false, 0, false, true, false, "", false},
      {"a client still joining", "", 4, 1, false, 0, false, false, false, "", false},
      {"a hosting player", "", 2, NetLink::kStateHosting, false, 0, false, true, false, "", false},
      {"a host whose library lost it", "", 2, 0, false, 0, false, false, false, "", false},
      {"a session on a dedicated server", "", 3, NetLink::kStateConnected, false, SessionInfo::kFlagDedicatedHost,
       true, true, false, "", false},
      {"a session with a password only", "", 3, NetLink::kStateConnected, false, SessionInfo::kFlagPassword, false,
       true, false, "", false},
      {"autohost", "+host", 0, 0, false, 0, false, false, true, "", false},
      {"autojoin", "+connect 10.0.0.5:30200", 0, 0, false, 0, false, false, true, "", false},
      {"a connect without a port", "+connect 10.0.0.5", 0, 0, false, 0, false, false, false, "", false},
      {"a password", "+password pw", 0, 0, false, 0, false, false, false, "pw", false},
      {"the dedicated-server request", "", 0, 0, true, 0, false, false, false, "", true},
  };
  for (const Case& c : cases) {
    NetComm net;
    net.UseLink(network.MakeLink());
    // Enter comes before the state is forced, because SetConnectionState needs the local node id,
    // which is read only after the library is known to have started.
    net.Enter();
    ASSERT_TRUE(net.IsLibraryStarted()) << c.name;
    net.ParseCommandLine(c.line);
    // Forces the state on the network's side without touching the session mode, so a row can let
    // the two disagree, as in "a host whose library lost it".
    network.SetConnectionState(net.GetLocalNodeId(), c.libraryState);
    net.SetSessionMode(c.mode);
    SessionInfo info;
    info.flags = c.sessionFlags;
    // Only the flags are filled in, so the dedicated-server answer can come from
    // kFlagDedicatedHost alone. The row with kFlagPassword shows that another flag does not set
    // it.
    net.SetSessionInfo(info);
    net.SetLaunchDedicatedServer(c.request);
    EXPECT_EQ(net.IsSessionOnDedicatedServer(), c.onDedicated) << c.name;
    EXPECT_EQ(net.IsConnected(), c.connected) << c.name;
    EXPECT_EQ(net.IsAutoMode(), c.autoMode) << c.name;
    EXPECT_STREQ(net.GetGamePassword(), c.password) << c.name;
    EXPECT_EQ(net.IsDedicatedServer(), c.dedicated) << c.name;
    // IsDedicatedServer follows the request in both directions: withdrawing it turns the answer
    // back to false in the row that had set it.
    net.SetLaunchDedicatedServer(false);
    EXPECT_EQ(net.IsDedicatedServer(), false) << c.name;
    net.Exit();
  }
}

// Post decides by what the parsing accepted and not by the text of the line. "+connect" without a
// port is refused and "+host" inside a quoted game name is only a value, so neither makes the
// front end quit.
TEST_F(NetCommRolesTest, PostQuitsTheFrontEndOnlyAfterAutohostOrAutojoin) {
  struct Case {
    const char* line;
    bool quit;
  } cases[] = {{"+host", true},
               {"+connect 10.0.0.5:30200", true},
               {"+connect 10.0.0.5", false},
               {"", false},
               {"+gamename \"+host\"", false}};
  for (const Case& c : cases) {
    NetComm net;
    net.UseLink(network.MakeLink());
    net.ParseCommandLine(c.line);
    net.Enter();
    // The options are global and the first two rows set the quit. Without this reset the third
    // row, which expects false, would still see the answer of the second.
    GetOptions().SetAutoFrontEnd(false);
    net.Post();
    EXPECT_EQ(GetOptions().IsAutoFrontEndQuit(), c.quit) << c.line;
    net.Exit();
  }
  GetOptions().SetAutoFrontEnd(false);
}

// Records the launches; OwnPath and Launch answer as told.
class RecordingLauncher final : public NetComm::ServerLauncher {
 public:
  // An empty string here plays the part of an own path that cannot be found.
  std::string path = "/opt/vortrek/vortrek";
  // With false a launch is still recorded and then reported as failed, so a test can see both the
  // attempt and its result.
  bool starts = true;
  std::vector<std::vector<std::string>> launches;
  std::string OwnPath() override { return path; }
  bool Launch(const std::vector<std::string>& argv) override {
    launches.push_back(argv);
    return starts;
  }
};

// LaunchDedicatedServer gives 0 when there is nothing to start and when the start worked, and 1
// when the own path is missing or the launch fails. The result alone does not tell the first two
// apart, so the recorded arguments are compared too.
TEST_F(NetCommRolesTest, TheRelaunchPassesTheNameAndPasswordAsArguments) {
  struct Case {
    const char* name;
    const char* line;      // the game's own command line
    const char* gameName;  // set afterwards as the host page does (null: left alone)
    const char* password;
    bool request;
    std::string path;
    bool starts;
    int result;
    std::vector<std::string> argv;  // empty: nothing launched
    bool pathLine;
  } cases[] = {
      {"no request", "", nullptr, nullptr, false, "/opt/vortrek/vortrek", true, 0, {}, false},
      {"no name and no password", "", nullptr, nullptr, true, "/opt/vortrek/vortrek", true, 0,
       {"/opt/vortrek/vortrek", "+dedicated"}, false},
      {"a name with blanks and quotes, and a password", "", "Night \"Big\" Race", "pw one", true,
       "/opt/vortrek/vortrek", true, 0,
       {"/opt/vortrek/vortrek", "+dedicated", "+gamename", "Night Big Race", "+password", "pw one"}, false},
      {"the command line's values", "+gamename \"Night Race\" +password secret +host", nullptr, nullptr, true,
       "/opt/vortrek/vortrek", true, 0,
       {"/opt/vortrek/vortrek", "+dedicated", "+gamename", "Night Race", "+password", "secret"}, false},
      {"a password alone", "", nullptr, "secret", true, "/opt/vortrek/vortrek", true, 0,
       {"/opt/vortrek/vortrek", "+dedicated", "+password", "secret"}, false},
      {"no own path", "", "Night Race", nullptr, true, "", true, 1, {}, true},
      {"a launch that fails", "", nullptr, nullptr, true, "/opt/vortrek/vortrek", false, 1,
       {"/opt/vortrek/vortrek", "+dedicated"}, false},
      {"the dedicated server itself", "+dedicated +gamename Night", nullptr, nullptr, true, "/opt/vortrek/vortrek",
       true, 0, {}, false},
  };
  for (const Case& c : cases) {
    NetComm net;
    RecordingLauncher launcher;
    launcher.path = c.path;
    launcher.starts = c.starts;
    net.SetServerLauncher(&launcher);
    net.ParseCommandLine(c.line);
    // Set after the parsing, in the order of the host page, so that it comes on top of the command
    // line's value. The quotes in the name are gone in the arguments: Night "Big" Race is passed
    // on as Night Big Race.
    if (c.gameName != nullptr) net.SetGameName(c.gameName);
    if (c.password != nullptr) net.SetGamePassword(c.password);
    net.SetLaunchDedicatedServer(c.request);
    // Throws away what the parsing logged, so that the path message looked for below can only come
    // from the launch.
    Take();
    EXPECT_EQ(net.LaunchDedicatedServer(), c.result) << c.name;
    if (c.argv.empty()) {
      EXPECT_TRUE(launcher.launches.empty()) << c.name;
    } else {
      ASSERT_EQ(launcher.launches.size(), 1u) << c.name;
      EXPECT_EQ(launcher.launches[0], c.argv) << c.name;
    }
    EXPECT_EQ(Holds(Take().errors, "Couldn't ascertain module file name - cannot launch dedicated server"), c.pathLine)
        << c.name;
    // The request is spent: a second exit starts nothing.
    EXPECT_FALSE(net.IsDedicatedServer()) << c.name;
    // The count is compared and not tested for zero, because the first call may have launched once
    // already; one launch has to stay one.
    const size_t launched = launcher.launches.size();
    EXPECT_EQ(net.LaunchDedicatedServer(), 0) << c.name;
    EXPECT_EQ(launcher.launches.size(), launched) << c.name;
  }
}

// Runs the whole way round: the host's values become arguments, the arguments one command line,
// and a second NetComm parses that line. A mistake in the quoting at either end shows up as a
// changed value or as a switch that takes effect.
TEST_F(NetCommRolesTest, TheServerReadsBackWhatTheGamePassedOn) {
  // Values that look like switches or hold blanks and quotes reach the server as values.
  struct Case {
    const char* gameName;
    const char* password;
    // The name as the server sees it, without its quotes. The blanks and the plus signs have to
    // survive: "+host" comes back as the name "+host".
    const char* nameRead;
  } cases[] = {
      {"+host", "+connect", "+host"},
      {"Friday \"Big\" +connect a:1", "pw \"x\"", "Friday Big +connect a:1"},
      {"Plain", "", "Plain"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> argv = NetComm::MakeDedicatedServerArguments("/opt/vortrek/vortrek", c.gameName,
                                                                               c.password);
    // These pointers reach into the strings of argv, so argv has to stay alive and unchanged until
    // the line has been joined.
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    const std::string line = JoinCommandLine(static_cast<int>(args.size()), args.data());
    NetComm server;
    RecordingLauncher launcher;
    server.SetServerLauncher(&launcher);
    server.ParseCommandLine(line.c_str());
    EXPECT_EQ(server.GetGameName(), std::string(c.nameRead)) << line;
    std::string password = c.password;
    // Quotes are lost in a password as well, so the expected value is stripped the same way: pw
    // "x" becomes pw x.
    std::erase(password, '"');
    EXPECT_EQ(server.GetGamePassword(), password) << line;
    // Names such as "+host" and passwords such as "+connect" would turn on an automatic mode if
    // the parser took them for switches.
    EXPECT_FALSE(server.IsAutoMode()) << line;
    // Asked to serve, the server does not start another one at its own exit.
    server.SetLaunchDedicatedServer(true);
    server.LaunchDedicatedServer();
    EXPECT_TRUE(launcher.launches.empty()) << line;
  }
}

}  // namespace
