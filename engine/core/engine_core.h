// The engine's front door: one error sink, the search paths, the open MAS archives, the
// resource lookup (disk, search paths, archives), the scene list and the engine-wide
// switches. The tables are engine-wide (one per process); the core object only marks that
// the engine was started, so every operation is a static member and may be called through
// the pointer VidMan keeps as well as without one.
//
// Sections below are grouped by topic; later parts of the engine add their own sections
// (devices and display modes, textures, fonts, materials, scenes) and may keep their
// implementation in their own engine_core_<topic>.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MasArchive;
class Scene;
class TextureMemoryLoader;
struct ProcessorInfo;

// Where a resource was found: a file on disk (its game path, as written or under a search
// path) or an entry of an open archive (the archive is left positioned at the entry).
struct ResourceLocation {
  std::string diskPath;
  MasArchive* archive = nullptr;
};

class EngineCore {
 public:
  // ---------------------------------------------------------------- creation and lifetime
  // Init flags.
  static constexpr uint32_t kInitNoGraphics = 0x2;
  static constexpr uint32_t kInitSpanHalf = 0x4;   // 2D layer drawn at half size
  static constexpr uint32_t kInitSpanThird = 0x8;  // 2D layer drawn at about a third

  // Allocates the core and runs Init; 0, or -1 when Init fails.
  static int Create(EngineCore** out, void* window, int valueA, int valueB, uint32_t flags);
  // Runs Shutdown and frees the core; 0, or -1 when Shutdown failed (the core is kept).
  static int Destroy(EngineCore* core);
  // Empties every engine table and sets the defaults; 0.
  static int Init(void* window, int valueA, int valueB, uint32_t flags);
  // Closes what is still open and empties the tables; 0. Safe without a prior Init.
  static int Shutdown();

  // ---------------------------------------------------------------- errors
  static constexpr int kErrorNone = 0;
  static constexpr int kError = -1;
  static constexpr int kErrorNotFound = -2;
  static constexpr size_t kErrorTextSize = 1024;

  // Stores the code and the formatted message; every engine failure goes through here.
  // A later success leaves them in place.
  static void ReportError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Copies the last code and message (either may be null; the text is cut to textSize - 1).
  static void GetLastError(int* code, char* text, size_t textSize);
  static int LastErrorCode();
  static const char* LastErrorText();
  static void ResetError();

  // ---------------------------------------------------------------- search paths
  static constexpr int kMaxSearchPaths = 32;
  // Names are kept in a 128-character field with its terminating zero; a longer name is
  // refused (as if the folder were missing) rather than cut into another folder's name.
  static constexpr size_t kSearchPathFieldSize = 128;
  static constexpr uint32_t kSearchPathTemporary = 0x4000;  // added by a scene file
  static constexpr uint32_t kSearchPathMarked = 0x400;      // about to be removed

  // Newest first; an empty name, a full table, a missing folder or a name already present
  // changes nothing.
  static void AddSearchPath(const char* directory);
  static void AddTemporarySearchPath(const char* directory);
  static void RemoveSearchPath(const char* directory);
  static void RemoveTemporarySearchPaths();
  static int SearchPathCount();
  static const char* SearchPath(int index);  // upper case; null outside the table
  // The folder as it was given, which the path layer resolves on disk ("" outside).
  static std::string SearchPathOnDisk(int index);
  static uint32_t SearchPathFlags(int index);

  // ---------------------------------------------------------------- MAS archives
  static constexpr uint32_t kArchiveTemporary = 0x8;  // mark in the archive's flags word

  // Only version "TOLKMAS4.10" is opened here. 0 (and the archive, appended at the end of
  // the list), -1 or -2; an empty name gives 0 and a null archive.
  static int OpenMasFile(MasArchive** out, const char* name);
  static int OpenTemporaryMasFile(MasArchive** out, const char* name);
  // Unlinks, closes and frees a listed archive; one the engine does not list (closed
  // already) is left alone. 0.
  static int CloseMasFile(MasArchive* archive);
  static void CloseTemporaryMasFiles();
  static int ArchiveCount();
  static MasArchive* Archive(int index);  // opening order, oldest first

