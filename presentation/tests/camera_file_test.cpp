// Camera files: the reader over short files, the file names, and the demo oval's camera
// file read back against the generator's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "presentation/camera_file.h"
#include "presentation/camera_manager.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_cameras.h"

namespace {

using Cameras = std::vector<CameraDef*>;

// Points lie at x = 0, 10, 20 and so on, so a point's x tells its index. They carry three numbers
// and leave out the optional orientation.
std::string ControlPoints(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "ControlPoint=(" + std::to_string(i * 10) + ",0,0)\n";
  return s;
}

// The path has braces of its own inside the camera's block, so the reader must tell the inner
// closing brace from the outer one.
std::string Path(int n) { return "SplinePath\n{\n" + ControlPoints(n) + "}\n"; }

// One small camera file and the check of what was read from it. The check gets the manager's own
// camera pointers in file order, so it must run while that manager is alive.
struct ReaderCase {
  const char* name;
  std::string text;
  std::function<void(const Cameras&)> check;
};

TEST(CameraFileReader, ReadsEachKeyAndKeepsDefaultsForWhatDoesNotParse) {
  // Builds the check for one spelling of the type. The inner lambda keeps only the pointer, which
  // is fine for the string literals passed here. A failed ASSERT inside a check leaves that check,
  // not the whole test.
  const auto kindOf = [](const char* typeLine) {
    return [typeLine](const Cameras& c) {
      ASSERT_EQ(c.size(), 1u) << typeLine;
      EXPECT_EQ(c[0]->GetKind(), AsciiEqualNoCase(typeLine, "SWINGMAN") ? 1 : 0);
    };
  };
  const ReaderCase cases[] = {
      {"Type=local", "qelCam=A\n{\nType=local\n}\n", kindOf("local")},
      {"Type=LOCAL", "qelCam=A\n{\nType=LOCAL\n}\n", kindOf("LOCAL")},
      {"Type=Local", "qelCam=A\n{\nType=Local\n}\n", kindOf("Local")},
      {"Type=Swingman", "qelCam=A\n{\nType=Swingman\n}\n", kindOf("Swingman")},
      {"Type=World", "qelCam=A\n{\nType=World\n}\n",
       [](const Cameras& c) { EXPECT_EQ(c.at(0)->GetKind(), CameraDef::kWorld); }},
      {"any other word is World", "qelCam=A\n{\nType=Crane\n}\n",
       [](const Cameras& c) { EXPECT_EQ(c.at(0)->GetKind(), CameraDef::kWorld); }},
      {"no Type never moves", "qelCam=A\n{\nPosition=(1,2,3)\n}\n",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 1u);
         EXPECT_EQ(c[0]->GetKind(), CameraDef::kUnread);
         const Vec3f p(5, 5, 5), v;
         const EulerAngles a;
         // All three vectors are given, so the refusal comes from the missing Type alone.
         EXPECT_FALSE(c[0]->Move(&p, &a, &v, 0.1));
         EXPECT_EQ(c[0]->GetCurrentPosition(), Vec3f());
       }},
      {"defaults", "qelCam=\"Plain One\"\n{\n}\n",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 1u);
         const CameraDef& d = *c[0];
         EXPECT_EQ(d.GetName(), "Plain One");
         EXPECT_EQ(d.GetFOV(), Vec2f(60, 45));
         EXPECT_EQ(d.GetBaseFOV(), Vec2f(60, 45));
         EXPECT_EQ(d.GetClipPlanes(), Vec2f(0.5f, 500));
         EXPECT_EQ(d.GetLODMultiplier(), 1.0f);
         EXPECT_EQ(d.GetMipmapBias(), 0.0f);
         EXPECT_EQ(d.GetActivationRadius(), 10.0f);
         // The default of 100 lies outside the range [0, 1] that the holder's SetTrackingRate
         // keeps to, so code that uses the rate can meet values above 1.
         EXPECT_EQ(d.GetTrackingRate(), 100.0f);
         EXPECT_EQ(d.GetSwingmanRadius(), 5.0f);
         EXPECT_EQ(d.GetMovementRate(), 0.0f);
         EXPECT_EQ(d.GetPathSpeedFactor(), 1.0f);
         EXPECT_EQ(d.GetFlags1(), 0);
         EXPECT_EQ(d.GetSplinePath(), nullptr);
       }},
      {"every key", R"(// a comment line
qelCam="Full"
{
  Type=World  // trailing comment
  Group=Trackside
  Position=(1, 2, 3)
  Orientation=(0.1,0.2,0.3)
  FOV=(70,50)
  ClipPlanes=(1.5,900)
  LODMultiplier=(1.5)
  MipmapBias=-0.5
  ActivationLocation=(10,0,-20)
  ActivationRadius=(55)
  TrackingRate=(0.25)
  Flags1=(5)
  MovementRate=(12)
  SwingmanRadius=(6.5)
  Special1="MixedCase Text"
  Special2=lower
}
)",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 1u);
         const CameraDef& d = *c[0];
         // Compared without regard to case, because the value stands without quotes in the file
         // and such text is upper-cased, as Special2 shows below.
         EXPECT_TRUE(AsciiEqualNoCase(d.GetGroup().c_str(), "Trackside"));
         EXPECT_EQ(d.GetPosition(), Vec3f(1, 2, 3));
         EXPECT_EQ(d.GetOrientation(), EulerAngles(0.1f, 0.2f, 0.3f));
         // The Orientation key sets the start orientation too, so a reset returns to the angles
         // from the file.
         EXPECT_EQ(d.GetStartOrientation(), EulerAngles(0.1f, 0.2f, 0.3f));
         EXPECT_EQ(d.GetFOV(), Vec2f(70, 50));
         EXPECT_EQ(d.GetBaseFOV(), Vec2f(70, 50));  // FOV also sets the base field of view
         EXPECT_EQ(d.GetClipPlanes(), Vec2f(1.5f, 900));
         EXPECT_EQ(d.GetLODMultiplier(), 1.5f);
         EXPECT_EQ(d.GetMipmapBias(), -0.5f);
         Vec3f at;
         EXPECT_TRUE(d.GetActivationLocation(&at));
         EXPECT_EQ(at, Vec3f(10, 0, -20));
         EXPECT_EQ(d.GetActivationRadius(), 55.0f);
         EXPECT_EQ(d.GetTrackingRate(), 0.25f);
         // 5 is 4 + 1, so the 0x8 bit that hides the activation location is clear and
         // HasNoActivation is false below.
         EXPECT_EQ(d.GetFlags1(), 5);
         EXPECT_TRUE(d.ShakesWithPassingCars());
         EXPECT_FALSE(d.HasNoActivation());
         EXPECT_EQ(d.GetMovementRate(), 12.0f);
         EXPECT_EQ(d.GetSwingmanRadius(), 6.5f);
         EXPECT_EQ(d.GetSpecial1(), "MixedCase Text");  // case kept inside the quotes
         // Without quotes the value comes back in upper case, so text whose case matters has to be
         // quoted in the file.
         EXPECT_EQ(d.GetSpecial2(), "LOWER");
       }},
      {"incomplete and non-finite tuples keep the defaults",
       "qelCam=A\n{\nType=World\nPosition=(1,2)\nFOV=(nan,40)\nActivationLocation=(1,inf,2)\n"
       "ClipPlanes=(a,b)\nFlags1=(x)\nOrientation=(1,nan,3)\n}\n",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 1u);
         const CameraDef& d = *c[0];
         EXPECT_EQ(d.GetPosition(), Vec3f());
         // A tuple is taken whole or not at all: the 40 in (nan,40) is readable, yet the height
         // stays at its default of 45.
         EXPECT_EQ(d.GetFOV(), Vec2f(60, 45));
         Vec3f at(9, 9, 9);
         // A location that failed to parse still counts as one, at the origin. Starting from (9,
         // 9, 9) shows that the zeros were really written.
         EXPECT_TRUE(d.GetActivationLocation(&at));
         EXPECT_EQ(at, Vec3f());
         EXPECT_EQ(d.GetClipPlanes(), Vec2f(0.5f, 500));
         EXPECT_EQ(d.GetFlags1(), 0);
         EXPECT_EQ(d.GetOrientation(), EulerAngles());
       }},
      {"Flags1 0x8 hides the activation location", "qelCam=A\n{\nFlags1=(8)\nActivationLocation=(1,2,3)\n}\n",
       [](const Cameras& c) {
         Vec3f at(9, 9, 9);
         EXPECT_FALSE(c.at(0)->GetActivationLocation(&at));
         // When the location is hidden the output is left alone, so a caller must look at the
         // result before using it.
         EXPECT_EQ(at, Vec3f(9, 9, 9));
         EXPECT_TRUE(c.at(0)->HasNoActivation());
       }},
      {"a path of 3 points gives none", "qelCam=A\n{\nType=World\n" + Path(3) + "}\n",
       [](const Cameras& c) { EXPECT_EQ(c.at(0)->GetSplinePath(), nullptr); }},
      {"a path of 51 points keeps 50 and the camera reads on",
       "qelCam=A\n{\nType=World\n" + Path(51) + "TrackingRate=(0.5)\n}\nqelCam=B\n{\n}\n",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 2u);
         ASSERT_NE(c[0]->GetSplinePath(), nullptr);
         EXPECT_EQ(c[0]->GetSplinePath()->GetPointCount(), 50);
         // Index 49 at x = 490 shows that the first 50 points are kept and the one at x = 500 is
         // dropped.
         EXPECT_EQ(c[0]->GetSplinePath()->GetPoint(49).position, Vec3f(490, 0, 0));
         // Reading this key after the path shows that the surplus point was skipped without losing
         // the path's closing brace. Otherwise the rate would still be 100.
         EXPECT_EQ(c[0]->GetTrackingRate(), 0.5f);
       }},
      {"the path's } ends the path, the camera goes on to its own",
       "qelCam=A\n{\nType=World\nSplinePath\n{\nControlPoint=(0,0,0,0.1,0.2,0.3)\n"
       "Junk line\nControlPoint=(10,0,0)\nControlPoint=(20,0,0)\nControlPoint=(30,0,0)\n}\nTrackingRate=(0.5)\n}\n"
       "qelCam=B\n{\n}\n",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 2u);
         const SplinePath* path = c[0]->GetSplinePath();
         ASSERT_NE(path, nullptr);
         // The junk line between the points is skipped and doesn't end the path, so all four
         // points count.
         EXPECT_EQ(path->GetPointCount(), 4);
         EXPECT_EQ(path->GetPoint(0).orientation, EulerAngles(0.1f, 0.2f, 0.3f));
         EXPECT_EQ(path->GetPoint(1).orientation, EulerAngles());
         // If the path's brace closed the camera as well, this line would fall between the two
         // cameras and be ignored, leaving the default of 100.
         EXPECT_EQ(c[0]->GetTrackingRate(), 0.5f);
       }},
      {"a control point that is not finite ends the path",
       "qelCam=A\n{\n" + std::string("SplinePath\n{\n") + ControlPoints(4) +
           "ControlPoint=(nan,0,0)\nControlPoint=(99,0,0)\n}\nMovementRate=(3)\n}\n",
       [](const Cameras& c) {
         ASSERT_NE(c.at(0)->GetSplinePath(), nullptr);
         // The point at x = 99 after the bad one isn't added, or there would be 5. The four before
         // it are just enough for a path, since three give none.
         EXPECT_EQ(c[0]->GetSplinePath()->GetPointCount(), 4);
         // Though the path ended early, its closing brace still belongs to it: the camera goes on
         // and reads the next key.
         EXPECT_EQ(c[0]->GetMovementRate(), 3.0f);
       }},
      {"a second path replaces the first", "qelCam=A\n{\n" + Path(5) + Path(4) + "}\n",
       [](const Cameras& c) { EXPECT_EQ(c.at(0)->GetSplinePath()->GetPointCount(), 4); }},
      {"a camera cut off by the end of the file is kept", "qelCam=A\n{\nType=Local\nTrackingRate=(0)",
       [](const Cameras& c) {
         // The text stops in the last line, with neither a line end nor a closing brace, and that
         // last key still counts.
         ASSERT_EQ(c.size(), 1u);
         EXPECT_EQ(c[0]->GetKind(), CameraDef::kLocal);
         EXPECT_EQ(c[0]->GetTrackingRate(), 0.0f);
       }},
      {"two cameras in file order, lines between them ignored",
       "Type=Swingman\nqelCam=\"First\"\n{\nType=World\n}\nFOV=(10,10)\nqelCam=\"Second\"\n{\nType=Local\n}\n",
       [](const Cameras& c) {
         ASSERT_EQ(c.size(), 2u);
         EXPECT_EQ(c[0]->GetName(), "First");
         // The Type line ahead of the first camera has no block to belong to, so it must not leak
         // into this one.
         EXPECT_EQ(c[0]->GetKind(), CameraDef::kWorld);
         EXPECT_EQ(c[1]->GetName(), "Second");
         EXPECT_EQ(c[1]->GetKind(), CameraDef::kLocal);
         // The FOV line between the blocks changes nothing in the camera that follows it.
         EXPECT_EQ(c[1]->GetFOV(), Vec2f(60, 45));
       }},
  };
  TempFolder folder;
  for (const ReaderCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    const std::string path = folder / "case.cam";
    test_files::Write(path, rc.text);
    // A new manager for each case is needed because loading appends; a shared one would carry
    // cameras over from earlier cases.
    CameraManager manager;
    // Loading succeeds for each of these texts, even those with lines that don't parse. The result
    // tells whether the file could be read, not whether its lines were good.
    EXPECT_TRUE(manager.LoadCameraFile(path.c_str()));
    rc.check(manager.GetCameras());
  }
}

