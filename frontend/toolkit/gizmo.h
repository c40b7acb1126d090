// Gizmo: the root of every front-end widget. A gizmo is a rectangle of the virtual 800 x 600
// screen with a state (normal, down, over, over and down, disabled), captions and tooltips,
// an optional shared attribute set (pictures per state, sounds, fonts, size and offsets),
// offset points, the placements of its pictures, four action lists and a tree of children.
// The kinds override the virtual operations; the base gives each its default.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/screen_rect.h"
#include "frontend/toolkit/surface.h"

class Layer;
class OscReader;
class Page;
class ScreenManager;
class Surface;
struct AttributeFrame;

// One picture a gizmo shows: a quad with the record of the surface it asks for, the name it
// is found by, whether it is shown and whether a movie draws into it.
struct SurfacePlacement {
  Frame frame;
  FrameTexture texture;
  std::string name;
  bool visible = true;
  bool movieTarget = false;
  // The attribute frame it was made for (its source rectangle's corner); null for a
  // placement made by size.
  const AttributeFrame* entry = nullptr;
};

class Gizmo : public ScreenRect {
 public:
  enum State : int32_t { kNormal = 0, kDown = 1, kOver = 2, kOverDown = 3, kDisabled = 4 };
  enum Trigger : int { kClick = 0, kRelease = 1, kFocus = 2, kLostFocus = 3, kTriggerCount = 4 };
  static constexpr uint32_t kTooltipBackground = 0xFF000000;
  static constexpr const char kTooltipMap[] = "options\\ToolTip_bg_01.tga";
  static constexpr const char kTooltipFont[] = "2003Tri14";
  static constexpr float kTooltipScale = 1.2f;
  static constexpr uint32_t kTooltipFontColour = 0xFFFFFFFF;
  static constexpr uint32_t kDefaultColour = 0xFFFFFF;
  // Draw's box before anything is drawn: top, bottom, left, right of an empty box.
  static constexpr int kEmptyBox[4] = {600, 0, 800, 0};

  Gizmo();
  // Frees the action lists, the children, the texts, the positions, the placements and the
  // lists, in that order.
  ~Gizmo() override;
  Gizmo(const Gizmo&) = delete;
  Gizmo& operator=(const Gizmo&) = delete;

  // --- The virtual operations, in slot order --------------------------------------------
  // Points 0 and 1 of the position lookup (-1 when absent).
  int GetX0() const override;
  int GetY0() const override;
  int GetX1() const override;
  int GetY1() const override;
  // Visible and inside (edges included); the disabled flag does not count.
  bool HitTest(int x, int y) const override;
  // Draws the kind; returns through the four values the box it drew.
  virtual void Draw(int* top, int* bottom, int* left, int* right);
  // A kind's CUSTOMDATA block, read from or written to the screen description.
  virtual bool ReadCustomData(OscReader* reader);
  virtual bool WriteCustomData(std::FILE* file, int indent);
  // Stored and passed to every child.
  virtual void SetDisabled(bool disabled);
  virtual void SetVisible(bool visible);
  // The animation time starts again only when the state changes.
  virtual void SetState(int32_t state);
  // Once a frame while shown: binding, animation, placing the state's picture, Draw.
  virtual void Update();
  // 0: not handled (the manager plays the focus sound); -1 handled.
  virtual int OnMouseEnter();
  virtual int OnMouseLeave();
  // The drag begins.
  virtual void OnDragStart();
  // The kinds' drag operations call this after moving.
  virtual int OnDragged();
  // This frame's key codes; true when the kind took them.
  virtual bool OnKeys(int count, const uint16_t* codes);
  // This frame's typed characters in the order typed (code page 1252); reaches only the
  // manager's text-input gizmo. True when the kind took them.
  virtual bool OnTypedText(const char*, int) { return false; }
  virtual int ReservedHook18();
  // The second press of a double press.
  virtual int OnClicked();
  // The third mouse button.
  virtual int OnThirdPress();
  virtual int OnThirdRelease();
  virtual bool Refresh();
  // The page shows (its values are read) and the page is left (its values are kept).
  virtual void OnRefresh();
  virtual void OnApply();
  // The mouse wheel.
  virtual int OnScrollUp();
  virtual int OnScrollDown();
  // The application's buttons put their click here.
  virtual bool OnClick(int argument);
  // A dragged payload dropped on the gizmo (see AcceptsDrop).
  virtual bool OnDrop(const char* payload, int32_t wordA, int32_t wordB);
  virtual void GetColours(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d);
  virtual bool UpdateState();
  // Once, after the screen description finished the gizmo.
  virtual void OnLoaded();
  virtual void ReservedHook32();
  // The kinds' mouse operations: 0 handled normally (the manager plays the sound), -1 not.
  virtual int OnMouseDown();
  virtual int OnMouseUp();
  virtual int OnMouseDrag();
  virtual int OnActivate();
  virtual int OnDeactivate();
  // After a move and on an update with the surfaces dirty: kinds that show values re-read
  // them.
  virtual void Bind();
  // The kind's step once a frame.
  virtual void OnFrame();
  // Asked before a drop: whether the gizmo takes a payload of that name.
  virtual bool AcceptsDrop(const char* payload);