  // ---------------------------------------------------------------- resource lookup
  // Names longer than this are refused as not found rather than cut.
  static constexpr size_t kMaxLookupName = 767;

  // 0 when the name exists as written, under a search path (newest first) or in an open
  // archive (oldest first, which leaves that archive positioned at the entry); -2 with
  // "Could not locate bitmap %s" otherwise.
  static int LocateFile(const char* name);
  // The same search, telling where the name was found; false (nothing reported) on a miss.
  static bool FindResource(const char* name, ResourceLocation* out);
  // The first open archive (oldest first) holding the name, positioned at its entry.
  static MasArchive* SeekArchives(const char* name);
  // Folder listings are cached for the lookup; they are re-read after Init, when a search
  // path is added or temporary paths and archives are dropped, and after this call
  // (for code that writes resource files while the engine runs).
  static void FlushFileCache();

  // ---------------------------------------------------------------- graphics device
  // The device's load-from-memory operation used by MasArchive::LoadTexture; null while
  // the engine runs without a device.
  static void SetTextureMemoryLoader(TextureMemoryLoader* loader);
  static TextureMemoryLoader* GetTextureMemoryLoader();

  // ---------------------------------------------------------------- materials
  // An empty material library (0), or -1 with a null `out` when it cannot be made.
  static int CreateMaterialLibrary(class MaterialLibrary** out);
  // Releases every material of the library and frees it; 0.
  static int DestroyMaterialLibrary(MaterialLibrary* library);

  // ---------------------------------------------------------------- processor
  // The processor's vendor, model and clock, identified once per process on first request
  // (measuring the clock takes a quarter of a second, which no caller should pay twice).
  static const ProcessorInfo& Processor();

  // ---------------------------------------------------------------- timers and profilers
  // (engine_core_timers.cpp) The profilers are entries 32 to 34 of the engine's timer table
  // (EngineTimerAt); a number outside 0 to ProfilerCount() - 1 is ignored and reads 0.0.
  // Sets the profiler count to 3 and initialises table entries 0 to 34 (run by Init).
  static void InitTimers();
  // 0 until InitTimers, then 3.
  static int ProfilerCount();
  // Restarts profiler n, running.
  static void StartProfiler(int n);
  // Seconds since profiler n's last lap (or start); its lap mark becomes now.
  static double ProfilerLap(int n);
  // Seconds since profiler n was started, laps or not.
  static double ProfilerTotal(int n);

  // ---------------------------------------------------------------- display adapters and modes
  // (engine_core_display.cpp) The machine's adapters with their mode lists, the choice of a
  // mode, and thin wrappers of the graphics device's present and gamma. Gamma ramps are
  // 768 entries: 256 red, then 256 green, then 256 blue.
  // Run by Init (with graphics) and Shutdown: starts the graphics device on the system its
  // factory makes, accepting modes up to 16000 x 12000 for a scaled 2D layer; stops it and
  // empties the adapter list.
  static int InitDisplay(uint32_t flags);
  static void ShutdownDisplay();
  // Lists every adapter with its modes; returns the count (0: none). `value` is passed on.
  static int BuildAdapterList(int value);
  static void DestroyAdapterList();
  // Null when `index` is negative or not below the count.
  static class DisplayAdapter* GetAdapter(int index);
  static int AdapterCount();
  static int AdapterInUse();
  // Makes the device for a listed mode of an adapter: 0, or -1 (no such adapter or mode,
  // or the device could not be made). `windowFlags` are the device's request flags.
  static int SelectDisplayMode(int adapter, int width, int height, int format, int refresh,
                               uint32_t windowFlags, int matchRefresh);
  // A present flag: the frame is paced to the display's refresh whatever the vertical-sync
  // setting says (gpu::Device::SetPacedPresents); the other bits name the window mode.
  static constexpr uint32_t kPresentPaced = 8;
  // 0 presented, -2 the lost device was rebuilt (nothing shown), -1 it could not be.
  static int PresentFrame(uint32_t flags);
  // 0, or the device's ramp-lock word (non-zero: nothing sent).
  static int SetGammaRamp(const uint16_t* ramp);
  // Fades from one ramp to another over `seconds`: stepped by each present, or at once
  // and before returning when `wait` is non-zero.
  static void StartGammaFade(const uint16_t* from, const uint16_t* to, float seconds, int wait);
  static void ReleaseDevice();
  // While on, a stage fed by a movie pulls the movie's next frame when it is bound.
  static void SetMovieTextureUpdate(int flag);
  static bool MovieTextureUpdate();

