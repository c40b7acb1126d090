// ScreenManager: the desktop of the front end. The application derives its own manager and
// fills the abstract operations; the toolkit keeps here the caches the gizmos share: the
// surfaces (pictures found again by name), the archives opened from the options folder, the
// fonts and the widget sounds, and draws the front end's texts. One manager is live at a
// time (GetScreenManager). It also owns the layers and pages of the screen description, the
// stack of visible layers with the page history, and the free-standing gizmos.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/toolkit/attribute_set.h"

class AudioDevice;
class AudioSample;
class Frame;
class Gizmo;
class Layer;
class MasArchive;
class OscReader;
class Page;
class ScreenFill;
class ScreenItem;
class ScreenManager;
class Surface;

// The live manager: null while no front end exists. Callers outside the toolkit test it
// before every call. A manager that is destroyed while live clears it.
ScreenManager* GetScreenManager();
void SetScreenManager(ScreenManager* manager);

// The volume the front end last played a widget sound at (1.0 at program start).
float GetFrontEndSoundVolume();
void SetFrontEndSoundVolume(float volume);

class ScreenManager {
 public:
  static constexpr const char kErrorTitle[] = "Options Error";
  static constexpr size_t kMaxErrorText = 127;
  static constexpr int kUniqueGizmoCount = 64;
  // The font every front end has: loaded at construction from "FONT.MAS".
  static constexpr const char kDefaultFont[] = "2003Tri14";
  static constexpr const char kFontArchive[] = "FONT.MAS";
  static constexpr uint32_t kFontLoadFlags = 0x20000;
  static constexpr uint32_t kFontBlendA = 32;
  static constexpr uint32_t kFontBlendB = 64;
  static constexpr uint32_t kFontColour = 0xFFFFFFFF;
  // The game-title picture of the options folder and how long it is shown.
  static constexpr const char kTitlePicture[] = "Title.jpg";
  static constexpr double kTitleSeconds = 4.5;
  // Texts are laid out on a virtual screen of this size.
  static constexpr float kVirtualWidth = 800.0f;
  static constexpr float kVirtualHeight = 600.0f;
  // Anchor of the centred text forms (the text's centre at the point).
  static constexpr int kAnchorCentre = 8;
  // A sound record keeps at most this many characters of its name.
  static constexpr size_t kMaxSoundName = 79;
  // Initial values of Reset.
  static constexpr float kTooltipDelay = 0.75f;
  static constexpr float kTooltipGrowTime = 0.25f;
  static constexpr float kInfoBoxTime = 2.5f;
  static constexpr float kNoTimedMessage = -1.0f;
  // The pages the history keeps.
  static constexpr int kHistorySize = 8;
  // A page change fades the screen through the renderer's gamma presets: out, then in.
  static constexpr int kFadeBright = 2;
  static constexpr int kFadeDark = 0;
  static constexpr float kFadeOutSeconds = 0.1f;
  static constexpr float kFadeInSeconds = 0.25f;

  // A font of the manager: its name, the engine font it draws with, its scale and colour.
  struct FontRecord {
    std::string name;
    std::string fontName;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    uint32_t colour = kFontColour;
  };
  // A font block of the screen description: its name, its file (empty: the name with
  // ".TGA", else ".BMP"), colour and scale.
  struct OptionsFont {
    std::string name;
    std::string file;
    uint32_t colour = kFontColour;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
  };
  // A widget sound: its name (at most 79 characters) and its sample.
  struct SoundRecord {
    char name[kMaxSoundName + 1] = {};
    std::unique_ptr<AudioSample> sample;
  };

  // Every list empty, then Reset; loads the default font from "FONT.MAS" under the options
  // folder (the engine's search paths and open archives are as before afterwards).
  ScreenManager();
  // Frees every surface (its image released), sound and font, and closes every archive.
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

  // --- State -------------------------------------------------------------------------------
  // Every field to its initial value (the caches stay).
  void Reset();
  // Set on the first frame of every front-end round; read by the application's screens.
  void SetInSession(bool inSession) { inSession_ = inSession; }
  bool IsInSession() const { return inSession_; }
  void SetScreenOption(bool option) { screenOption_ = option; }
  bool GetScreenOption() const { return screenOption_; }
  float GetTooltipDelay() const { return tooltipDelay_; }
  float GetTooltipGrowTime() const { return tooltipGrowTime_; }
  float GetInfoBoxTime() const { return infoBoxTime_; }
  float GetTimedMessageTime() const { return timedMessageTime_; }
  const std::string& GetTimedMessage() const { return timedMessage_; }
  void SetTimedMessage(const char* text, float seconds);
  // The default font's name, or null when it did not load.
  const char* GetDefaultFont() const { return defaultFont_; }