TEST(CameraFileReader, AGzipFileReadsAsItsPlainFormAndAMissingFileAddsNothing) {
  TempFolder folder;
  const std::string text = "qelCam=\"Z\"\n{\nType=Local\nPosition=(1,2,3)\n}\n";
  const std::string gz = folder / "Packed.cam";
  DataFile out;
  ASSERT_TRUE(out.OpenWrite(gz.c_str(), DataFile::kGzipBest, true, false));
  ASSERT_TRUE(out.WriteString(text.c_str()));
  // The file has to be closed before it is read back, so that all the compressed data is on disk.
  ASSERT_TRUE(out.Close());

  CameraManager manager;
  // The packed file has the plain .cam name, so nothing in the name tells the reader that it is
  // compressed.
  ASSERT_TRUE(manager.LoadCameraFile(gz.c_str()));
  ASSERT_EQ(manager.GetCameras().size(), 1u);
  EXPECT_EQ(manager.GetCameras()[0]->GetName(), "Z");
  EXPECT_EQ(manager.GetCameras()[0]->GetPosition(), Vec3f(1, 2, 3));

  // A second file appends; a missing one adds nothing.
  EXPECT_FALSE(manager.LoadCameraFile((folder / "Missing.cam").c_str()));
  EXPECT_FALSE(manager.LoadCameraFile(nullptr));
  EXPECT_TRUE(manager.LoadCameraFile(gz.c_str()));
  // The same file loaded twice gives two cameras named Z: names are not checked for duplicates.
  // The failed loads in between left the first camera in place.
  EXPECT_EQ(manager.GetCameras().size(), 2u);
  manager.Post();
  EXPECT_TRUE(manager.GetCameras().empty());
}