  // --- The tree ---------------------------------------------------------------------------
  // Copies this gizmo's manager, layer and page into the child and takes it (owned), at the
  // front or after the last child.
  void AddChild(Gizmo* child, bool atFront);
  Gizmo* GetChild(int n) const;
  // Caption 1 of child n (from 0): "" when unset, null out of range.
  const char* GetChildText(int n) const;
  // Unlinks a child (the caller owns it again); null when it is not one.
  Gizmo* RemoveChild(Gizmo* child);
  int ChildCount() const { return childCount_; }
  Gizmo* GetNextSibling() const { return nextSibling_; }
  void SetNextSibling(Gizmo* next) { nextSibling_ = next; }
  // Moves the gizmo and every descendant, then Bind.
  void Move(int dx, int dy);

  // --- Links --------------------------------------------------------------------------------
  ScreenManager* Manager() const { return manager_; }
  void SetManager(ScreenManager* manager) { manager_ = manager; }
  Layer* GetLayer() const { return layer_; }
  void SetLayer(Layer* layer) { layer_ = layer; }
  Page* GetPage() const { return page_; }
  void SetPage(Page* page) { page_ = page; }

  // --- Texts --------------------------------------------------------------------------------
  // n below 1 appends; otherwise replaces caption n when it exists.
  void SetCaption(const char* text, int n);
  // "" out of range.
  const char* GetCaption(int n) const;
  int CaptionCount() const { return static_cast<int>(captions_.size()); }
  void AddFriendName(const char* name);
  // "" for an unnamed one, null out of range.
  const char* GetFriendName(int n) const;
  int FriendCount() const { return static_cast<int>(friendNames_.size()); }
  // Captions 1 to 3 (CAPTION1..3; caption 1 is what buttons and labels draw) and tooltips
  // 1 to 3; other numbers are ignored ("").
  void SetCaptionText(int which, const char* text);
  const std::string& GetCaptionText(int which) const;
  void SetTooltip(int which, const char* text);
  const std::string& GetTooltip(int which) const;
  uint32_t TooltipBackground() const { return tooltipBackground_; }
  void SetTooltipBackground(uint32_t colour) { tooltipBackground_ = colour; }
  const std::string& TooltipMap() const { return tooltipMap_; }
  void SetTooltipMap(const char* map) { tooltipMap_ = map != nullptr ? map : ""; }
  int32_t TooltipJustification() const { return tooltipJustification_; }
  void SetTooltipJustification(int32_t justification) { tooltipJustification_ = justification; }
  const std::string& TooltipFont() const { return tooltipFont_; }
  void SetTooltipFont(const char* font) { tooltipFont_ = font != nullptr ? font : ""; }
  float TooltipScaleX() const { return tooltipScaleX_; }
  float TooltipScaleY() const { return tooltipScaleY_; }
  void SetTooltipScale(float x, float y) {
    tooltipScaleX_ = x;
    tooltipScaleY_ = y;
  }
  uint32_t TooltipFontColour() const { return tooltipFontColour_; }
  void SetTooltipFontColour(uint32_t colour) { tooltipFontColour_ = colour; }

  // --- The attribute set ----------------------------------------------------------------------
  AttributeSet* GetAttributeSet() const { return attributeSet_; }
  void SetAttributeSet(AttributeSet* set) { attributeSet_ = set; }
  // Null without a set, "" when the set leaves it unset.
  const char* GetClickSound() const;
  const char* GetReleaseSound() const;
  const char* GetFocusSound() const;
  const char* GetDragSound() const;
  const char* GetFontName() const;
  const char* GetFont2Name() const;
  const char* GetFont3Name() const;
  // Frame entry n of the set (null without one).
  AttributeFrame* GetAttributeEntry(int n) const;
  // With `useSize`, the set's size when both sides are above 0; with `useOffset`, its first
  // two offset pairs as the second rectangle when it has more than two points.
  void ApplyAttributeSet(bool useSize, bool useOffset);

  // --- Positions ------------------------------------------------------------------------------
  // Own point n, else the set's offset point n, relative to left and top; -1 when neither.
  int GetPositionX(int n) const;
  int GetPositionY(int n) const;
  bool GetPosition(int n, int* x, int* y) const;
  PositionList& Positions() { return positions_; }
  const PositionList& Positions() const { return positions_; }

  // --- State ----------------------------------------------------------------------------------
  int32_t GetState() const { return state_; }
  bool IsDisabled() const { return disabled_; }
  bool IsEnabled() const { return !disabled_; }
  bool IsVisible() const { return visible_; }
  bool IsDown() const { return state_ == kDown || state_ == kOverDown; }
  bool IsOver() const { return state_ == kOver || state_ == kOverDown; }
  void SetDown(bool down);
  void SetOver(bool over);
  int32_t GetFrameIndex() const { return frameIndex_; }
  float GetAnimationTime() const { return animTime_; }
  int32_t GetSoundCountdown() const { return soundCountdown_; }
  void SetSoundCountdown(int32_t updates) { soundCountdown_ = updates; }
  bool AreSurfacesDirty() const { return surfacesDirty_; }
  void SetSurfacesDirty(bool dirty) { surfacesDirty_ = dirty; }
  // Asks the manager to show the page (or popup); -1 without a manager.
  int GoToPage(const char* name);