  // ---------------------------------------------------------------- textures and overlay images
  // (engine_core_textures.cpp)
  // A texture with device objects of that size, kinds (flags) and engine format; 0 or -1.
  static int CreateSurfaceTexture(class Texture** out, int width, int height, uint32_t flags, int format);
  // A texture loaded from a picture file in the given engine format (0: the display's);
  // 0, or -1 with *out null.
  static int CreateTexture(class Texture** out, const char* name, uint32_t flags, int format);
  // Releases the texture's device objects and frees it; 0.
  static int DestroyTexture(class Texture* texture);
  // Size, bit depth and engine format of a picture file, without keeping it; 0 or -1.
  static int GetImageInfo(const char* name, int* width, int* height, int* depth, int* format);
  // The image of that base name with one more reference, or a new one: blank when width and
  // height are given, else loaded from the file (".DDS" names with their own levels). 0 or -1.
  static int LoadOverlayImage(struct OverlayImage** out, const char* name, int width, int height, int format,
                              uint32_t colorKey, uint32_t loadFlags, uint32_t imageFlags);
  // Drops one reference; the last one unlinks and frees the image. 0, or -1 for null.
  static int ReleaseOverlayImage(struct OverlayImage* image);
  static struct OverlayImage* FindOverlayImage(const char* name);

  // ---------------------------------------------------------------- fonts and 2D polygons
  // (engine_core_fonts.cpp) Fonts are kept by key: the upper-cased name without its
  // extension, so "arial.ttf" and "ARIAL" name the same font. The forwards do nothing for
  // a name that is not loaded (-1).
  static constexpr uint32_t kFontNewInstance = 0x1000;  // LoadFontEx: load again even when loaded
  // The font of that key with one more reference, or a new one (TrueType for ".TTF" names,
  // else a bitmap-font picture). 0, or -1 with *out null.
  static int LoadFontEx(const char* name, int size, int weight, uint32_t colour, uint32_t background,
                        uint32_t flags, class Font** out);
  // LoadFontEx at 24 points, weight 400, colour 0xFFFFFF on 0.
  static int LoadFont(class Font** out, const char* name, uint32_t flags);
  // Drops one reference; the last one unlinks and frees the font. 0, or -1 when not loaded.
  static int ReleaseFont(const char* name);
  static class Font* FindFont(const char* name);
  static int FontCount();
  // Frees every loaded font whatever its references (Init and Shutdown).
  static void ReleaseAllFonts();
  // Font::RecreateBuffer: the vertex buffer made anew.
  static int RebuildFont(const char* name);
  // Colour, blend words and the secondary colour with its level.
  static int SetFontStyle(const char* name, uint32_t colour, uint32_t blendA, uint32_t blendB,
                          uint32_t secondary, int level);
  // The font's x and y scale.
  static int SetFontOption(const char* name, float x, float y);
  static int DrawFontText(const char* name, const char* text, int x, int y, class View* target, uint32_t flags);
  // One value kept for the 2D layer.
  static void Forward2D(uint32_t value);
  static uint32_t Value2D();
  // A polygon in `format` (0 leaves format 2 without a buffer until it is drawn) with the
  // image and blend words, registered with the engine's graphics device; 0 (a buffer that
  // cannot be made now is made when the polygon is first drawn).
  static int CreateOverlayPoly(class OverlayPoly** out, int format, struct OverlayImage* image, uint32_t blendA,
                               uint32_t blendB);
  // Unregisters and frees the polygon (null is allowed). 0.
  static int DestroyOverlayPoly(class OverlayPoly* poly);

