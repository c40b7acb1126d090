// PitCrew: crew scripts, actors, locators and the stop's animations.
#include "race/pit_crew.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "presentation/graphics_utils.h"
#include "race/pit_timing.h"
#include "race/pitman.h"
#include "race/race_control.h"
#include "shell/call_log.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"

namespace {

// Compared without regard to case by IsWheelMesh, whose result BuildActor stores in Actor::wheel.
constexpr const char* kWheelMeshes[] = {"LFWHEELOFF.MTS", "LFWHEELON.MTS", "RFWHEELOFF.MTS", "RFWHEELON.MTS",
                                        "LRWHEELOFF.MTS", "LRWHEELON.MTS", "RRWHEELOFF.MTS", "RRWHEELON.MTS"};
// The crew's uniform materials and the suffixes of the car's crew pictures.
constexpr const char* kUniform[][2] = {{"pc_pcrew_arm", "_pcrew_arm.bmp"},
                                       {"pc_pcrew_pants", "_pcrew_pants.bmp"},
                                       {"pc_pcrew_torsoback", "_pcrew_torsoback.bmp"},
                                       {"pc_pcrew_torsofront", "_pcrew_torsofront.bmp"},
                                       {"pc_pcrew_helmet", "_pcrew_helmet.bmp"}};
constexpr char kWorld[] = "WORLD";
// An animation's name field holds this many characters.
constexpr size_t kAnimationNameChars = 16;

std::string Upper(std::string s) {
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

// A name of the script: quotes removed, at most kMaxName characters.
std::string ScriptName(const char* text) {
  // Quote characters are skipped without counting towards the limit, so a quoted name may be as
  // long as an unquoted one.
  std::string s;
  for (const char* p = text; *p != '\0' && s.size() < PitCrew::kMaxName; ++p) {
    if (*p != '"') s += *p;
  }
  return s;
}

// NaN and infinities become 0, not the limit, because std::clamp would pass a NaN through. With a
// limit of 1000, -2000 gives -1000.
float Bounded(float v, float limit) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -limit, limit);
}

// "LOCATOR1" .. "LOCATOR4" give 0 .. 3, else -1.
int LocatorIndex(const std::string& parent) {
  // The exact length test comes first, so "LOCATOR12" is no locator and is looked up as an actor's
  // name instead.
  if (parent.size() == 8 && parent.compare(0, 7, "LOCATOR") == 0 && parent[7] >= '1' && parent[7] <= '4')
    return parent[7] - '1';
  return -1;
}

bool IsWheelMesh(const std::string& mesh) {
  for (const char* w : kWheelMeshes) {
    if (AsciiEqualNoCase(mesh.c_str(), w)) return true;
  }
  return false;
}

// The archives a set's load reads from: the crew's meshes and animations in the data
// folder's "PITS\", the crew databases beside the cars (each skipped when absent).
class CrewArchives {
 public:
  // The archives stay open for as long as this object lives. LoadScript therefore holds one across
  // its actor loop, where the meshes and animations are loaded.
  CrewArchives() {
    const std::string vehicles = GetConfig().GetVehiclesDir();
    for (const std::string& name : {std::string("PITS\\PITS.MAS"), std::string("PITS\\PITANIMS.MAS"),
                                    vehicles + "CDB.MAS", vehicles + "CMAPS.MAS"}) {
      MasArchive* a = nullptr;
      // Only archives that did open are kept, so the destructor closes exactly those.
      if (EngineCore::OpenMasFile(&a, name.c_str()) == 0 && a != nullptr) open_.push_back(a);
    }
  }
  ~CrewArchives() {
    for (MasArchive* a : open_) EngineCore::CloseMasFile(a);
  }
  // A copy would close the same archives a second time in its destructor.
  CrewArchives(const CrewArchives&) = delete;
  CrewArchives& operator=(const CrewArchives&) = delete;

 private:
  std::vector<MasArchive*> open_;
};

}  // namespace

// One actor as a script describes it.
struct PitCrew::ScriptActor {
  // The defaults here are what an actor gets when its script block leaves a key out, or when a
  // key's values fail to scan.
  std::string name;
  int detail = 0;
  bool lollipopMan = false, lollipop = false;
  std::string mesh;
  std::string parent = kWorld;
  Vec3f position;
  float rotation = 0.0f;
  bool hasMove = false;
  std::string moveFile, moveName;
  float moveDelay = 0.0f;
};

