/*
 * Turns a car's definition file into a filled VehicleDefinition. Load tries the known keys on each
 * data line, then settles what depends on several keys, such as the fallback texts and the
 * driver's name parts, and last looks up paint schemes and companion files. Those lookups start
 * from filePath, so the path has to be set, by SetFile or by Load's argument, before
 * FindPaintSchemes runs. The two scheme getters index the list that the latest search left behind.
 * Texts for the fixed-size fields are cut to fit rather than refused.
 */
#include "vehicles/vehicle_definition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "engine/util/line_parser.h"
#include "engine/util/safe_snprintf.h"
#include "shell/trace_log.h"
#include "vehicles/companion_file.h"

namespace {

// Keeps at most size - 1 characters and always terminates when size is not 0: "12345678" into 7
// bytes becomes "123456". A size of 0 returns early, because size - 1 would wrap to a huge number.
// The two buffers must not overlap, as memcpy is used.
void CopyCut(char* out, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Takes the size from the array's type, so it works on the struct's fields and cannot be called
// with a bare pointer.
template <size_t N>
void CopyCut(char (&out)[N], const char* text) {
  CopyCut(out, N, text);
}

// The index of the character after the last separator.
size_t NameStart(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    // Both separators count. "cars\a\b.veh" gives 7, a bare name gives 0, and a path ending in a
    // separator gives the index of its terminator, so an empty name.
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  }
  return start;
}

// The last separator stays on the result; a bare name gives an empty folder.
std::string FolderOf(const std::string& path) { return path.substr(0, NameStart(path.c_str())); }

// Cuts at the last dot of the whole text. Given a path, the name itself must have an extension, or
// a dot in a folder name would be taken for it.
std::string StripExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Leaves v untouched when the key is not on the line, so defaults and earlier values survive. The
// three numbers go through zeroed locals, so a component the parser does not set becomes 0.
bool ReadVec3(LineParser& parser, const char* key, float* v) {
  float x = 0, y = 0, z = 0;
  if (parser.GetFloats(key, &x, &y, &z) == 0) return false;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  return true;
}

uint32_t Channel(int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// The Driver text: without commas, up to the first comma, after it (one blank skipped).
void SplitDriver(VehicleDefinition& d, const char* text) {
  // "Last, First" gives driverName "Last First", driverFirst "Last" and driverSecond "First". The
  // blank after the comma survives in the joined name.
  char noCommas[sizeof(d.driverName)] = {};
  size_t n = 0;
  for (const char* p = text; *p != '\0' && n + 1 < sizeof(noCommas); ++p) {
    if (*p != ',') noCommas[n++] = *p;
  }
  CopyCut(d.driverName, noCommas);
  // Without a comma the whole text is the first part and the second is emptied, so nothing remains
  // of an earlier load.
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr) {
    CopyCut(d.driverFirst, text);
    d.driverSecond[0] = '\0';
    return;
  }
  CopyCut(d.driverFirst, std::string(text, static_cast<size_t>(comma - text)).c_str());
  const char* second = comma + 1;
  if (*second == ' ') ++second;
  CopyCut(d.driverSecond, second);
}

}  // namespace

// A null path is taken as an empty one, which leaves the file name empty as well.
void VehicleDefinition::SetFile(const char* path) {
  filePath = path != nullptr ? path : "";
  CopyCut(fileName, filePath.c_str() + NameStart(filePath.c_str()));
}