  // --- Fonts -------------------------------------------------------------------------------
  // True when the font is (or now is) one of the manager's: loaded from the name with
  // ".TGA", else ".BMP" appended.
  bool AddFont(const char* name);
  // A font block: loaded from its file (as named when it has an extension, else with
  // ".TGA", then ".BMP" appended), with its colour and scale. A known name succeeds at once.
  bool AddFont(const OptionsFont& font);
  // By name, any case; null when unknown.
  const FontRecord* FindFont(const char* name) const;
  bool HasFont(const char* name) const { return FindFont(name) != nullptr; }
  int FontCount() const { return static_cast<int>(fonts_.size()); }
  // The fallback font of the text operations: the named one (added when needed), else the
  // first font of the list, else none.
  void SetSystemFont(const char* name);
  const FontRecord* GetSystemFont() const { return FontAt(systemFont_); }
  // The font of the translated-text operations; an unknown name keeps the current one.
  void SetCurrentFont(const char* name);
  // "" without a current font.
  const char* GetCurrentFontName() const;

  // --- Text --------------------------------------------------------------------------------
  // Size in pixels of the virtual screen of the text in the named font (the system font when
  // the name is unknown) at the font's scale; 0 x 0 without a font.
  void MeasureText(const char* font, const char* text, int* width, int* height) const;
  // Draws the text with its anchor point (docs/screen-items.md) at (x, y) of the virtual
  // screen, scaled to the real screen.
  void DrawText(const char* font, const char* text, float x, float y, int anchor) const;
  // The same in the current font (nothing without one) after the dictionary's translation.
  void DrawTranslatedText(const char* text, float x, float y, int anchor) const;
  // Centred in the rectangle (virtual screen, edges inclusive).
  void DrawTranslatedTextCentred(const char* text, int left, int top, int right, int bottom) const;
  // At the rectangle's point the anchor names (the same point of the text lies there).
  void DrawTranslatedTextInRect(const char* text, int left, int top, int right, int bottom, int anchor) const;
  void MeasureTranslatedText(const char* text, int* width, int* height) const;
  // Removes characters from the end of `text` until its translated width is at most
  // `maxWidth`.
  void TruncateTextToWidth(int maxWidth, char* text) const;

  // --- Widget sounds -----------------------------------------------------------------------
  // True when the sound is (or now is) cached: a sample of the name made in the options
  // sound folder; false without an audio device or when the sample does not load.
  bool LoadSound(const char* name);
  // By name, any case; null when unknown.
  AudioSample* FindSound(const char* name) const;
  int SoundCount() const { return static_cast<int>(sounds_.size()); }
  // Plays the sample once at the profile's effects volume (kept as the front end's last
  // sound volume) and rate 1.0. Nothing for null or without an audio device.
  void PlaySound(AudioSample* sample) const;
  // The device the sounds use: the game's, unless one is given (tests give their own).
  void UseAudioDevice(AudioDevice* device) { audioDevice_ = device; }
  AudioDevice* GetAudioDevice() const;

