// Vehicle definitions (.veh), the companion-file search, paint schemes and the vehicle list
// with its class filter, on small trees of their own and on the demo installation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_paint_shop.h"
#include "vehicles/companion_file.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"

namespace {

// Writes small trees of definition files into a temporary folder, loads them through the
// definition, companion-file and list code, and compares the resulting fields, paths, order and
// trace lines with expected values. The fixture gives each test a folder of its own and points the
// global trace log's error stream at a temporary file, which Errors() drains. The vehicles
// directory is global configuration too, so it is saved before a test and put back after it. The
// last test reads the demo installation instead and compares it with the tables its definitions
// were generated from.
class VehicleDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place with the name it chose.
    char tmpl[] = "/tmp/vortrek_vehdef_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    savedVehicles_ = GetConfig().GetVehiclesDir();
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
  }
  void TearDown() override {
    // The log lets go of the stream before it is closed, so nothing can be traced into a closed
    // file.
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(errors_);
    GetConfig().SetVehiclesDir(savedVehicles_.c_str());
    const std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
    // The tree has just been deleted, so cached path lookups must not outlive it into the next
    // test.
    os::FlushPathCache();
  }
  // Creates the parent folders first and returns the full path. The stream is a temporary, closed
  // at the end of its statement, so the text is on disk before the caller loads it. A file written
  // again under the same name is replaced, not appended to.
  std::string Write(const std::string& relative, const std::string& text) {
    const std::string path = dir_ + "/" + relative;
    EXPECT_TRUE(os::MakeDirectories(path.substr(0, path.find_last_of('/')).c_str()));
    std::ofstream(path) << text;
    return path;
  }
  // Level-1 trace lines written since the last call.
  std::string Errors() {
    // The same stream was being written, and C requires a flush or a reposition before it may be
    // read.
    std::fflush(errors_);
    std::rewind(errors_);
    std::string text;
    // A longer trace line arrives in several pieces, which the appending joins again.
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), errors_) != nullptr) text += buffer;
    // A fresh temporary file takes over, so the next call returns new lines only. The log has to
    // be given the new stream before anything else is traced.
    std::fclose(errors_);
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
    return text;
  }

  std::string dir_;
  std::string savedVehicles_;
  FILE* errors_ = nullptr;
};

// Changes ASCII letters only and leaves digits, slashes and backslashes alone. The list keeps its
// file paths in upper case, so expected paths go through here.
std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

void ExpectVec(const float* v, float x, float y, float z, const std::string& what) {
  EXPECT_FLOAT_EQ(v[0], x) << what;
  EXPECT_FLOAT_EQ(v[1], y) << what;
  EXPECT_FLOAT_EQ(v[2], z) << what;
}

