// ScreenManager: the layers and pages, the stack of visible layers, page changes with their
// history and fade, the free-standing gizmos and the manager's shutdown.
#include <strings.h>

#include <algorithm>

#include "audio/audio_sample.h"
#include "engine/core/engine_core.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "presentation/render.h"
#include "shell/hwinput.h"
#include "shell/trace_log.h"

namespace {

// Registers layers, pages and gizmos with the manager, finds them by name regardless of letter
// case, and moves from page to page. A change by name runs through GoToPage and FindPage into
// ActivatePage, which records the page being left in history_, puts the holding layer at the end
// of stack_ and tells the observer. GoBack sends the last history entry down the same path without
// recording it again. Shutdown releases the gizmos' surfaces first, then frees the layers and
// gizmos, and only then the shared surfaces, fonts and archives.
bool SameName(const std::string& a, const char* b) { return b != nullptr && strcasecmp(a.c_str(), b) == 0; }

// Binds a parent before its children, depth first. GetChild is asked with rising numbers until it
// answers null, which ends the walk at that level.
void BindTree(Gizmo* gizmo) {
  gizmo->Bind();
  for (int n = 0; Gizmo* child = gizmo->GetChild(n); ++n) BindTree(child);
}

// -1 for an empty list, else 0, each gizmo bound with its children.
int BindList(const std::vector<Gizmo*>& gizmos) {
  if (gizmos.empty()) return -1;
  for (Gizmo* gizmo : gizmos) BindTree(gizmo);
  return 0;
}

}  // namespace

void ScreenManager::AddLayer(Layer* layer) {
  if (layer == nullptr) return;
  layer->SetManager(this);
  // Owned layers are deleted by FreeLayersAndGizmos, so the caller hands over a heap object and
  // adds it once; the list is not checked for duplicates.
  layer->SetOwned(true);
  layers_.push_back(layer);
  ++layerCount_;
}

void ScreenManager::AddPageGizmo(Gizmo* gizmo, Layer* owner, Page* page) {
  if (gizmo == nullptr || page == nullptr) return;
  if (page->Manager() == nullptr) page->SetManager(this);
  // The page may resolve to another one. The gizmo joins the resolved page's list and gets the
  // same page as its own, so the two links agree.
  Page* target = page->Resolve();
  gizmo->SetManager(this);
  gizmo->SetLayer(owner);
  gizmo->SetPage(target);
  target->AddGizmo(gizmo);
}

void ScreenManager::AddLayerGizmo(Gizmo* gizmo, Layer* layer) {
  if (gizmo == nullptr || layer == nullptr) return;
  gizmo->SetManager(this);
  gizmo->SetLayer(layer);
  layer->AddGizmo(gizmo);
}

void ScreenManager::RegisterGizmo(Gizmo* gizmo, const char* name) {
  if (gizmo == nullptr) return;
  gizmo->SetManager(this);
  gizmo->SetNextSibling(nullptr);
  gizmo->SetName(name);
  // The list owns the gizmo from here on: FreeLayersAndGizmos deletes every entry.
  registered_.push_back(gizmo);
}

Page* ScreenManager::FindPage(const char* name) const {
  Page* found = nullptr;
  if (name == nullptr) return nullptr;
  for (Layer* layer : layers_) {
    for (Page* page : layer->Pages()) {
      // There is no early exit, so of several pages with one name the last in layer order wins.
      if (SameName(page->Name(), name)) found = page;
    }
  }
  return found;
}

Gizmo* ScreenManager::FindGizmo(const char* name) const {
  if (name == nullptr) return nullptr;
  GizmoIterator it(*this);
  for (Gizmo* gizmo = it.First(); gizmo != nullptr; gizmo = it.Next()) {
    if (SameName(gizmo->Name(), name)) return gizmo;
  }
  return nullptr;
}

int ScreenManager::GoToPage(const char* name, bool transition) {
  Page* page = FindPage(name);
  if (page == nullptr) {
    // The flow asked for a page the screen descriptions lack (or, while they are read, one
    // not read yet): the current page stays, and the trace says which.
    TRACE(2, "Front end page \"%s\" is not in the screen descriptions", name != nullptr ? name : "");
    return 0;
  }
  return ActivatePage(page, true, transition);
}