// Apart from the driver texts and the paint schemes, fields are not reset first: a key the file
// lacks leaves its field as it was, and a repeated key is won by its last line. A failed open
// still leaves the new path and name in place. Missing paint schemes are traced and companion
// lookups are not checked, so neither makes the load fail.
int VehicleDefinition::Load(const char* path) {
  if (path != nullptr) SetFile(path);
  DataFile file;
  if (!file.OpenRead(filePath.c_str(), true)) {
    TRACE(1, "Could not open %s", filePath.c_str());
    return -1;
  }
  std::string physics, headPhysics, sounds, graphics;
  char driver[sizeof(driverName)] = {};
  char text[LineParser::kLineSize];
  // These flags make the order of the lines irrelevant: an Eyepoint line fills in the camera
  // target and mirror position only while the file has not given them, and a later line of their
  // own overwrites the filled-in value.
  bool cameraTargetRead = false;
  bool mirrorPosRead = false;
  LineParser parser;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() != LineParser::kData) continue;
    // No sections: every key is tried on every line.
    if (parser.GetQuoted("HDVehicle", text, sizeof(text))) physics = text;
    if (parser.GetQuoted("HeadPhysics", text, sizeof(text))) headPhysics = text;
    if (parser.GetQuoted("Sounds", text, sizeof(text))) sounds = text;
    if (parser.GetQuoted("Graphics", text, sizeof(text))) graphics = text;
    parser.GetQuoted("GenString", genString, sizeof(genString));
    if (parser.GetQuoted("AnimBaseName", text, sizeof(text))) animBaseName = text;
    if (ReadVec3(parser, "CameraTarget", cameraTarget)) cameraTargetRead = true;
    if (ReadVec3(parser, "MirrorPos", mirrorPos)) mirrorPosRead = true;
    if (ReadVec3(parser, "Eyepoint", eyePoint)) {
      if (!cameraTargetRead) std::copy(eyePoint, eyePoint + 3, cameraTarget);
      if (!mirrorPosRead) {
        mirrorPos[0] = eyePoint[0];
        // An eye point of 0.2, 1.0, 0.5 puts the mirror at 0.2, 0.92, 0.5.
        mirrorPos[1] = eyePoint[1] - 0.08f;
        mirrorPos[2] = eyePoint[2];
      }
    }
    ReadVec3(parser, "MirrorNorm", mirrorNorm);
    ReadVec3(parser, "SteeringWheelAxis", steeringWheelAxis);
    ReadVec3(parser, "FlowCenter", flowCenter);
    parser.GetQuoted("Number", number, sizeof(number));
    parser.GetQuoted("CommID", commId, sizeof(commId));
    parser.GetQuoted("Team", team, sizeof(team));
    parser.GetQuoted("Driver", driver, sizeof(driver));
    parser.GetQuoted("Description", description, sizeof(description));
    parser.GetQuoted("Engine", engine, sizeof(engine));
    parser.GetQuoted("Manufacturer", manufacturer, sizeof(manufacturer));
    parser.GetQuoted("Classes", classes, sizeof(classes));
    parser.GetQuoted("FullTeamName", fullTeamName, sizeof(fullTeamName));
    parser.GetQuoted("TeamFounded", teamFounded, sizeof(teamFounded));
    parser.GetQuoted("TeamHeadquarters", teamHeadquarters, sizeof(teamHeadquarters));
    parser.GetQuoted("TeamStarts", teamStarts, sizeof(teamStarts));
    parser.GetQuoted("TeamPoles", teamPoles, sizeof(teamPoles));
    parser.GetQuoted("TeamWins", teamWins, sizeof(teamWins));
    parser.GetQuoted("TeamWorldChampionships", teamWorldChampionships, sizeof(teamWorldChampionships));
    // Red 255, green 128 and blue 0 give 0xFFFF8000; the top byte is fully opaque in each case.
    int r = 0, g = 0, b = 0;
    // Each channel is clamped: a larger value would spill into its neighbour.
    if (parser.GetInts("Color", &r, &g, &b)) color = 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
  }
  file.Close();

  // The fallback waits until the whole file is read, because the Number line may come after the
  // point where CommID is expected.
  if (commId[0] == '\0') CopyCut(commId, number);
  SplitDriver(*this, driver);
  const std::string base = StripExtension(fileName);
  CopyCut(ownPaintScheme, (base + ".dds").c_str());
  if (FindPaintSchemes() == 0) TRACE(1, "Could not find any vehicle paint schemes for %s", filePath.c_str());
  // The precision limits bound the text to 1 + 4 + 1 + 50 = 56 characters, which fits the field
  // with its terminator.
  if (description[0] == '\0') SafeSnprintf(description, sizeof(description), "#%.4s %.50s", number, team);

  if (!physics.empty()) FindCompanionFile(filePath.c_str(), physics.c_str(), ".HDV", &physicsFile);
  if (!headPhysics.empty()) FindCompanionFile(filePath.c_str(), headPhysics.c_str(), ".INI", &headPhysicsFile);
  if (!graphics.empty()) FindCompanionFile(filePath.c_str(), graphics.c_str(), ".GEN", &graphicsFile);
  if (!sounds.empty()) FindCompanionFile(filePath.c_str(), sounds.c_str(), ".SFX", &soundFile);
  return 0;
}