  // --- Actions --------------------------------------------------------------------------------
  // Appended to the end of the trigger's list (owned).
  void AddClickAction(std::unique_ptr<GizmoAction> action) { AddAction(kClick, std::move(action)); }
  void AddReleaseAction(std::unique_ptr<GizmoAction> action) { AddAction(kRelease, std::move(action)); }
  void AddFocusAction(std::unique_ptr<GizmoAction> action) { AddAction(kFocus, std::move(action)); }
  void AddLostFocusAction(std::unique_ptr<GizmoAction> action) { AddAction(kLostFocus, std::move(action)); }
  // Every action of the CLICK or RELEASE list in order; 0.
  int RunClickActions() { return RunActions(kClick); }
  int RunReleaseActions() { return RunActions(kRelease); }
  std::vector<std::unique_ptr<GizmoAction>>& Actions(Trigger trigger) { return actions_[trigger]; }
  const std::vector<std::unique_ptr<GizmoAction>>& Actions(Trigger trigger) const { return actions_[trigger]; }

  // --- Pictures -------------------------------------------------------------------------------
  // A placement of a frame entry's surface (named after the surface).
  SurfacePlacement* AddSurface(const AttributeFrame* entry, bool visible);
  // A placement of a picture generated at that size (a movie's target), named after the
  // gizmo.
  SurfacePlacement* AddSurfaceAt(int width, int height, bool visible);
  SurfacePlacement* FindSurface(const char* name) const;
  // Shows placement n (or the named one) in this frame over (x0, y0) to (x1, y1) of the
  // virtual screen: its source from its entry's top-left corner, the size clipped to the
  // surface. 0 drawn, -1 not.
  int PlaceSurface(int n, int x0, int y0, int x1, int y1);
  int PlaceNamedSurface(const char* name, int x0, int y0, int x1, int y1);
  // The placements made anew from the attribute set's frames (entries and sub-frames, one
  // per surface).
  void RebuildSurfaces();
  // Lets go of the placements' pictures (they are acquired again when next placed).
  void ReleaseSurfaces();
  int GetItemCount() const { return static_cast<int>(surfaces_.size()); }
  SurfacePlacement* GetItem(int n) const;

  // --- Loading and captions ---------------------------------------------------------------------
  // After the screen description read the gizmo: placements from the attribute set, then
  // OnLoaded.
  void FinishLoad();
  // Caption 1 in the state's font at position 0 or centred in the gizmo; -1 with an empty
  // caption or without page and layer, 0 without a set. Returns the drawn box.
  int DrawCaption(int* top, int* bottom, int* left, int* right);

 protected:
  // Places the source (srcLeft, srcTop) of a placement's surface at (x, y) of the virtual
  // screen with the size clipped to the surface; 0 drawn, -1 not.
  int Place(SurfacePlacement& placement, int srcLeft, int srcTop, int x, int y, int width, int height);
  // The manager's frame time (0 without a manager).
  float FrameTime() const;

 private:
  const char* SetSound(AttributeSet::Sound which) const;
  const char* SetFontName(int n) const;
  void AdvanceAnimation();
  void AddAction(Trigger trigger, std::unique_ptr<GizmoAction> action);
  int RunActions(Trigger trigger);
  void PlaceStateFrame();

  ScreenManager* manager_ = nullptr;
  std::vector<std::string> captions_;
  std::vector<std::string> friendNames_;
  std::vector<std::unique_ptr<SurfacePlacement>> surfaces_;
  bool disabled_ = false;
  bool visible_ = true;
  bool surfacesDirty_ = false;
  PositionList positions_;
  float animTime_ = 0.0f;
  int32_t state_ = kNormal;
  int32_t frameIndex_ = 0;
  Gizmo* nextSibling_ = nullptr;
  Gizmo* firstChild_ = nullptr;  // owned, with its siblings
  int32_t childCount_ = 0;
  Layer* layer_ = nullptr;
  Page* page_ = nullptr;
  std::string caption_[3];
  std::string tooltip_[3];
  uint32_t tooltipBackground_ = kTooltipBackground;
  std::string tooltipMap_ = kTooltipMap;
  int32_t tooltipJustification_ = 0;
  std::string tooltipFont_ = kTooltipFont;
  float tooltipScaleX_ = kTooltipScale;
  float tooltipScaleY_ = kTooltipScale;
  uint32_t tooltipFontColour_ = kTooltipFontColour;
  AttributeSet* attributeSet_ = nullptr;
  std::vector<std::unique_ptr<GizmoAction>> actions_[kTriggerCount];
  // A list that is running (an action that presses this gizmo again does not run it anew).
  bool runningActions_[kTriggerCount] = {};
  int32_t soundCountdown_ = 0;
};