// Returns 1 when a layer holds the page and 0 when none does. The page being left is recorded and
// LeaveStep runs first, while the old layer is still the top one.
int ScreenManager::ActivatePage(Page* page, bool withHistory, bool transition) {
  if (Layer* top = GetTopLayer()) {
    if (withHistory && top->CurrentPage() != nullptr) {
      // At kHistorySize entries the oldest is dropped before the new one goes in, so this push
      // does not lengthen a full history.
      if (static_cast<int>(history_.size()) >= kHistorySize) history_.pop_front();
      history_.push_back(top->CurrentPage());
    }
    top->LeaveStep();
  }
  int result = 0;
  Layer* holder = nullptr;
  for (Layer* layer : layers_) {
    if (layer->HasPage(page)) {
      holder = layer;
      break;
    }
  }
  if (holder != nullptr) {
    if (holder->GetType() == Layer::kModal) transition = false;
    // A pending timed message is cancelled by the page change, and the change then happens without
    // a fade.
    if (timedMessageTime_ > 0.0f) {
      transition = false;
      timedMessageTime_ = kNoTimedMessage;
    }
    // Removing the layer before pushing it keeps it in the stack once. With layers A, B, C and
    // holder A the stack becomes B, C, A.
    stack_.erase(std::remove(stack_.begin(), stack_.end(), holder), stack_.end());
    stack_.push_back(holder);
    holder->SetCurrentPage(page);
    if (transition) {
      Render::SetGammaBlend(kFadeBright, kFadeDark, kFadeOutSeconds, 0);
      Render::SetGammaBlend(kFadeDark, kFadeBright, kFadeInSeconds, 0);
    }
    if (pageObserver_) pageObserver_(page, holder);
    // The page shown, for whoever watches the trace (the integration tests wait on it).
    TRACE(2, "Front end page \"%s\"", page->Name().c_str());
    result = 1;
  }
  if (Layer* top = GetTopLayer()) {
    // The text input gizmo is kept only if the layer now on top holds it; otherwise it is let go.
    // The top layer is fetched again because the stack may have changed above.
    if (textInputGizmo_ != nullptr && !top->Holds(textInputGizmo_)) textInputGizmo_ = nullptr;
    top->SetDirty(true);
  }
  return result;
}

bool ScreenManager::DropPopups() {
  bool dropped = false;
  // The lowest layer stays even if it is modal, so this loop never empties the stack.
  while (stack_.size() >= 2 && stack_.back()->GetType() == Layer::kModal) {
    stack_.pop_back();
    dropped = true;
  }
  // Opening the popup recorded the page under it; with the popup gone that page shows
  // again, and Back from it goes where it came from.
  if (dropped && !history_.empty()) {
    const Layer* top = GetTopLayer();
    if (top != nullptr && history_.back() == top->CurrentPage()) history_.pop_back();
  }
  return dropped;
}

bool ScreenManager::GoBack() {
  if (history_.empty()) return false;
  Page* previous = history_.back();
  // The entry is taken off before the page is activated, and activation is told not to record, so
  // repeated calls walk further back instead of swapping two pages.
  history_.pop_back();
  ActivatePage(previous, false, true);
  return false;
}

const char* ScreenManager::GetCurrentPageName() const {
  const Layer* top = GetTopLayer();
  if (top == nullptr || top->CurrentPage() == nullptr) return nullptr;
  return top->CurrentPage()->Name().c_str();
}

const char* ScreenManager::GetCurrentLayerName() const {
  const Layer* top = GetTopLayer();
  return top != nullptr ? top->Name().c_str() : nullptr;
}