struct PitCrew::Script {
  std::string sound;
  float time = 0.0f;
  std::vector<ScriptActor> actors;
};

// The crew is constructed on the first call and lives until the program ends; Release empties it
// but does not destroy it.
PitCrew& GetPitCrew() {
  static PitCrew crew;
  return crew;
}

// ===== Loading =====
void PitCrew::ReadScript(const std::vector<std::string>& lines, Script* out) {
  LineParser parser;
  // Points into out->actors, which may move its elements when it grows. It is therefore set anew
  // after every emplace_back and never kept across one.
  ScriptActor* actor = nullptr;
  for (const std::string& line : lines) {
    parser.SetLine(line.c_str());
    const int kind = parser.Prepare();
    if (kind != LineParser::kData && kind != LineParser::kCloseBrace) continue;
    // The normalised line: upper case outside quotes, comments and trailing blanks gone.
    const char* text = parser.RawLine();
    // The %63s scans in this function match kMaxName: 63 characters plus the terminator. Change
    // them together.
    char word[kMaxName + 1] = {};
    if (std::sscanf(text, "%63s", word) != 1) continue;
    const char* rest = text + std::strlen(word);
    char sound[LineParser::kLineSize];
    float value = 0.0f;
    // SOUND and TIME are tried before the actor keys, so they are accepted inside an actor's block
    // as well. If one is repeated, the last one stands.
    if (parser.GetQuoted("SOUND", sound, sizeof sound) != 0) {
      out->sound = ScriptName(sound);
      continue;
    }
    if (parser.GetFloats("TIME", &value) != 0) {
      // Bounded removes NaN and infinities, then the clamp removes negatives: -5 gives 0 and 900
      // gives 600.
      out->time = std::clamp(Bounded(value, kMaxTime), 0.0f, kMaxTime);
      continue;
    }
    char a[kMaxName + 1] = {}, b[kMaxName + 1] = {};
    if (std::strcmp(word, "ACTOR") == 0) {
      if (std::sscanf(rest, "%63s", a) != 1 || static_cast<int>(out->actors.size()) >= kMaxActors) {
        // An ACTOR without a name, or one past the limit, clears the pointer. The keys that follow
        // it are then dropped instead of changing the actor before it.
        actor = nullptr;
        continue;
      }
      out->actors.emplace_back();
      actor = &out->actors.back();
      actor->name = ScriptName(a);
      continue;
    }
    if (actor == nullptr) continue;  // actor keys before any ACTOR
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int n = 0;
    if (std::strcmp(word, "LMAN") == 0) {
      actor->lollipopMan = true;
    } else if (std::strcmp(word, "LOLLIPOP") == 0) {
      actor->lollipop = true;
    } else if (std::strcmp(word, "DETAIL") == 0 && std::sscanf(rest, "%d", &n) == 1) {
      actor->detail = std::clamp(n, 0, kMaxDetail);
    } else if (std::strcmp(word, "MESH") == 0 && std::sscanf(rest, "%63s", a) == 1) {
      actor->mesh = ScriptName(a);
    } else if (std::strcmp(word, "PARENT") == 0 && std::sscanf(rest, "%63s", a) == 1) {
      actor->parent = ScriptName(a);
    } else if (std::strcmp(word, "POSITION") == 0 && std::sscanf(rest, "%f %f %f", &x, &y, &z) == 3) {
      // All three numbers must scan; with fewer, the position read so far is kept unchanged.
      actor->position = Vec3f(Bounded(x, kMaxDistance), Bounded(y, kMaxDistance), Bounded(z, kMaxDistance));
    } else if (std::strcmp(word, "MOVE") == 0 && std::sscanf(rest, "%63s %63s %f", a, b, &value) == 3) {
      // A MOVE counts only with file, name and delay all present. An actor holds one move per
      // script, so a later MOVE line replaces an earlier one.
      actor->hasMove = true;
      actor->moveFile = ScriptName(a);
      actor->moveName = ScriptName(b);
      actor->moveDelay = std::clamp(Bounded(value, kMaxTime), 0.0f, kMaxTime);
    } else if (std::strcmp(word, "ROTATE") == 0 && std::sscanf(rest, "%f", &value) == 1) {
      // Whole turns beyond one are dropped before the conversion.
      actor->rotation = std::fmod(Bounded(value, 1.0e6f), 360.0f) * kDegreesToRadians;
    }
  }
}