  // --- Layers and pages --------------------------------------------------------------------
  // Takes the layer (owned), in the order of the description.
  void AddLayer(Layer* layer);
  const std::vector<Layer*>& Layers() const { return layers_; }
  int LayerCount() const { return layerCount_; }
  // Takes the gizmo into the page (the end of its PAGE_POINTER chain) or the layer; the
  // gizmo's manager, layer and page are set.
  void AddPageGizmo(Gizmo* gizmo, Layer* owner, Page* page);
  void AddLayerGizmo(Gizmo* gizmo, Layer* layer);
  // Takes a free-standing gizmo (owned), named (upper-cased) and with its links cleared.
  void RegisterGizmo(Gizmo* gizmo, const char* name);
  const std::vector<Gizmo*>& RegisteredGizmos() const { return registered_; }
  // By name, any case; the last page of that name wins. Null when none.
  Page* FindPage(const char* name) const;
  // By name, any case: the registered gizmos, then per layer its own gizmos and its pages'
  // (top level only); the first match. Null when none.
  Gizmo* FindGizmo(const char* name) const;
  // 0 when no page has the name; else ActivatePage with history.
  int GoToPage(const char* name, bool transition);
  // Makes the page current on its layer, the layer the top of the stack; 1 when the page
  // belongs to a layer of the manager, 0 otherwise.
  int ActivatePage(Page* page, bool withHistory, bool transition);
  Layer* GetTopLayer() const { return stack_.empty() ? nullptr : stack_.back(); }
  // The visible layers, bottom first.
  const std::vector<Layer*>& LayerStack() const { return stack_; }
  // Takes MODAL layers off the top while at least two layers are stacked; true when any
  // went. The history entry of the popup's opening goes with it.
  bool DropPopups();
  // Shows the page the last change with history came from (no new entry, with the fade)
  // and drops that entry; nothing without one. Always false.
  bool GoBack();
  const std::deque<Page*>& PageHistory() const { return history_; }
  void SetLoadingScreenPage(Page* page) {
    if (page != nullptr) loadingScreenPage_ = page;
  }
  Page* GetLoadingScreenPage() const { return loadingScreenPage_; }
  // The top layer's current page's name ("" unnamed; null without layer or page) and the top
  // layer's.
  const char* GetCurrentPageName() const;
  const char* GetCurrentLayerName() const;
  // Drops the generated surfaces, lets every gizmo of every layer and page let go of its
  // pictures (bound again at its next update) and resets each page's background.
  void ResetPages();
  // OnRefresh / OnApply on every gizmo of the current page.
  void OnPageEnter();
  void OnPageLeave();
  // Bind on every gizmo of every layer (pages' gizmos, then the layer's own, children too);
  // -1 for every empty list, else 0, summed.
  int BindAllGizmos();
  // Gizmos (not owned) that RefreshRegisteredGizmos refreshes.
  void AddToRefreshList(Gizmo* gizmo);
  void RefreshRegisteredGizmos();
  // A gizmo being destroyed: the manager keeps no pointer to it (refresh list, text input,
  // hovered gizmo, last tooltip).
  void ForgetGizmo(const Gizmo* gizmo);
  // The gizmo that receives keys (null when none).
  void SetTextInputGizmo(Gizmo* gizmo) { textInputGizmo_ = gizmo; }
  void ClearTextInputGizmo() { textInputGizmo_ = nullptr; }
  Gizmo* GetTextInputGizmo() const { return textInputGizmo_; }
  // This frame's time in seconds (what animations step by) and the time gathered.
  float GetScale() const { return frameTime_; }
  float GetAccumulatedTime() const { return accumulatedTime_; }
  // A frame of that length: its time becomes this frame's and is gathered.
  void AdvanceClock(float frameTime) {
    frameTime_ = frameTime;
    accumulatedTime_ += frameTime;
  }
  // Every gizmo let go of its pictures; layers, registered gizmos, surfaces, sounds and
  // fonts freed; the pointer's cursor back to the first; every archive closed.
  void Shutdown();
  // Told of every page ActivatePage makes current, with its layer (tests record them).
  using PageObserver = std::function<void(Page*, Layer*)>;
  void SetPageObserver(PageObserver observer) { pageObserver_ = std::move(observer); }