void ScreenManager::ResetPages() {
  // Generated (blank-made) surfaces are made again when next asked for.
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if ((*it)->IsCreatedBlank()) {
      (*it)->Unload(true);
      // erase gives the next iterator, so only the other branch may advance it.
      it = surfaces_.erase(it);
    } else {
      ++it;
    }
  }
  auto reset = [](Gizmo* gizmo) {
    gizmo->ReleaseSurfaces();
    gizmo->SetSurfacesDirty(true);
  };
  for (Layer* layer : layers_) {
    for (Gizmo* gizmo : layer->Gizmos()) reset(gizmo);
    for (Page* page : layer->Pages()) {
      for (Gizmo* gizmo : page->Gizmos()) reset(gizmo);
      page->ResetFrame();
    }
  }
}

void ScreenManager::OnPageEnter() {
  const Layer* top = GetTopLayer();
  Page* page = top != nullptr ? top->ShownPage() : nullptr;
  if (page == nullptr) return;
  for (Gizmo* gizmo : page->Gizmos()) gizmo->OnRefresh();
}

void ScreenManager::OnPageLeave() {
  const Layer* top = GetTopLayer();
  Page* page = top != nullptr ? top->ShownPage() : nullptr;
  if (page == nullptr) return;
  for (Gizmo* gizmo : page->Gizmos()) gizmo->OnApply();
}

// Each empty list adds -1, so the result is minus the number of empty lists. A layer without
// gizmos of its own and with two pages, one of them empty, gives -2.
int ScreenManager::BindAllGizmos() {
  int result = 0;
  for (Layer* layer : layers_) {
    for (Page* page : layer->Pages()) result += BindList(page->Gizmos());
    result += BindList(layer->Gizmos());
  }
  return result;
}

void ScreenManager::AddToRefreshList(Gizmo* gizmo) {
  if (gizmo != nullptr) refreshList_.push_back(gizmo);
}

// Drops the manager's borrowed pointers to the gizmo, including repeated refresh entries. It has
// to run before such a gizmo is destroyed, or RefreshRegisteredGizmos would call through a dead
// pointer.
void ScreenManager::ForgetGizmo(const Gizmo* gizmo) {
  std::erase(refreshList_, gizmo);
  if (textInputGizmo_ == gizmo) textInputGizmo_ = nullptr;
  if (hovered_ == gizmo) hovered_ = nullptr;
  if (lastHovered_ == gizmo) lastHovered_ = nullptr;
}

void ScreenManager::RefreshRegisteredGizmos() {
  for (Gizmo* gizmo : refreshList_) gizmo->Refresh();
}

void ScreenManager::FreeLayersAndGizmos() {
  // Lists and pointers that refer into the layers are emptied before the layers are deleted.
  stack_.clear();
  history_.clear();
  refreshList_.clear();
  textInputGizmo_ = nullptr;
  loadingScreenPage_ = nullptr;
  ForgetHover();
  for (Layer* layer : layers_) {
    // A layer not marked as owned is only dropped from the list and stays its owner's to delete.
    if (layer->IsOwned()) delete layer;
  }
  layers_.clear();
  layerCount_ = 0;
  layerCursor_ = 0;
  for (Gizmo* gizmo : registered_) delete gizmo;
  registered_.clear();
}

void ScreenManager::Shutdown() {
  GizmoIterator it(*this);
  // The gizmos must let go of their surfaces while they still exist, so this walk comes before
  // FreeLayersAndGizmos.
  for (Gizmo* gizmo = it.First(); gizmo != nullptr; gizmo = it.Next()) gizmo->ReleaseSurfaces();
  FreeLayersAndGizmos();
  // The sets' frames point at the surfaces freed below.
  attributeSets_.Clear();
  ClearDrag();
  ReleaseOverlays();
  for (auto& surface : surfaces_) surface->Unload(true);
  surfaces_.clear();
  sounds_.clear();
  fonts_.clear();
  systemFont_ = -1;
  currentFont_ = -1;
  fontCursor_ = 0;
  // AddFontRecord stores one key for each font it loads, so each load is matched by one release
  // here.
  for (const std::string& font : heldFonts_) EngineCore::ReleaseFont(font.c_str());
  heldFonts_.clear();
  defaultFont_ = nullptr;
  GetHWInput().GetMouse().SelectCursor(0);
  for (Archive& archive : archives_) Blit::CloseArchive(archive.handle);
  archives_.clear();
}