TEST(CameraFilePath, TheScenesOwnFileOrTheFolderAboveNamedAfterItself) {
  TempFolder folder;
  const std::string oval = folder / "Tracks/Oval";
  std::filesystem::create_directories(oval + "/Night");
  test_files::Write(oval + "/Oval.scn", "");
  test_files::Write(oval + "/Night/Oval.scn", "");
  test_files::Write(oval + "/oval.cam", "");  // found whatever the case of its name

  char out[512];
  ASSERT_TRUE(GetCameraFilePath((oval + "/Oval.scn").c_str(), out, sizeof(out)));
  // The name is built from the scene's name with .CAM added, not taken from the folder listing, so
  // it differs in case from oval.cam on disk.
  EXPECT_EQ(std::string(out), oval + "/Oval.CAM");
  // Without its own file, a variant in a folder of its own takes its track's file.
  ASSERT_TRUE(GetCameraFilePath((oval + "/Night/Oval.scn").c_str(), out, sizeof(out)));
  // The fallback goes one folder up from Night and uses that folder's name twice, as
  // Oval\Oval.cam. It is joined with a backslash even after a path with forward slashes.
  EXPECT_EQ(std::string(out), oval + "\\Oval.cam");
  // The fallback is named without a check.
  ASSERT_TRUE(GetCameraFilePath((folder / "Tracks/Other/Other.scn").c_str(), out, sizeof(out)));
  EXPECT_EQ(std::string(out), folder / "Tracks\\Tracks.cam");
  ASSERT_TRUE(GetCameraFilePath("Tracks\\Missing\\Missing.scn", out, sizeof(out)));
  EXPECT_EQ(std::string(out), "Tracks\\Tracks.cam");
  // No folder above the scene's folder, or no room: no name.
  EXPECT_FALSE(GetCameraFilePath("Missing\\Missing.scn", out, sizeof(out)));
  EXPECT_FALSE(GetCameraFilePath("Missing.scn", out, sizeof(out)));
  // The scene's own file exists here, so the refusal is due to the buffer of 8 characters, too
  // short for the full name.
  EXPECT_FALSE(GetCameraFilePath((oval + "/Oval.scn").c_str(), out, 8));
}