  // ---------------------------------------------------------------- scenes
  static void LinkScene(Scene* scene);    // appended at the end
  static void UnlinkScene(Scene* scene);  // the head moves on when the head is unlinked
  static Scene* CurrentScene();           // the head of the list, or null
  static const std::vector<Scene*>& Scenes();
  // The frame's scene walk: every listed scene, from the current one on in list order, is
  // prepared and walked through its views on the engine's graphics device, its render lists
  // filled and drawn (DrawScene). Nothing without scenes. 0.
  static int BuildRenderLists();

  // ---------------------------------------------------------------- scene loading
  // (engine_core_scenes.cpp) Loads a scene file into a new scene listed in the engine's
  // scene list, with `loadFlags` added to its flags (scene flag 4: no device resources).
  // The progress callback (when set) sees code 16 once the meshes are counted, then code
  // 0 with 0..20 % while the file is read, 20..100 % while the scene is built, and 100.
  // 0, or -1 with *out null and nothing left behind (the error sink holds why).
  static int LoadScene(Scene** out, const char* fileName, uint32_t loadFlags);
  // Releases the scene's device resources, unlinks and frees it: 0, or -1 when releasing
  // its device resources failed (the scene is freed all the same).
  static int UnloadScene(Scene* scene);
  // The loading-progress callback (null: none, and no counting pass is made).
  static void SetSceneProgressCallback(void (*callback)(int code, float percent));
  // Visibility-group masks: an INSTANCE block whose groups are
  // not all in the load-time mask is not loaded; the draw-time mask is tested when views
  // are drawn. Both start with every bit set; `on` non-zero sets the bits, 0 clears them.
  static void SetLoadVisGroupMask(uint32_t bits, int on);
  static uint32_t LoadVisGroupMask();
  static void SetVisGroupMask(uint32_t bits, int on);
  static uint32_t VisGroupMask();

  // ---------------------------------------------------------------- actors
  // Registers a named actor or response with the engine's registry; 0, or -1 when the name
  // is taken (the first registration stays).
  static int AddActor(const char* name, int (*callback)(struct ActorDispatch*), uint32_t data);
  static int AddResponse(const char* name, int (*callback)(struct ActorDispatch*), uint32_t data);

  // ---------------------------------------------------------------- movies
  // Opens a shared movie by name (".BIK" added when missing); 0 or -1. CloseMovie drops a
  // reference and frees the movie with the last one.
  static int OpenMovie(class Movie** out, const char* name, uint32_t openFlags, void* soundHandle);
  static int CloseMovie(class Movie* movie);

  // ---------------------------------------------------------------- settings
  static void SetTextureReduction(int count);  // times texture sizes are halved on load
  static int TextureReduction();
  // Read by the 2D-overlay texture creation when it picks a pixel format.
  static void SetOverlayFormatSwitch(int value);
  static int OverlayFormatSwitch();
  // Read by the material stage set-up for stages with the flags 4 or 8.
  static void SetStageSwitch(int value);
  static int StageSwitch();
  // Set by VidMan after every display-mode change, kept for the device layer.
  static void SetOutputValues(int valueA, int valueB, void* window);
  static void GetOutputValues(int* valueA, int* valueB, void** window);
  // The 2D-layer screen span chosen by the init flags: 1 normal, 2 half, 3 about a third.
  static int ScreenSpan();
  static float ScreenSpanFactorX();
  static float ScreenSpanFactorY();
  static bool IsGraphicsEnabled();  // false when Init had kInitNoGraphics

 private:
  EngineCore() = default;
  ~EngineCore() = default;
};