  // --- Input ---------------------------------------------------------------------------------
  // The front end's view of the pointer, once a frame: the pointer in the virtual screen.
  struct InputBlock {
    int32_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 third button
    int32_t x = 0;
    int32_t y = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t third = 0;
    int32_t wheel = 0;
    int32_t cursor = 0;  // the selected cursor
  };
  // Mouse event codes of a frame.
  enum MouseEvent : int {
    kEventNone = 0,
    kEventPress = 1,
    kEventDoublePress = 2,
    kEventRelease = 3,
    kEventMove = 4,
    kEventHeld = 5,
    kEventThirdPress = 6,
    kEventThirdRelease = 7,
    kEventThirdHeld = 8,
    kEventRightPress = 9,
    kEventRightRelease = 10,
    kEventRightHeld = 11,
    kEventWheelUp = 12,
    kEventWheelDown = 13,
  };
  // A second press at most this long after the last one is a double press.
  static constexpr float kDoublePressSeconds = 0.55f;
  // Reads this frame's block from the hardware mouse, the pointer scaled from client pixels
  // to the virtual screen (truncated); the mouse's range is kept at the whole client area.
  // The last block becomes the previous one.
  void ReadInputBlock();
  // The event code of this frame from the block and the previous one (each line below the
  // one before overrides it: left button, right button, third button, wheel). A press within
  // kDoublePressSeconds of the last press (by the gathered time) is a double press; every
  // press starts that time again.
  int ComputeMouseEvent();
  void SetInputBlock(const InputBlock& block) { input_ = block; }
  const InputBlock& GetInputBlock() const { return input_; }
  const InputBlock& GetPreviousInputBlock() const { return previousInput_; }
  void SetPreviousInputBlock(const InputBlock& block) { previousInput_ = block; }
  int GetMouseEvent() const { return event_; }
  void GetMousePosition(int* x, int* y) const;
  // Moves the block's pointer only (never the system's).
  void SetMousePosition(int x, int y);
  // The eight words in block order.
  void GetInputState(int32_t words[8]) const;
  // Stores the buttons word and selects the pointer's cursor of that index (an index without
  // a cursor changes nothing).
  void SetMouseButtons(int32_t buttons);

  // A simulated click on the named gizmo (the page's ESCTARGET or ENTERTARGET): with a
  // non-empty name and a current page, the gizmo found is pressed, made the text-input
  // gizmo, the block's pointer put on its top-left corner, and released. False when nothing
  // was clicked.
  bool GoToTarget(const char* name);

  // --- Drag and information boxes -----------------------------------------------------------------
  // The payload of a drag: its name, two words and the surface shown while dragging.
  void SetDrag(const char* name, int32_t wordA, int32_t wordB, Surface* surface);
  void ClearDrag();
  const std::string& GetDragName() const { return dragName_; }
  int32_t GetDragWordA() const { return dragWords_[0]; }
  int32_t GetDragWordB() const { return dragWords_[1]; }
  Surface* GetDragSurface() const { return dragSurface_; }
  float GetDragTime() const { return dragTime_; }
  void SetDragTime(float seconds) { dragTime_ = seconds; }
  static constexpr int kInfoBoxCount = 4;
  // Shows a text in a free slot for the information-box time; a text already shown (any
  // case) does nothing; with every slot used the first goes and the text stands last.
  void AddInfoBox(const char* text);
  // The slots' times run down by the frame time; emptied slots close up.
  void RunDownInfoBoxes(float frameTime);
  // The text of slot n ("" when empty or out of range).
  const char* GetInfoBoxText(int n) const;
  float GetInfoBoxTime(int n) const;