bool PitCrew::LoadSet(int set, const char* scriptPath) {
  if (set < 0 || set >= kSets || scriptPath == nullptr) return false;
  DataFile file;
  if (!file.OpenRead(scriptPath, true)) {
    TRACE(1, "Unable to open pitcrew script %s", scriptPath);
    return false;
  }
  std::vector<std::string> lines;
  char buffer[LineParser::kLineSize];
  // The count is tested before the read, so lines past kMaxScriptLines are ignored and the script
  // is still loaded from those already read.
  while (static_cast<int>(lines.size()) < kMaxScriptLines && file.ReadLine(buffer, sizeof buffer) != nullptr)
    lines.emplace_back(buffer);
  Script script;
  ReadScript(lines, &script);
  return LoadScript(set, script);
}

bool PitCrew::LoadSetFromText(int set, const std::string& text) {
  if (set < 0 || set >= kSets) return false;
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size() && static_cast<int>(lines.size()) < kMaxScriptLines) {
    size_t end = text.find('\n', at);
    // The last line may lack its newline; it then ends with the text.
    if (end == std::string::npos) end = text.size();
    // A long line goes on as the next line, as a file's does.
    const size_t take = std::min(end - at, static_cast<size_t>(LineParser::kLineSize - 1));
    lines.push_back(text.substr(at, take));
    // When the piece reached the newline, step over it; otherwise go on at the cut. For "AB\nC"
    // the first pass takes 2 characters and moves to 3, the second takes 1 and moves to 5, which
    // ends the loop.
    at = at + take == end ? end + 1 : at + take;
  }
  Script script;
  ReadScript(lines, &script);
  return LoadScript(set, script);
}