TEST_F(VehicleDefinitionTest, FieldsDefaultsAndDerivedTexts) {
  struct Case {
    const char* name;
    const char* text;
    const char* driverName;
    const char* first;
    const char* second;
    const char* description;
    const char* commId;
    uint32_t color;
  };
  // The comma is dropped from the full name but still splits it: "Casey,Marlow" becomes
  // "CaseyMarlow", yet first and second stay apart. Without a Description the text is "#", the
  // number and the team. The third case cuts 123456 to four characters there, while the comm id
  // takes the whole number. Its colour (300, -5, 16) is clamped to 255, 0, 16 and gets full alpha,
  // 0xFFFF0010; with no Color the result is opaque white.
  const Case kCases[] = {
      {"comma_blank", "Driver=\"Casey, Marlow\"\nNumber=\"3\"\nTeam=\"Apex\"\n", "Casey Marlow", "Casey",
       "Marlow", "#3 Apex", "3", 0xFFFFFFFFu},
      {"comma_only", "Driver=\"Casey,Marlow\"\nDescription=\"Stock car\"\nCommID=\"77\"\nNumber=\"3\"\n",
       "CaseyMarlow", "Casey", "Marlow", "Stock car", "77", 0xFFFFFFFFu},
      {"alone", "Driver=\"Alone\"\nNumber=\"123456\"\nTeam=\"Very Long Team\"\nColor=(300, -5, 16)\n", "Alone",
       "Alone", "", "#1234 Very Long Team", "123456", 0xFFFF0010u},
  };
  for (const Case& c : kCases) {
    VehicleDefinition d;
    ASSERT_EQ(d.Load(Write(std::string(c.name) + "/" + c.name + ".veh", c.text).c_str()), 0) << c.name;
    EXPECT_STREQ(d.driverName, c.driverName) << c.name;
    EXPECT_STREQ(d.driverFirst, c.first) << c.name;
    EXPECT_STREQ(d.driverSecond, c.second) << c.name;
    EXPECT_STREQ(d.description, c.description) << c.name;
    EXPECT_STREQ(d.commId, c.commId) << c.name;
    EXPECT_EQ(d.color, c.color) << c.name;
    // Named after the definition file whether or not such an image exists; none is written here.
    EXPECT_EQ(std::string(d.ownPaintScheme), std::string(c.name) + ".dds");
    ExpectVec(d.steeringWheelAxis, 0, 0, 1, "wheel axis default");
    ExpectVec(d.flowCenter, 0, 0.6f, 0.2f, "flow centre default");
  }
  // Without a scheme each traced its missing schemes.
  EXPECT_NE(Errors().find("Could not find any vehicle paint schemes for " + dir_ + "/alone/alone.veh"),
            std::string::npos);
}