  // --- One frame ---------------------------------------------------------------------------
  // One front-end input frame (before Draw): the clock, the input block and its event, the
  // hovered gizmo and the dispatch of the event to it, this frame's keys, the running
  // frame's updates, the drag time and the frame-rate read-out.
  void Update();
  // Draws the front end (the layers from the lowest one that shows, the information boxes,
  // the drag icon and the tooltip) and the timed message; presents when asked. 0, or -1
  // when nothing could be drawn (no current page, or a pass that is not drawing).
  int Draw(bool present);
  // The next Draw leaves the layers out (one frame).
  void SuppressDraw() { drawSuppressed_ = true; }
  // While set, Draw goes over a scene the game drew this frame (a replay under its
  // controls): a page without a surface draws its gizmos over that scene instead of filling
  // the screen.
  void SetDrawnOverScene(bool over) { drawnOverScene_ = over; }
  bool IsDrawnOverScene() const { return drawnOverScene_; }
  // A message over the front end (the text cut to 255 characters), on its background
  // picture or in a growing box; with `skipRedraw` the front end is not drawn first. A call
  // made while one is being drawn does nothing.
  void ShowMessage(const char* text, bool skipRedraw);
  bool IsBusy() const { return busy_; }
  // The clock the message box grows by, in seconds (a steady real clock unless given).
  void SetMessageClock(std::function<double()> clock) { messageClock_ = std::move(clock); }
  static constexpr float kMessageGrowSeconds = 0.45f;
  static constexpr size_t kMaxMessage = 255;
  static constexpr const char kMessagePicture[] = "Savingreplay0000.tga";
  static constexpr const char kMessageArchive[] = "Options.mas";
  static constexpr const char kMessageFont[] = "2003Euro24";
  static constexpr const char kNoDropIcon[] = "NoDropIcon0000.bmp";
  static constexpr uint32_t kNoPageColour = 0x000A0402;
  static constexpr uint32_t kNoSurfaceColour = 16;
  static constexpr const char kNoPageText[] = "No draw stack available";
  // The gizmo under the mouse (kept through a held drag) and how long it has been.
  Gizmo* GetHoveredGizmo() const { return hovered_; }
  float GetHoverTime() const { return hoverTime_; }
  // The top-level gizmo under the block's pointer: the top layer's own gizmos, else its
  // current page's (the last hit wins); null when none.
  Gizmo* GizmoUnderMouse() const;
  // This frame's key codes.
  const std::vector<uint16_t>& GetKeyBuffer() const { return keys_; }
  // The frame-rate read-out (toggled by Ctrl+F).
  static constexpr uint16_t kFrameRateKey = 4129;
  bool IsFrameRateShown() const { return frameRateShown_; }
  int GetFrameRate() const { return static_cast<int>(frameRate_); }
  uint32_t GetFramesCounted() const { return framesCounted_; }
  // What the last Draw showed of the overlays (for the front end's own checks and tests):
  // the information box (virtual screen, edges inclusive; all 0 when none), the drag icon's
  // surface (null when none), and the tooltip's growth (0 when none), box (virtual screen)
  // and how many times its item was built.
  struct OverlayRect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  const OverlayRect& GetInfoBoxRect() const { return infoBoxRect_; }
  Surface* GetDrawnDragIcon() const { return drawnDragIcon_; }
  float GetTooltipGrowth() const { return tooltipGrowth_; }
  const OverlayRect& GetTooltipRect() const { return tooltipRect_; }
  int GetTooltipBuilds() const { return tooltipBuilds_; }
  // Told of every frame the manager presents, and of every widget sound its dispatch plays
  // (by name); tests record them.
  void SetPresentObserver(std::function<void()> observer) { presentObserver_ = std::move(observer); }
  void SetSoundObserver(std::function<void(const char*)> observer) { soundObserver_ = std::move(observer); }

  // --- Title -------------------------------------------------------------------------------
  // The game-title picture shown full screen for 4.5 s, faded in and out; input ends it.
  void ShowTitle();

  // --- Errors ------------------------------------------------------------------------------
  // A fatal error: the text (cut to 127 characters) in a box titled "Options Error", one
  // trace line, exit code 1 (tests install an error-box hook that throws).
  void ShowErrorBox(const char* text);

  // --- The screen description ------------------------------------------------------------
  // The reader of the manager's description (made with the manager on first use).
  OscReader& GetOscReader();
  // The attribute sets the description named; found by name in any case.
  void AddAttributeSet(std::unique_ptr<AttributeSet> set) { attributeSets_.Append(std::move(set)); }
  AttributeSet* FindAttributeSet(const char* name) const { return attributeSets_.Find(name); }
  int AttributeSetCount() const { return attributeSets_.Count(); }
  void ClearAttributeSets() { attributeSets_.Clear(); }

 private:
  struct OscReaderDeleter {
    void operator()(OscReader* reader) const;
  };
  std::unique_ptr<OscReader, OscReaderDeleter> oscReader_;
  AttributeSetList attributeSets_;

  struct Archive {
    std::string name;
    MasArchive* handle = nullptr;
  };
  // Loads the engine font of a record (first file that loads) and sets it up; false when
  // none loads.
  bool AddFontRecord(const std::string& name, const std::string& file, uint32_t colour, float scaleX, float scaleY);
  int FindFontIndex(const char* name) const;
  const FontRecord* FontAt(int index) const {
    return index >= 0 && index < static_cast<int>(fonts_.size()) ? &fonts_[static_cast<size_t>(index)] : nullptr;
  }
  // The named font, else the system font; null when neither exists.
  const FontRecord* FontOrSystem(const char* name) const;
  // The text's translation in the dictionary's shared buffer (cut to its size).
  static const char* Translated(const char* text);
  void LoadDefaultFont();
  void FreeLayersAndGizmos();

  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::vector<Archive> archives_;
  std::vector<FontRecord> fonts_;
  std::vector<SoundRecord> sounds_;
  // Engine fonts this manager holds a reference on (released with the manager).
  std::vector<std::string> heldFonts_;
  AudioDevice* audioDevice_ = nullptr;

