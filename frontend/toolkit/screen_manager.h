// ScreenManager: the desktop of the front end. The application derives its own manager and
// fills the abstract operations; the toolkit keeps here the caches the gizmos share: the
// surfaces (pictures found again by name) and the archives opened from the options folder.
// Layers, pages, sounds, fonts, input and drawing join it in later parts of the toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Gizmo;
class MasArchive;
class Surface;

class ScreenManager {
 public:
  static constexpr const char kErrorTitle[] = "Options Error";
  static constexpr size_t kMaxErrorText = 127;
  static constexpr int kUniqueGizmoCount = 64;

  ScreenManager();
  // Frees every surface (its image released) and closes every archive.
  virtual ~ScreenManager();
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

  // --- What the application fills in --------------------------------------------------
  // The desktop's name (at most 127 characters).
  virtual void SetName(const char* name) = 0;
  virtual const char* GetName() const = 0;
  // The screen description ("optionsLayout.osc"), the dictionary ("options.dic") and the
  // archive ("options.mas").
  virtual const char* GetLayoutFile() const = 0;
  virtual const char* GetDictionaryFile() const = 0;
  virtual const char* GetArchiveFile() const = 0;
  // An application gizmo by type name; null when the application has none of that type.
  virtual Gizmo* CreateGizmo(const char* typeName) = 0;
  // One of the application's single-instance gizmos, index below kUniqueGizmoCount.
  virtual Gizmo* GetUniqueGizmo(int index) = 0;
  // This frame's key codes.
  virtual void OnKeys(int count, const uint16_t* codes, uint32_t previousButtons) = 0;
  // Puts the input devices into front-end mode.
  virtual void SetUpInput() = 0;

  // --- Surfaces ----------------------------------------------------------------------------
  // The cached surface of that name (any case); else, when the name or its ".DDS" twin is
  // in the engine's files, a new cached surface (releasable as `releasable` says), loaded
  // when `loadNow` asks. A load that fails with `reportError` is a fatal error ("Unable to
  // load surface"). Null when neither file exists (nothing cached).
  Surface* LoadSurface(const char* name, bool reportError, bool loadNow, bool releasable);
  // The cached surface of that name, or a new blank one of that size; null on failure.
  Surface* CreateSurface(const char* name, int width, int height);
  Surface* FindSurface(const char* name) const;
  // Unloads the image of the cached surface; false when there is none of that name.
  bool ReleaseSurface(const char* name);
  int SurfaceCount() const { return static_cast<int>(surfaces_.size()); }

  // --- Archives ----------------------------------------------------------------------------
  // Opens the named file of the options folder as a MAS archive and keeps it open; true
  // when it is (or already was) open.
  bool OpenArchive(const char* name);
  int ArchiveCount() const { return static_cast<int>(archives_.size()); }

  // --- Errors ------------------------------------------------------------------------------
  // A fatal error: the text (cut to 127 characters) in a box titled "Options Error", one
  // trace line, exit code 1 (tests install an error-box hook that throws).
  void ShowErrorBox(const char* text);

 private:
  struct Archive {
    std::string name;
    MasArchive* handle = nullptr;
  };
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::vector<Archive> archives_;
};