TEST_F(VehicleDefinitionTest, EyepointSetsTargetAndMirrorUnlessTheyCameFirst) {
  struct Case {
    const char* text;
    float target[3];
    float mirror[3];
  };
  // An eyepoint of (1, 2, 3) puts the target on the same point and the mirror 0.08 lower, 2 - 0.08
  // = 1.92. It fills in only what has not been read yet, so the second case keeps its own values;
  // in the third the later lines overwrite the derived ones. The last case shows that target and
  // mirror are tracked separately.
  const Case kCases[] = {
      {"Eyepoint=(1, 2, 3)\n", {1, 2, 3}, {1, 1.92f, 3}},
      {"CameraTarget=(7,8,9)\nMirrorPos=(4,5,6)\nEyepoint=(1, 2, 3)\n", {7, 8, 9}, {4, 5, 6}},
      {"Eyepoint=(1, 2, 3)\nCameraTarget=(7,8,9)\nMirrorPos=(4,5,6)\n", {7, 8, 9}, {4, 5, 6}},
      {"MirrorPos=(4,5,6)\nEyepoint=(1, 2, 3)\n", {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : kCases) {
    VehicleDefinition d;
    ASSERT_EQ(d.Load(Write("eye/eye.veh", c.text).c_str()), 0);
    ExpectVec(d.eyePoint, 1, 2, 3, c.text);
    ExpectVec(d.cameraTarget, c.target[0], c.target[1], c.target[2], c.text);
    ExpectVec(d.mirrorPos, c.mirror[0], c.mirror[1], c.mirror[2], c.text);
  }
}

TEST_F(VehicleDefinitionTest, UnreadableFilesAreTracedAndLeftOut) {
  VehicleDefinition d;
  EXPECT_EQ(d.Load((dir_ + "/missing.veh").c_str()), -1);
  EXPECT_NE(Errors().find("Could not open " + dir_ + "/missing.veh"), std::string::npos);

  Write("Vehicles/A/a.veh", "Number=\"1\"\n");
  Write("Vehicles/B/b.veh", "Number=\"2\"\n");
  // A pipe named like a definition is listed but cannot be read as a file.
  ASSERT_EQ(::mkfifo((dir_ + "/Vehicles/B/pipe.veh").c_str(), 0600), 0);
  VehicleList list;
  // The pipe is not counted: only the two readable definitions are in the list.
  EXPECT_EQ(list.LoadFrom((dir_ + "/Vehicles").c_str()), 2);
  const std::string errors = Errors();
  // The list reports the path in upper case, with backslashes below the folder it was given.
  EXPECT_NE(errors.find("Failed reading data for " + Upper(dir_ + "/Vehicles\\B\\pipe.veh")), std::string::npos) << errors;
}

TEST_F(VehicleDefinitionTest, CompanionFileSearch) {
  GetConfig().SetVehiclesDir((dir_ + "/Vehicles/").c_str());
  // The search takes this definition's path as its starting point, so the file's folder matters
  // and its empty content does not.
  const std::string own = Write("Vehicles/Stock/Car.veh", "");
  Write("Vehicles/Stock/Own.hdv", "");
  Write("Vehicles/Shared.HDV", "");
  Write("Vehicles/Stock/Dotted.ini", "");
  Write("Vehicles/Stock/MIXED.hdv", "");
  // The "common" folder is looked up relative to the working directory, so the test moves into its
  // own tree and must move back before that tree is deleted.
  const std::string cwd = os::CurrentDirectory();
  ASSERT_TRUE(os::ChangeDirectory(dir_.c_str()));
  Write("common/Engine.HDV", "");
  struct Case {
    const char* name;
    std::string found;  // empty: not found
  };
  // The path returned keeps the spelling that was asked for, not the one on disk: "Mixed" finds
  // MIXED.hdv but is reported as Mixed.HDV. The default extension is added only to a name without
  // one, so "Dotted.ini" is found and "Dotted" is not. Shared lies in the vehicles directory, one
  // level above the definition's folder.
  const Case kCases[] = {
      {"Own", dir_ + "/Vehicles/Stock/Own.HDV"},
      {"Shared", dir_ + "/Vehicles/Shared.HDV"},
      {"Engine", "common\\Engine.HDV"},
      {"Dotted.ini", dir_ + "/Vehicles/Stock/Dotted.ini"},
      {"Dotted", ""},  // ".HDV" added, no such file
      {"Mixed", dir_ + "/Vehicles/Stock/Mixed.HDV"},
      {"Nowhere", ""},
  };
  for (const Case& c : kCases) {
    std::string found;
    EXPECT_EQ(FindCompanionFile(own.c_str(), c.name, ".HDV", &found), !c.found.empty()) << c.name;
    // The string starts out empty and has to stay so when nothing is found.
    EXPECT_EQ(found, c.found) << c.name;
    if (!c.found.empty()) {
      // The os layer must accept the path as returned, with its backslashes and with letter case
      // that differs from the disk.
      EXPECT_TRUE(os::FileExists(found.c_str())) << c.name;
    }
  }
  EXPECT_NE(Errors().find("Could not find Nowhere.HDV"), std::string::npos);
  ASSERT_TRUE(os::ChangeDirectory(cwd.c_str()));
}

TEST_F(VehicleDefinitionTest, PaintSchemes) {
  const std::string veh = Write("Cars/Team/Car.veh", "Number=\"5\"\n");
  Write("Cars/Team/Car/Car.dds", "x");
  // The comment line is skipped, the key is matched without regard to case, and the first
  // description wins over the second.
  Write("Cars/Team/Car/Car.txt", "// scheme\nDescription=\"Red car\"\ndescription=\"second\"\n");
  Write("Cars/Team/Alt/Alt.dds", "x");
  Write("Cars/Team/Team.dds", "x");         // in the definition's own folder
  Write("Cars/Team/Other.dds", "x");        // named unlike its folder: no scheme
  Write("Cars/Team/Alt/NotAlt.dds", "x");   // likewise
  Write("Cars/Lonely/Lonely.veh", "");
  VehicleDefinition d;
  ASSERT_EQ(d.Load(veh.c_str()), 0);
  ASSERT_EQ(d.paintSchemeCount, 3);
  char text[64];
  // An image counts as a scheme when it is named like the folder it lies in. The definition's own
  // folder comes first, then the subfolders, with Alt before Car although Car was written first.
  const std::string expected[] = {dir_ + "/Cars/Team\\Team.dds", dir_ + "/Cars/Team\\Alt\\Alt.dds",
                                  dir_ + "/Cars/Team\\Car\\Car.dds"};
  for (int i = 0; i < 3; ++i) {
    char path[256];
    ASSERT_TRUE(d.GetPaintSchemePath(i, path, sizeof(path)));
    EXPECT_EQ(std::string(path), expected[i]) << i;
  }
  // With three schemes the valid indices are 0 to 2, so 3 is refused.
  EXPECT_FALSE(d.GetPaintSchemePath(3, text, sizeof(text)));
  EXPECT_TRUE(d.GetPaintSchemeDescription(2, text, sizeof(text)));
  EXPECT_STREQ(text, "Red car");
  EXPECT_FALSE(d.GetPaintSchemeDescription(1, text, sizeof(text)));  // no ".txt"
  EXPECT_FALSE(d.GetPaintSchemeDescription(-1, text, sizeof(text)));
  // Schemes were found, so none may be reported missing. The call also empties the trace, which
  // leaves the check below with only the lonely car's lines.
  EXPECT_EQ(Errors().find("paint schemes"), std::string::npos);

  VehicleDefinition lonely;
  ASSERT_EQ(lonely.Load((dir_ + "/Cars/Lonely/Lonely.veh").c_str()), 0);
  EXPECT_EQ(lonely.paintSchemeCount, 0);
  EXPECT_NE(Errors().find("Could not find any vehicle paint schemes for " + dir_ + "/Cars/Lonely/Lonely.veh"),
            std::string::npos);
}

TEST_F(VehicleDefinitionTest, ListSortsByNumberAndFiltersByClass) {
  Write("V/a.veh", "Number=\"24\"\nClasses=\"CUP ROOKIE\"\n");
  Write("V/b.veh", "Number=\"8\"\nClasses=\"cup\"\n");
  Write("V/c.veh", "Number=\"X\"\nClasses=\"TRUCK\"\n");  // no number counts 0
  Write("V/sub/d.veh", "Number=\"100\"\nClasses=\"TRUCK ROOKIE\"\n");
  VehicleList list;
  ASSERT_EQ(list.LoadFrom((dir_ + "/V/").c_str()), 4);
  std::vector<std::string> numbers;
  for (int i = 0; i < list.GetCount(); ++i) numbers.push_back(list.GetDefinition(i)->number);
  // Sorted by value, not as text, which would put "100" before "24". The definition in the
  // subfolder is included.
  EXPECT_EQ(numbers, (std::vector<std::string>{"X", "8", "24", "100"}));
  EXPECT_EQ(list.GetDefinition(0)->filePath, Upper(dir_ + "/V\\c.veh"));

  // Were the 50th term counted, no car would match, since none has the class ZZZ.
  std::string fiftyTerms = "AND:";
  for (int i = 0; i < 49; ++i) fiftyTerms += " CUP";
  fiftyTerms += " ZZZ";  // the 50th term is ignored
  struct Case {
    const char* name;
    std::string filter;
    std::vector<std::string> numbers;
  };
  // Terms without a keyword count as AND, and case is ignored. In the third case NOT removes 24
  // and 100, both ROOKIE; 8 then matches the AND term and X the OR term, so 8 comes first although
  // X leads the list. NOT on its own keeps everything it does not exclude.
  const Case kCases[] = {
      {"empty", "", {"X", "8", "24", "100"}},
      {"and", "cup", {"8", "24"}},
      {"and_or_not", "AND: CUP OR: TRUCK NOT: ROOKIE", {"8", "X"}},  // AND matches first
      {"not_alone", "NOT: truck", {"8", "24"}},
      {"separators", "ROOKIE,\tTRUCK\n", {"100"}},
      {"fifty", fiftyTerms, {"8", "24"}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(list.ApplyClassFilter(c.filter.c_str()), static_cast<int>(c.numbers.size())) << c.name;
    std::vector<std::string> got;
    // GetFiltered returns null past the last match, which ends the loop.
    for (int n = 0; list.GetFiltered(n) != nullptr; ++n) got.push_back(list.GetFiltered(n)->number);
    EXPECT_EQ(got, c.numbers) << c.name;
  }
  list.ApplyClassFilter("AND: CUP");
  // Translates a position among the matches into an index in the whole list. The matches are 8 and
  // 24, at list indices 1 and 2, so position 1 gives 2 and position 2 is past the end.
  EXPECT_EQ(list.GetFilteredIndex(1), 2);
  EXPECT_EQ(list.GetFilteredIndex(2), -1);
  // The path is compared without regard to case. An unknown file gives 0, the same value as the
  // first position.
  EXPECT_EQ(list.FindFilteredPosition((dir_ + "/v\\a.veh").c_str()), 1);
  EXPECT_EQ(list.FindFilteredPosition("nothing"), 0);

  // The prefix is that of the file name: d.veh, number 100, is last at index 3. Without a match
  // the answer is 0.
  EXPECT_EQ(list.SelectByPrefix("D"), 3);
  EXPECT_EQ(list.SelectByPrefix("zz"), 0);
  // A successful lookup also makes the definition current, here b.veh at index 1.
  EXPECT_NE(list.FindByFile((dir_ + "/V\\b.veh").c_str()), nullptr);
  EXPECT_EQ(list.GetCurrentIndex(), 1);
  EXPECT_EQ(list.FindByFile(nullptr), nullptr);
  EXPECT_EQ(list.FindByFile("none"), nullptr);
  // An index past the four definitions leaves no current one, so callers of GetCurrent must expect
  // null.
  list.SetCurrentIndex(9);
  EXPECT_EQ(list.GetCurrent(), nullptr);
}

TEST_F(VehicleDefinitionTest, DemoInstallationDefinitions) {
  GetConfig().SetVehiclesDir(VORTREK_DEMO_PATH("/Vehicles/"));
  VehicleList list;
  ASSERT_EQ(list.LoadAll(), 13);
  std::vector<std::string> numbers;
  for (int i = 0; i < list.GetCount(); ++i) numbers.push_back(list.GetDefinition(i)->number);
  // The pace car's empty number sorts as 0, ahead of the ten race cars. The two career cars share
  // 99 and come last.
  EXPECT_EQ(numbers, (std::vector<std::string>{"", "3", "8", "11", "17", "24", "31", "42", "48", "55", "88", "99", "99"}));
  ASSERT_EQ(list.FindByDescription("PACE CAR"), 0);
  const VehicleDefinition* pace = list.GetDefinition(0);
  EXPECT_STREQ(pace->driverName, "Pace Car");
  EXPECT_EQ(pace->paintSchemeCount, 1);
  // The pace car and both career cars are excluded by NotAI, 13 - 3 = 10, so the exclusion alone
  // selects the same number.
  EXPECT_EQ(list.ApplyClassFilter("DEMO NOT: NotAI"), 10);
  EXPECT_EQ(list.ApplyClassFilter("NOT: NotAI"), 10);
  for (int n = 0; n < 10; ++n) EXPECT_STRNE(list.GetFiltered(n)->number, "");
  // The profile's default class filter finds the ten race cars, the driving school's none.
  const PlayerFile& profile = GetPlayerFile();
  EXPECT_EQ(list.ApplyClassFilter(profile.GetVehicleFilter(0)), 10);
  for (int n = 0; n < 10; ++n) EXPECT_STRNE(list.GetFiltered(n)->number, "");
  EXPECT_EQ(list.ApplyClassFilter(profile.GetVehicleFilter(6)), 0);

  // Every field of one race car as the generator wrote it.
  const VehicleDefinition& car = *list.GetDefinition(5);
  // One less than the list index, because the pace car takes index 0 of the list and is not in
  // this table.
  const demo_drivers::Driver& d = demo_drivers::kDrivers[4];
  EXPECT_STREQ(car.number, "24");
  EXPECT_STREQ(car.commId, "24");
  EXPECT_STREQ(car.fileName, "CAR24.VEH");
  EXPECT_EQ(car.filePath, Upper(VORTREK_DEMO_PATH("/Vehicles\\Stock\\Car24.veh")));
  EXPECT_EQ(std::string(car.driverName), std::string(d.first) + " " + d.last);
  EXPECT_STREQ(car.driverFirst, d.first);
  EXPECT_STREQ(car.driverSecond, d.last);
  EXPECT_STREQ(car.team, d.team);
  EXPECT_STREQ(car.description, "Stock car 24");
  // This car shows the text made from number and team, where car 24 has a description of its own.
  EXPECT_STREQ(list.GetDefinition(6)->description, "#31 Bolt");
  EXPECT_STREQ(car.classes, "DEMO Korvan ClosedWheel 2003");
  EXPECT_EQ(car.color, 0xFF000000u | d.color);
  ExpectVec(car.eyePoint, demo_drivers::kEyepoint[0], demo_drivers::kEyepoint[1], demo_drivers::kEyepoint[2], "eye");
  ExpectVec(car.cameraTarget, demo_drivers::kEyepoint[0], demo_drivers::kEyepoint[1], demo_drivers::kEyepoint[2],
            "target");
  ExpectVec(car.mirrorPos, demo_drivers::kMirrorPos[0], demo_drivers::kMirrorPos[1], demo_drivers::kMirrorPos[2],
            "mirror");
  ExpectVec(car.mirrorNorm, 0, 0, 1, "mirror normal");
  // The race cars share their folder, so each lists all ten schemes.
  EXPECT_EQ(car.paintSchemeCount, 10);
  char text[64];
  // Scheme 4 belongs to car 24 itself, the same place it has in the driver table.
  ASSERT_TRUE(car.GetPaintSchemeDescription(4, text, sizeof(text)));
  EXPECT_STREQ(text, "Stock car 24");
  // The physics file is found beside the definition, the pace car's below VEHICLESDIR.
  EXPECT_EQ(car.physicsFile, Upper(VORTREK_DEMO_PATH("/Vehicles\\Stock\\")) + "StockCar.HDV");
  // Here the folder is the configured one with its case unchanged, while a file found beside a
  // definition inherits the upper-cased path of the list.
  EXPECT_EQ(pace->physicsFile, std::string(GetConfig().GetVehiclesDir()) + "Stock\\StockCar.HDV");
  // The race cars' head physics file beside them; the pace car has none.
  EXPECT_EQ(car.headPhysicsFile, Upper(VORTREK_DEMO_PATH("/Vehicles\\Stock\\")) + "StockCar_Head.INI");
  EXPECT_TRUE(pace->headPhysicsFile.empty());

  // The paint shop's models as career cars after the race cars: the stock car's files, the
  // model's name in the classes, never a computer car's.
  for (int m = 0; m < demo_paint_shop::kModelCount; ++m) {
    const std::string model = demo_paint_shop::kModels[m];
    SCOPED_TRACE(model);
    // Looked up by folder, since both models carry the number 99 and their order is not relied on.
    // The search starts at 11, after the pace car and the ten race cars.
    const VehicleDefinition* career = nullptr;
    for (int i = 11; i < list.GetCount(); ++i) {
      if (list.GetDefinition(i)->filePath.find(Upper("\\" + model + "\\")) != std::string::npos) career = list.GetDefinition(i);
    }
    ASSERT_NE(career, nullptr);
    EXPECT_STREQ(career->fileName, "CAREER.VEH");
    EXPECT_EQ(std::string(career->classes), model + " NotAI");
    // The career cars' own folders are not where these files are found; they come from the Stock
    // folder below the vehicles directory, as for the pace car.
    const std::string below = std::string(GetConfig().GetVehiclesDir()) + "Stock\\";
    EXPECT_EQ(career->physicsFile, pace->physicsFile);
    EXPECT_EQ(career->headPhysicsFile, below + "StockCar_Head.INI");
    EXPECT_EQ(career->graphicsFile, below + "STOCKCAR.GEN");
  }
}

}  // namespace
