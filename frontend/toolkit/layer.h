// Layers and pages of the front end (the LAYER and PAGE blocks of the screen description).
// A layer holds pages, of which one is current, and gizmos of its own shown over every page;
// the manager stacks the visible layers. A page holds its gizmos and its background picture;
// a page that points at another (PAGE_POINTER) shows that page's gizmos and background.
// Also the iterator over every top-level gizmo of a manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/screen_rect.h"
#include "frontend/toolkit/surface.h"

class Gizmo;
class Layer;
class ScreenManager;

class Page : public ScreenRect {
 public:
  Page() = default;
  ~Page() override;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  ScreenManager* Manager() const { return manager_; }
  void SetManager(ScreenManager* manager) { manager_ = manager; }
  Layer* GetLayer() const { return layer_; }
  void SetLayer(Layer* layer) { layer_ = layer; }

  // The page whose gizmos, background and hooks this one uses: itself without a
  // PAGE_POINTER, else the end of the chain of pointers (a pointer to no page ends it on the
  // page that names it; a chain that comes back to a page already passed ends on that page).
  Page* Resolve();

  // Takes the gizmo (owned).
  void AddGizmo(Gizmo* gizmo);
  const std::vector<Gizmo*>& Gizmos() const { return gizmos_; }
  int GizmoCount() const { return static_cast<int>(gizmos_.size()); }

  // The background: a frame of the surface's size at the page's top-left; with `centre`
  // the page takes the surface's size and is centred in its layer.
  void SetSurface(Surface* surface, bool centre);
  Surface* GetSurface() const { return surface_; }
  Frame& GetFrame() { return frame_; }
  // Places the background frame at the page's top-left.
  void UpdateFrame();
  // Draws the background; -1 without one.
  int DrawBackground();
  // Lets go of the background's picture (bound again when next drawn).
  void ResetFrame();

  void SetPagePointer(const char* name) { pagePointer_ = name != nullptr ? name : ""; }
  const std::string& PagePointer() const { return pagePointer_; }
  void SetEnterTarget(const char* name) { enterTarget_ = name != nullptr ? name : ""; }
  const std::string& EnterTarget() const { return enterTarget_; }
  void SetEscTarget(const char* name) { escTarget_ = name != nullptr ? name : ""; }
  const std::string& EscTarget() const { return escTarget_; }
  // The two rectangles the page keeps (-1 until set).
  int32_t spareRects[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};

 private:
  ScreenManager* manager_ = nullptr;
  Layer* layer_ = nullptr;
  std::vector<Gizmo*> gizmos_;  // owned
  Surface* surface_ = nullptr;
  Frame frame_;
  std::string pagePointer_;
  std::string enterTarget_;
  std::string escTarget_;
};

class Layer : public ScreenRect {
 public:
  enum Type : int32_t { kNormal = 0, kModal = 1 };

  Layer() = default;
  explicit Layer(Type type) : type_(type) {}
  ~Layer() override;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // In the layer's rectangle and, relative to the current page's position, inside its
  // background picture.
  bool HitTest(int x, int y) const override;
  // Unless a gizmo of the layer or of its current page covers the page, the page's
  // background; then the page's gizmos and the layer's own, each through its Update.
  virtual void Draw();
  // The pointer over the layer and leaving it: 0.
  virtual int OnMouseOver(int x, int y);
  virtual int OnMouseLeave(int x, int y);
  // Once a frame: the current page's frame and every gizmo's OnFrame (page, then layer).
  virtual void Update();
  // When the layer is dirty, OnRefresh on its gizmos and its current page's, then clean.
  void EnterStep();
  // OnApply on its gizmos and its current page's.
  void LeaveStep();

  Type GetType() const { return type_; }
  void SetType(Type type) { type_ = type; }
  bool IsDirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  ScreenManager* Manager() const { return manager_; }
  void SetManager(ScreenManager* manager) { manager_ = manager; }
  bool IsOwned() const { return owned_; }
  void SetOwned(bool owned) { owned_ = owned; }

  // Takes the page (owned) and makes the page's layer this one.
  void AddPage(Page* page);
  const std::vector<Page*>& Pages() const { return pages_; }
  bool HasPage(const Page* page) const;
  // Takes the gizmo (owned).
  void AddGizmo(Gizmo* gizmo);
  const std::vector<Gizmo*>& Gizmos() const { return gizmos_; }
  // The sounds the description names for the layer (kept, cut to kMaxSoundName).
  static constexpr size_t kMaxSoundName = 39;
  void SetFocusSound(const char* name) { focusSound_ = std::string(name != nullptr ? name : "").substr(0, kMaxSoundName); }
  const std::string& FocusSound() const { return focusSound_; }
  void SetLostFocusSound(const char* name) {
    lostFocusSound_ = std::string(name != nullptr ? name : "").substr(0, kMaxSoundName);
  }
  const std::string& LostFocusSound() const { return lostFocusSound_; }
  Page* CurrentPage() const { return currentPage_; }
  void SetCurrentPage(Page* page) { currentPage_ = page; }
  // The current page with its PAGE_POINTER followed (null without one).
  Page* ShownPage() const;
  // True when the gizmo is one of the layer's own or of its shown page's (top level).
  bool Holds(const Gizmo* gizmo) const;

 private:
  // A gizmo covers the page when it is visible and holds the page's whole area (its
  // rectangle, else its background picture's extent); an empty area is never covered.
  bool PageCovered(const Page& page) const;

  Type type_ = kNormal;
  bool dirty_ = false;
  std::vector<Page*> pages_;    // owned
  std::vector<Gizmo*> gizmos_;  // owned
  Page* currentPage_ = nullptr;
  ScreenManager* manager_ = nullptr;
  bool owned_ = false;
  std::string focusSound_;
  std::string lostFocusSound_;
};

// Visits the manager's registered gizmos, then for each layer in order its own gizmos and
// then each of its pages' gizmos; top-level gizmos only.
class GizmoIterator {
 public:
  enum Phase : int { kRegistered = 0, kLayerGizmos = 1, kPageGizmos = 2, kIdle = 3 };

  explicit GizmoIterator(const ScreenManager& manager) : manager_(manager) {}
  // The first gizmo (null when there is none; then Done).
  Gizmo* First();
  // The next gizmo (null at the end; then Done).
  Gizmo* Next();
  bool Done() const { return done_; }
  Gizmo* Current() const { return current_; }

 private:
  // From the current position on, the first gizmo there is (phase, layer, page and index
  // advanced as needed).
  Gizmo* Settle();

  const ScreenManager& manager_;
  Phase phase_ = kIdle;
  bool done_ = false;
  Gizmo* current_ = nullptr;
  size_t layer_ = 0;
  size_t page_ = 0;
  size_t index_ = 0;
};