// The comparison is exact. The pointer is good only until actors_ next changes size, because the
// actors are stored by value.
PitCrew::Actor* PitCrew::ActorNamed(const std::string& name) {
  for (Actor& a : actors_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

const PitCrew::Actor* PitCrew::FindActor(const char* name) const {
  if (name == nullptr) return nullptr;
  // The caller may use any case: the argument is raised to upper case, which is how the parser
  // delivers script text outside quotes.
  const std::string upper = Upper(name);
  for (const Actor& a : actors_) {
    if (a.name == upper) return &a;
  }
  return nullptr;
}

// Follows each actor's parents upwards until the world or a locator is reached. LoadScript calls
// it before any instance is made, so a script with a broken chain leaves nothing to undo on the
// scene.
bool PitCrew::CheckParents(int set, const Script& script) const {
  // The parent of a name: an actor of earlier sets first (its first description stands),
  // then this script's description.
  auto parentOf = [&](const std::string& name, bool* found) -> std::string {
    for (const Actor& a : actors_) {
      if (a.name == name) {
        *found = true;
        return a.parent;
      }
    }
    for (const ScriptActor& s : script.actors) {
      if (s.name == name) {
        *found = true;
        return s.parent;
      }
    }
    *found = false;
    return std::string();
  };
  // No chain without a loop can take more steps than there are names. The limit catches loops that
  // never return to the starting actor: with A below B, B below C and C below B, the walk from A
  // meets B and C for ever. With those three actors alone the limit is 4, and the fifth step
  // fails.
  const size_t limit = script.actors.size() + actors_.size() + 1;
  for (const ScriptActor& s : script.actors) {
    bool known = false;
    std::string at = parentOf(s.name, &known);
    size_t steps = 0;
    while (at != kWorld && LocatorIndex(at) < 0) {
      bool found = false;
      const std::string next = parentOf(at, &found);
      if (!found) {
        TRACE(1, "Pitcrew set %d: actor %s has an unknown parent %s", set, s.name.c_str(), at.c_str());
        return false;
      }
      // The name test catches a loop through the starting actor itself, including an actor that
      // names itself as its parent.
      if (++steps > limit || at == s.name) {
        TRACE(1, "Pitcrew set %d: actor %s is its own ancestor", set, s.name.c_str());
        return false;
      }
      at = next;
    }
  }
  return true;
}

// Gives the track scene only while the crew is not yet bound to a scene or is bound to this one.
// After a track change it gives null, so callers do not touch instances that belonged to the
// earlier scene.
Scene* PitCrew::LiveScene() const {
  Scene* scene = GetVidMan().GetTrackScene();
  return scene_ == nullptr || scene_ == scene ? scene : nullptr;
}

// The locators are shared by all sets, so the sets after the first find the root already there and
// return at once.
bool PitCrew::MakeLocators(Scene* scene) {
  if (locatorRoot_ != nullptr) return true;
  Instance* root = nullptr;
  if (scene->CreateInstance(&root, "PITLOC", "PITLOC.MTS", instance_flags::kMoving) != 0 || root == nullptr) {
    TRACE(1, "TOLK error loading pitcrew mesh %s: %s", "PITLOC.MTS", EngineCore::LastErrorText());
    return false;
  }
  scene->AddInstance(root);
  for (int n = 0; n < kLocators; ++n) {
    char name[16];
    // Numbered from 0 here while scripts count from 1: "LOCATOR1" is PITLOCATOR0, 1.258 along the
    // third axis.
    std::snprintf(name, sizeof name, "PITLOCATOR%d", n);
    Instance* locator = nullptr;
    scene->CreateInstance(&locator, name, nullptr, instance_flags::kMoving);
    locator->SetPosition(0.0f, 0.0f, kLocatorOffsets[n]);
    // As children of the root the four locators follow it, so PlaceAtStall has to place only the
    // root.
    root->AttachChild(locator, true);
    locators_[static_cast<size_t>(n)] = locator;
  }
  locatorRoot_ = root;
  return true;
}

// Needs the crew archives open. actor.instance is set only after every step has succeeded, so on
// failure it stays null and the half-made instance is destroyed here.
bool PitCrew::BuildActor(Scene* scene, Actor& actor) {
  Instance* instance = nullptr;
  if (actor.mesh.empty() ||
      scene->CreateInstance(&instance, actor.name.c_str(), actor.mesh.c_str(), instance_flags::kMoving) != 0 ||
      instance == nullptr) {
    TRACE(1, "TOLK error loading pitcrew mesh %s: %s", actor.mesh.c_str(),
          actor.mesh.empty() ? "no MESH given" : EngineCore::LastErrorText());
    return false;
  }
  scene->AddInstance(instance);
  MaterialLibrary* library = scene->GetMaterialLibrary();
  // Each of these calls returns 0 on success. Textures and mesh buffers are left out when the
  // scene is flagged as having no device resources.
  if (scene->PrepareMeshes(instance, false) != 0 ||
      ((scene->flags & scene_flags::kNoDeviceResources) == 0 &&
       ((library != nullptr && library->LoadAllTextures() != 0) || scene->BuildMeshBuffers(instance, false) != 0))) {
    TRACE(1, "TOLK error loading pitcrew mesh %s: %s", actor.mesh.c_str(), "its textures did not load");
    scene->DestroyInstance(instance);
    return false;
  }
  // Starts hidden; SelectSet and Show decide later who is drawn.
  instance->SetVisible(0, 0, 0, 0);
  actor.instance = instance;
  actor.wheel = IsWheelMesh(actor.mesh);
  return true;
}

bool PitCrew::LoadMove(Scene* scene, int set, Actor& actor, Move& move) {
  const std::string file = std::string("PITS\\") + move.file + ".ANM";
  Animation* animation = nullptr;
  if (scene->LoadAnimation(&animation, file.c_str(), 0) != 0 || animation == nullptr) {
    TRACE(1, "TOLK error loading animation file %s: %s", file.c_str(), EngineCore::LastErrorText());
    return false;
  }
  // Recorded before the steps below that can fail, so Release unloads the animation even when this
  // set is given up.
  animations_.push_back(animation);
  // Script names may have 63 characters but an animation keeps 16, so a 20-character name has to
  // be searched by its first 16.
  const std::string name = move.name.substr(0, kAnimationNameChars);
  // Each mesh of the instance gets its own controller for the same animation. PoseSet later finds
  // out which mesh a controller belongs to by its pose.
  for (Mesh* mesh = actor.instance->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    AnimController* c = mesh->RegisterAnimation(animation);
    if (c == nullptr) {
      TRACE(1, "TOLK error registering animation %s: %s", move.name.c_str(), EngineCore::LastErrorText());
      return false;
    }
    if (mesh->FindAnimation(name.c_str()) == nullptr) {
      TRACE(1, "Just loaded an animation \"%s\", but could not find it by name: %s", file.c_str(), move.name.c_str());
      return false;
    }
    move.controllers.push_back(c);
  }
  (void)set;
  return true;
}

void PitCrew::ForgetSet(int set, size_t firstNewActor, Scene* scene) {
  // Actors this set made go; earlier ones lose this set's animation. Their meshes keep the
  // controllers registered for it, which are never posed.
  for (size_t i = firstNewActor; i < actors_.size(); ++i) {
    // These actors are not yet hung below one another, since only CompleteSetup attaches them, so
    // each is destroyed on its own.
    if (actors_[i].instance != nullptr && scene != nullptr) scene->DestroyInstance(actors_[i].instance);
  }
  actors_.resize(firstNewActor);
  for (Actor& a : actors_) {
    a.moves[static_cast<size_t>(set)] = Move();
    // Clears this set's bit and keeps the others: with sets 1 and 3 present the value is 10, and
    // forgetting set 3 leaves 2.
    a.sets &= ~(1u << set);
  }
  loaded_[static_cast<size_t>(set)] = false;
}

bool PitCrew::LoadScript(int set, const Script& script) {
  // Loading a set again first drops its old moves. Passing the full actor count means no actor is
  // destroyed, so actors shared with other sets survive.
  if (IsSetLoaded(set)) ForgetSet(set, actors_.size(), LiveScene());
  if (!CheckParents(set, script)) return false;
  Scene* scene = LiveScene();
  // Binds the crew to this scene; from here on LiveScene accepts no other until Release.
  if (scene != nullptr) scene_ = scene;
  std::unique_ptr<CrewArchives> archives;
  if (scene != nullptr) {
    archives = std::make_unique<CrewArchives>();
    if (!MakeLocators(scene)) return false;
  }
  const int detail = GetPlayerFile().graphics.pitcrewDetail.Get();
  const size_t firstNew = actors_.size();
  bool ok = true;
  for (const ScriptActor& s : script.actors) {
    // An actor already known from an earlier set or block keeps its first description. The script
    // then adds only a move for this set.
    Actor* actor = ActorNamed(s.name);
    if (actor == nullptr) {
      // The limit counts actors over all sets. An actor past it is skipped together with its move,
      // and the set still loads.
      if (static_cast<int>(actors_.size()) >= kMaxActors) continue;
      Actor fresh;
      fresh.name = s.name;
      fresh.detail = s.detail;
      fresh.lollipopMan = s.lollipopMan;
      fresh.lollipop = s.lollipop;
      fresh.mesh = s.mesh;
      fresh.parent = s.parent;
      fresh.position = s.position;
      fresh.rotation = s.rotation;
      // Below the profile's detail, or below a parent left out, the actor is not built.
      const Actor* parent = ActorNamed(s.parent);
      // With a profile detail of 2, an actor of detail 3 is listed but not built. It keeps a null
      // instance, which the showing and posing code checks for.
      fresh.built = s.detail <= detail && (parent == nullptr || parent->built);
      actors_.push_back(fresh);
      // Taken again from the vector, because `fresh` was copied and adding it may have moved the
      // others. It stays valid for this pass, as nothing more is added before the next.
      actor = &actors_.back();
      // The failed actor is already in the list at an index not below firstNew, so ForgetSet
      // removes it too.
      if (scene != nullptr && actor->built && !BuildActor(scene, *actor)) {
        ok = false;
        break;
      }
    }
    // Without a MOVE the set's bit stays clear, so the actor is neither shown nor posed for this
    // set.
    if (!s.hasMove) continue;
    Move& move = actor->moves[static_cast<size_t>(set)];
    // Clears the controllers as well, so a second block for the same actor replaces its move
    // instead of adding to it.
    move = Move();
    move.file = s.moveFile;
    move.name = s.moveName;
    move.delay = s.moveDelay;
    actor->sets |= 1u << set;
    if (scene != nullptr && actor->built && actor->instance != nullptr && !LoadMove(scene, set, *actor, move)) {
      ok = false;
      break;
    }
  }
  // Closes the archives now that the meshes and animations have been read.
  archives.reset();
  if (!ok) {
    ForgetSet(set, firstNew, scene);
    return false;
  }
  // The set's time, sound and loaded mark are written only after every actor has succeeded.
  setTimes_[static_cast<size_t>(set)] = script.time;
  sounds_[static_cast<size_t>(set)] = script.sound.empty() ? std::string() : "Pits\\" + script.sound;
  loaded_[static_cast<size_t>(set)] = true;
  return true;
}

bool PitCrew::CompleteSetup() {
  Scene* scene = LiveScene();
  // With no scene there is nothing to hang or paint, which counts as success.
  if (scene == nullptr) return true;
  // The uniforms and rims of the player's car: its "PitCrewMaps" folder beside its scheme.
  const std::string skin = PitMan::GetCarSkin(GetDynMan().GetPlayerSlot());
  if (!skin.empty()) {
    const std::string& path = skin;
    const size_t cut = path.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    // Searched in the file name only, so a dot in a folder name cuts nothing off.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    // For a skin "CARS\BLUE.CAR" the folder is "CARS\" and the base "BLUE", so the arm picture is
    // "CARS\PitCrewMaps\BLUE_pcrew_arm.bmp".
    const std::string maps = folder + "PitCrewMaps\\";
    for (const auto& u : kUniform) {
      const std::string file = maps + base + u[1];
      SetMaterialTextures(u[0], 0, file.c_str(), nullptr, nullptr, scene);
    }
    const std::string rims = maps + "rims.bmp";
    SetMaterialTextures("pcrims", 0, rims.c_str(), nullptr, nullptr, scene);
  }
  // Each built actor below its parent at its place.
  bool ok = true;
  for (Actor& a : actors_) {
    if (a.instance == nullptr) continue;
    a.instance->SetPlacement(a.position.x, a.position.y, a.position.z, 0.0f, a.rotation, 0.0f);
    // Actors of the world stay without a parent instance, which is how Release recognises them as
    // tops of trees.
    if (a.parent == kWorld) continue;
    Instance* parent = nullptr;
    const int locator = LocatorIndex(a.parent);
    if (locator >= 0) {
      parent = locators_[static_cast<size_t>(locator)];
    } else if (Actor* p = ActorNamed(a.parent); p != nullptr) {
      parent = p->instance;
    }
    // One actor that cannot be hung makes the result false, but the remaining actors are still
    // placed.
    if (parent == nullptr) {
      TRACE(1, "Unable to setup after pitcrew %s", a.name.c_str());
      ok = false;
      continue;
    }
    parent->AttachChild(a.instance, true);
  }
  // Ends with everyone hidden and nothing selected, so the crew appears only through a later
  // SelectSet or Start.
  Reset();
  return ok;
}

void PitCrew::Release() {
  // Comes first because hiding the actors needs their instances, which go below.
  Reset();
  // A scene unloaded before the crew took the instances and animations with it.
  Scene* scene = scene_ != nullptr && scene_ == GetVidMan().GetTrackScene() ? scene_ : nullptr;
  if (scene != nullptr) {
    // An instance goes with its children: only the tops of the crew's trees (actors in the
    // world and the locators' root) are destroyed.
    for (Actor& a : actors_) {
      if (a.instance != nullptr && a.instance->Parent() == nullptr) scene->DestroyInstance(a.instance);
    }
    if (locatorRoot_ != nullptr) scene->DestroyInstance(locatorRoot_);
    for (Animation* animation : animations_) scene->UnloadAnimation(animation);
  }
  // The lists are emptied even when the scene has gone, since their pointers would then refer to
  // objects that no longer exist. Clearing scene_ lets the next load bind to a new scene.
  actors_.clear();
  animations_.clear();
  locatorRoot_ = nullptr;
  locators_ = {};
  scene_ = nullptr;
  loaded_ = {};
  setTimes_ = {};
  for (std::string& s : sounds_) s.clear();
}

int PitCrew::GetLoadedSetCount() const {
  return static_cast<int>(std::count(loaded_.begin(), loaded_.end(), true));
}

const std::string& PitCrew::GetSound(int set) const {
  // The result is a reference, so the empty answer needs a string that outlives the call.
  static const std::string kNone;
  return IsSetLoaded(set) ? sounds_[static_cast<size_t>(set)] : kNone;
}
// ===== End of loading =====

// ===== A stop =====
bool PitCrew::IsShown(const Actor& actor) {
  if (actor.instance == nullptr) return false;
  int drawn = 0, updated = 0;
  actor.instance->GetVisible(&drawn, &updated);
  return drawn != 0;
}

void PitCrew::ShowActor(Actor& actor, bool shown) {
  // The same value goes to the drawn and the updated state, so a hidden actor is not updated
  // either.
  if (actor.instance != nullptr && LiveScene() != nullptr) actor.instance->SetVisible(shown ? 1 : 0, shown ? 1 : 0, 0, 0);
}

float PitCrew::GetTarget(int set) {
  const bool superspeedway = GetTrackInfo().GetTrackType() == TrackInfo::kSuperspeedway;
  return static_cast<float>(pit_timing::GetTargetLength(set, superspeedway, GetAIDatabase().IsPlayerPitOnLeft()));
}

void PitCrew::SelectSet(int set) {
  if (GetGame().GetSession() != race::kRace) {
    Reset();
    return;
  }
  // Returning early keeps the extra time and the running state. Start relies on this: starting the
  // set already selected does not discard the extra that a GetLength call has drawn for it.
  if ((flags_ & kSelected) != 0 && set == currentSet_) return;
  LogCall("PitCrew::SelectSet", set);
  // InSet is false for a number out of range, so selecting -1 hides everyone.
  for (Actor& a : actors_) ShowActor(a, a.InSet(set));
  currentSet_ = set;
  // Assigned, not or-ed in, so a change of set also ends a running one.
  flags_ = set >= 0 && set < kSets ? kSelected : 0;
  if (flags_ == 0) currentSet_ = -1;
  extraTime_ = 0.0f;
  // The next GetSpeedFactor call may draw a new extra for this selection.
  extraDrawn_ = false;
  resetFrames_ = kResetFrames;
  // Posed at once as well, so the actors just shown do not wait for the next Update.
  if (currentSet_ >= 0) PoseSet(currentSet_, 0.0f, true);
}

void PitCrew::Reset() {
  for (Actor& a : actors_) ShowActor(a, false);
  // The extra time is left alone here; with the selected flag gone, the next SelectSet in a race
  // cannot return early and clears it.
  flags_ = 0;
  currentSet_ = -1;
  showMode_ = 0;
  resetFrames_ = 0;
}

void PitCrew::Show(int mode) {
  if (GetGame().GetSession() != race::kRace) return;
  showMode_ = mode;
  for (Actor& a : actors_) {
    const bool inSet = a.InSet(currentSet_);
    // A mode other than 1, 2 or 3 leaves this false and hides everyone, as does having no set
    // selected.
    bool shown = false;
    if (mode == 1) shown = inSet;
    if (mode == 2) shown = inSet && !a.Flagged();
    if (mode == 3) shown = inSet && a.Flagged();
    ShowActor(a, shown);
  }
}

void PitCrew::Start(int set, float time) {
  LogCall("PitCrew::Start", set);
  SelectSet(set);
  // SelectSet leaves -1 outside a race or for a number out of range; nothing is started then.
  if (currentSet_ < 0) return;
  startTime_ = time;
  flags_ |= kRunning;
  Show(1);
}

void PitCrew::Stop() {
  if ((flags_ & kRunning) != 0) LogCall("PitCrew::Stop", currentSet_);
  // The set stays selected and its actors keep the pose last written, because Update advances them
  // only while running.
  flags_ &= ~kRunning;
}

void PitCrew::PoseSet(int set, float crewTime, bool firstPose) {
  if (LiveScene() == nullptr) return;
  for (Actor& a : actors_) {
    if (!a.InSet(set) || a.instance == nullptr) continue;
    Move& move = a.moves[static_cast<size_t>(set)];
    // With a delay of 2.5, crew time 4 poses the animation at 1.5, and crew time 1 holds it at 0.
    const float t = firstPose ? 0.0f : std::max(0.0f, crewTime - move.delay);
    move.time = firstPose ? -1.0f : t;
    for (AnimController* c : move.controllers) {
      for (Mesh* mesh = a.instance->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
        // An actor shared by several sets carries a controller of each; only this set's
        // pose moves the vertices.
        bool owns = false;
        // A controller is matched to its mesh by finding its pose in the mesh's list; meshes that
        // do not hold it are skipped.
        for (const MeshPose* p : mesh->poses) owns = owns || p == &c->Pose();
        if (!owns) continue;
        c->WritePose(t);
        std::vector<const MeshPose*> all;
        // The mesh's full list is set aside, the vertices are updated with this one pose in its
        // place, and the list is put back. Without the last swap the ownership test above would no
        // longer find the controllers of other sets.
        all.swap(mesh->poses);
        mesh->poses.push_back(&c->Pose());
        mesh->UpdateAnimatedVertices(0);
        mesh->poses.swap(all);
      }
    }
  }
}

void PitCrew::Update(float time) {
  if ((flags_ & kSelected) == 0 || currentSet_ < 0) return;
  // Runs before the running pose, so if the set has already started, the pose for the current time
  // is written last and is the one that stays.
  if (resetFrames_ > 0) {
    --resetFrames_;
    PoseSet(currentSet_, 0.0f, true);
  }
  // With a factor of 1.25, 4 seconds after the start the crew is posed at crew time 5.
  if ((flags_ & kRunning) != 0) PoseSet(currentSet_, GetSpeedFactor(currentSet_) * (time - startTime_), false);
}

void PitCrew::PlaceAtStall(const Vec3f& carPosition, const Vec3f& stallSpot) {
  LogCall("PitCrew::PlaceAtStall");
  if (locatorRoot_ == nullptr || LiveScene() == nullptr) return;
  // The third axis along the car's way into the stall.
  const float dx = stallSpot.x - carPosition.x, dz = stallSpot.z - carPosition.z;
  // The angle is measured from the third axis towards the first: (0, 5) gives 0 and (5, 0) gives a
  // quarter turn. The squared distance must exceed 1e-6, that is 0.001 in length, as a car already
  // on the spot gives no direction; the heading is then 0.
  const float heading = dx * dx + dz * dz > 1.0e-6f ? std::atan2(dx, dz) : 0.0f;
  locatorRoot_->SetPlacement(stallSpot.x, stallSpot.y, stallSpot.z, 0.0f, heading, 0.0f);
}

float PitCrew::GetSpeedFactor(int set) {
  const float target = GetTarget(set);
  // Drawn once per selection. A bell draw below -0.7 gives an extra of 0; taken as "not drawn
  // yet", it was drawn again at every later call, so the crew's pace changed mid-service and
  // the service, timed from the first draw, ended before the crew's length.
  if (!extraDrawn_ && target > 0.0f) {
    // Takes one number from the simulation's random stream, so an additional call here would shift
    // every later draw from it.
    extraTime_ = static_cast<float>(pit_timing::GetExtraTime(target, GetSimulationRandom().DrawBell()));
    extraDrawn_ = true;
  }
  // Without a loaded script the target stands in for the time, so a target of 10 and an extra of 2
  // give 10 / 12.
  const float script = IsSetLoaded(set) ? setTimes_[static_cast<size_t>(set)] : target;
  return static_cast<float>(pit_timing::GetSpeedFactor(script, target, extraTime_));
}

float PitCrew::GetLength(int set) {
  if (set < 0 || set >= kSets) return 0.0f;
  const float factor = GetSpeedFactor(set);
  // Must choose the same time as GetSpeedFactor so that it cancels out: a time of 15 with target
  // 10 and extra 2 has factor 1.25 and length 12, which is target plus extra.
  const float script = IsSetLoaded(set) ? setTimes_[static_cast<size_t>(set)] : GetTarget(set);
  return static_cast<float>(pit_timing::GetLength(script, factor));
}
// ===== End of a stop =====