  int fontCursor_ = 0;
  int systemFont_ = -1;
  int currentFont_ = -1;
  const char* defaultFont_ = nullptr;
  bool inSession_ = false;
  bool screenOption_ = true;
  float tooltipDelay_ = kTooltipDelay;
  float tooltipGrowTime_ = kTooltipGrowTime;
  float infoBoxTime_ = kInfoBoxTime;
  std::string timedMessage_;
  float timedMessageTime_ = kNoTimedMessage;

  std::vector<Layer*> layers_;  // owned
  int layerCursor_ = 0;
  int layerCount_ = 0;
  std::vector<Layer*> stack_;        // bottom first
  std::vector<Gizmo*> registered_;   // owned
  std::vector<Gizmo*> refreshList_;  // not owned
  Gizmo* textInputGizmo_ = nullptr;
  Page* loadingScreenPage_ = nullptr;
  std::deque<Page*> history_;
  float accumulatedTime_ = 0.0f;
  float frameTime_ = 0.0f;
  PageObserver pageObserver_;

  InputBlock input_;
  InputBlock previousInput_;
  int event_ = kEventNone;
  float lastPressTime_ = 0.0f;
  bool pressedBefore_ = false;
  std::string dragName_;
  int32_t dragWords_[2] = {0, 0};
  Surface* dragSurface_ = nullptr;
  float dragTime_ = 0.0f;
  struct InfoBox {
    std::string text;
    float seconds = 0.0f;
  };
  InfoBox infoBoxes_[kInfoBoxCount];
  void CompactInfoBoxes();

  // One frame's parts.
  void UpdateHover(int event, Layer* top, bool* hoverChanged);
  void Dispatch(int event, Layer* top, bool topChanged, bool hoverChanged);
  void HandleDrop();
  void TakeKeys();
  void UpdateFrameRate();
  void DrawInfoBoxes();
  void DrawDragIcon();
  void DrawTooltip();
  void BuildTooltip();
  // Plays the gizmo's sound of that name when its operation returned 0.
  void PlayGizmoSound(int result, const char* sound) const;
  // The engine font a text of the named manager font draws with (`fallback` when unknown).
  std::string EngineFontName(const char* name, const char* fallback) const;
  ScreenFill& Fill();
  // Frees the quads of the overlays (made again when next drawn).
  void ReleaseOverlays();
  // Presents the front end's frame (PresentFrontEndFrame) and tells the observer.
  void PresentFrame();
  // Drops every pointer to a gizmo or layer the pointer was over (they are about to go).
  void ForgetHover();

  bool drawSuppressed_ = false;
  bool drawnOverScene_ = false;
  // This frame's update took input (a pointer event or move, keys): its frame is drawn in
  // full; a frame without input may repeat the one shown and be left undrawn.
  bool inputThisFrame_ = true;
  bool busy_ = false;
  std::function<double()> messageClock_;
  Gizmo* hovered_ = nullptr;
  Gizmo* lastHovered_ = nullptr;  // the gizmo of the last tooltip build
  Layer* hoverLayer_ = nullptr;   // the top layer the pointer was last over
  float hoverTime_ = 0.0f;
  std::vector<uint16_t> keys_;
  bool frameRateShown_ = false;
  uint32_t framesCounted_ = 0;
  uint32_t frameRate_ = 0;
  float frameSeconds_ = 0.0f;
  std::unique_ptr<ScreenItem> tooltipItem_;
  int tooltipLines_ = 0;
  float tooltipWidth_ = 0.0f;   // fractions of the screen
  float tooltipHeight_ = 0.0f;
  float tooltipStartX_ = 0.0f;  // the pointer's x at the build (virtual screen)
  float tooltipLineHeights_[3] = {0.0f, 0.0f, 0.0f};
  int tooltipBuilds_ = 0;
  float tooltipGrowth_ = 0.0f;
  OverlayRect tooltipRect_;
  OverlayRect infoBoxRect_;
  Surface* drawnDragIcon_ = nullptr;
  std::unique_ptr<ScreenFill> fill_;
  std::unique_ptr<Frame> dragFrame_;
  std::function<void()> presentObserver_;
  std::function<void(const char*)> soundObserver_;
};