// Lists the images whose name matches their folder, ignoring case. Those directly in the car's own
// folder come first, so when there is one, scheme 0 is from there.
int VehicleDefinition::FindPaintSchemes() {
  paintSchemes.clear();
  std::string folder = FolderOf(filePath);
  // The listing is taken below the folder itself (without its last separator).
  if (!folder.empty()) folder.pop_back();
  const std::string prefix = folder.empty() ? std::string() : folder + "\\";
  std::vector<std::string> own, others;
  for (const std::string& path : ListFilesBelow(folder, "*.dds", true)) {
    // Relies on each listed path starting with the prefix; substr throws if a path is shorter than
    // it.
    const std::string relative = path.substr(prefix.size());
    // With the car in "cars\red", "red.dds" has no subfolder and is compared with "red", so it
    // goes to own. "blue\blue.dds" is compared with "blue" and goes to others, while
    // "blue\window.dds" is skipped.
    const size_t nameStart = NameStart(relative.c_str());
    const std::string name = StripExtension(relative.substr(nameStart));
    // A scheme is named like the folder that holds it.
    std::string holder = nameStart == 0 ? folder : relative.substr(0, nameStart - 1);
    holder = holder.substr(NameStart(holder.c_str()));
    if (!AsciiEqualNoCase(name.c_str(), holder.c_str())) continue;
    (nameStart == 0 ? own : others).push_back(path);
  }
  paintSchemes = std::move(own);
  paintSchemes.insert(paintSchemes.end(), others.begin(), others.end());
  paintSchemeCount = static_cast<int32_t>(paintSchemes.size());
  return paintSchemeCount;
}

// A false result leaves out untouched.
bool VehicleDefinition::GetPaintSchemePath(int n, char* out, size_t size) const {
  if (n < 0 || n >= static_cast<int>(paintSchemes.size()) || out == nullptr || size == 0) return false;
  CopyCut(out, size, paintSchemes[static_cast<size_t>(n)].c_str());
  return true;
}

bool VehicleDefinition::GetPaintSchemeDescription(int n, char* out, size_t size) const {
  if (n < 0 || n >= static_cast<int>(paintSchemes.size()) || out == nullptr || size == 0) return false;
  const std::string& scheme = paintSchemes[static_cast<size_t>(n)];
  // The text file shares the image's path and name: "red\red.dds" leads to "red\red.txt".
  const std::string text = StripExtension(scheme) + ".txt";
  return ReadSchemeDescription(text.c_str(), out, size);
}

bool ReadSchemeDescription(const char* textFile, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  // Emptied before the file is opened, so a failure past this point leaves an empty text instead
  // of old contents.
  out[0] = '\0';
  DataFile file;
  if (!file.OpenRead(textFile, true)) return false;
  LineParser parser;
  char text[LineParser::kLineSize];
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() != LineParser::kData) continue;
    if (parser.GetQuoted("description", text, sizeof(text))) {
      CopyCut(out, size, text);
      return true;
    }
  }
  return false;
}