TEST(CameraFilePath, TheUserFileIsCamsCamInTheSaveFolder) {
  // Kept as a string of its own, because the next call changes the setting. The configuration is
  // shared, so the old folder is put back at the end for the tests that follow.
  const std::string saved = GetConfig().GetSaveDir();
  GetConfig().SetSaveDir("UserData\\Save");
  char out[256];
  ASSERT_TRUE(GetUserCameraFilePath(out, sizeof(out)));
  EXPECT_EQ(std::string(out), "UserData\\Save\\Cams.cam");
  GetConfig().SetSaveDir(saved.c_str());
}

// The demo oval's camera file holds every camera of the generator's table, reads without a
// trace line, and its trackside cameras cover the whole lap and the pit road.
class DemoCameraFile : public ::testing::Test {
 protected:
  // The result is also compared as text with the name GetCameraFilePath finds, so the spelling and
  // the slashes matter, not only which file it leads to.
  static std::string File() { return std::string(VORTREK_DEMO_DIR) + "/" + demo_cameras::kFile; }
};

TEST_F(DemoCameraFile, ReadsBackAsTheGeneratorsTableWithoutATrace) {
  TempFolder logs;
  const std::string savedLogDir = GetConfig().GetLogDir();
  // The log folder is changed before tracing is switched on, so that trace.txt is written into the
  // temporary folder.
  GetConfig().SetLogDir((logs.Path() + "/").c_str());
  GetTraceLog().ParseCommandLine("trace=1");
  CameraManager manager;
  const bool read = manager.LoadCameraFile(File().c_str());
  // A file with one bad line afterwards shows that the trace would have caught one.
  const std::string bad = logs / "Bad.cam";
  test_files::Write(bad, "qelCam=A\n{\nType=World\nPosition=(1,2)\n}\n");
  CameraManager control;
  control.LoadCameraFile(bad.c_str());
  // Closing the log puts its entries on disk before the file is read below.
  GetTraceLog().Close();
  GetConfig().SetLogDir(savedLogDir.c_str());
  // Checked only now, since an ASSERT leaves the test at once: any earlier, a failed read would
  // skip closing the log and restoring its folder.
  ASSERT_TRUE(read);
  std::ifstream in(logs / "trace.txt");
  std::stringstream trace;
  trace << in.rdbuf();
  const std::string text = trace.str();
  // Every entry starts a line: the header's and the control's are the only ones.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  // The one entry besides the header must be about the control's bad Position line, whose key the
  // trace shows in upper case.
  EXPECT_NE(text.find("POSITION"), std::string::npos) << text;

  // The game finds the file beside the scene by the name it looks for first.
  char found[512];
  ASSERT_TRUE(GetCameraFilePath((std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn").c_str(), found,
                                sizeof(found)));
  EXPECT_EQ(std::string(found), File());

  // The table is built from a default TrackDescription, so the demo file has to come from the same
  // defaults. After a change to them or to the table, it must be written again.
  const std::vector<camera_file::Camera> table = demo_cameras::Cameras(track::TrackDescription());
  const Cameras& cams = manager.GetCameras();
  // An ASSERT, because the loop below uses one index for both lists. It also means that the file
  // must keep the table's order.
  ASSERT_EQ(cams.size(), table.size());
  // The tolerance covers the rounding of the table's doubles to text and then to float. A NaN
  // fails, as each comparison with it is false.
  const auto near3 = [](const Vec3f& a, const Vec3d& b) {
    return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3 && std::fabs(a.z - b.z) < 1e-3;
  };
  for (size_t i = 0; i < table.size(); ++i) {
    const camera_file::Camera& want = table[i];
    const CameraDef& got = *cams[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.GetName(), want.name);
    // Any type other than Local and Swingman is expected as kind 2, just as the reader takes any
    // other word for World.
    EXPECT_EQ(got.GetKind(), want.type == "Local" ? 0 : want.type == "Swingman" ? 1 : 2);
    EXPECT_TRUE(AsciiEqualNoCase(got.GetGroup().c_str(), want.group.c_str()));
    // Keys the table leaves out read as the defaults.
    EXPECT_TRUE(near3(got.GetPosition(), want.position.value_or(Vec3d())));
    EXPECT_TRUE(near3(got.GetOrientation(), want.orientation.value_or(Vec3d())));
    Vec3f at;
    // Requires a visible location from each camera, so a table entry with the 0x8 flag would fail
    // here.
    ASSERT_TRUE(got.GetActivationLocation(&at));
    EXPECT_TRUE(near3(at, want.activationLocation.value_or(Vec3d())));
    EXPECT_NEAR(got.GetFOV().x, want.fov ? want.fov->x : 60.0, 1e-3);
    EXPECT_NEAR(got.GetFOV().y, want.fov ? want.fov->y : 45.0, 1e-3);
    EXPECT_NEAR(got.GetClipPlanes().x, want.clipPlanes ? want.clipPlanes->x : 0.5, 1e-3);
    EXPECT_NEAR(got.GetClipPlanes().y, want.clipPlanes ? want.clipPlanes->y : 500.0, 1e-3);
    EXPECT_NEAR(got.GetActivationRadius(), want.activationRadius.value_or(10.0), 1e-3);
    EXPECT_NEAR(got.GetTrackingRate(), want.trackingRate.value_or(100.0), 1e-4);
    EXPECT_NEAR(got.GetSwingmanRadius(), want.swingmanRadius.value_or(5.0), 1e-4);
    EXPECT_NEAR(got.GetMovementRate(), want.movementRate.value_or(0.0), 1e-4);
    EXPECT_NEAR(got.GetLODMultiplier(), want.lodMultiplier.value_or(1.0), 1e-4);
    EXPECT_NEAR(got.GetMipmapBias(), want.mipmapBias.value_or(0.0), 1e-4);
    EXPECT_EQ(got.GetFlags1(), want.flags1.value_or(0));
    // A path in the table needs 4 to 50 points to pass: with fewer the reader gives none, and
    // beyond 50 it drops the rest.
    if (want.path.empty()) {
      EXPECT_EQ(got.GetSplinePath(), nullptr);
    } else {
      ASSERT_NE(got.GetSplinePath(), nullptr);
      ASSERT_EQ(got.GetSplinePath()->GetPointCount(), static_cast<int>(want.path.size()));
      for (size_t k = 0; k < want.path.size(); ++k)
        EXPECT_TRUE(near3(got.GetSplinePath()->GetPoint(static_cast<int>(k)).position, want.path[k].position));
    }
  }
}

TEST_F(DemoCameraFile, TracksideCamerasCoverTheLapAndThePitRoad) {
  CameraManager manager;
  ASSERT_TRUE(manager.LoadCameraFile(File().c_str()));
  struct Zone {
    Vec3f at;
    float radius;
  };
  std::vector<Zone> zones;
  for (const CameraDef* cam : manager.GetCameras()) {
    // Cameras of the other groups don't count toward the coverage, even if their activation zones
    // would fill a gap.
    if (!AsciiEqualNoCase(cam->GetGroup().c_str(), demo_cameras::kTrackside)) continue;
    EXPECT_EQ(cam->GetKind(), CameraDef::kWorld);
    Zone z;
    ASSERT_TRUE(cam->GetActivationLocation(&z.at));
    z.radius = cam->GetActivationRadius();
    zones.push_back(z);
  }
  // Ties the file to the generator's constant; a camera lost or put in another group shows up here
  // even if the rest still cover the lap.
  EXPECT_EQ(zones.size(), static_cast<size_t>(demo_cameras::kTracksideCount));
  const std::vector<Vec3d> points = demo_cameras::CoveredPoints(track::TrackDescription(), 0.5);
  int uncovered = 0;
  for (const Vec3d& p : points) {
    const Vec3f q(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    bool inside = false;
    // A zone is a sphere, so height counts in the distance, and a point exactly on its edge is
    // inside. One zone is enough; overlaps are fine.
    for (const Zone& z : zones) inside = inside || Length(q - z.at) <= z.radius;
    // The count goes up for each uncovered point, but only the first five are printed, so a large
    // gap doesn't flood the output. The total is checked after the loop.
    if (!inside && ++uncovered <= 5) ADD_FAILURE() << "not covered: " << p.x << ", " << p.y << ", " << p.z;
  }
  EXPECT_EQ(uncovered, 0);
  // Without a lower limit, an empty list of points would pass the check above with nothing tested.
  EXPECT_GT(points.size(), 3000u);  // the centre line and the pit road were both sampled
}

}  // namespace
