// The game's globals made as new between two harnesses in one process.
#include "tests/harness/game_globals.h"

#include <memory>

#include "engine/gfx/texture/texture.h"
#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/searchgrid.h"
#include "ai/track_info.h"
#include "audio/ambient_sound.h"
#include "audio/audio_listener.h"
#include "audio/commentary.h"
#include "audio/sound.h"
#include "audio/speech_player.h"
#include "audio/vehicle_sounds.h"
#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "dynamics/multi_body.h"
#include "dynamics/tire_manager.h"
#include "frontend/toolkit/options.h"
#include "net/net_state_buffers.h"
#include "net/netcomm.h"
#include "player/career.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "presentation/camera_cinematic.h"
#include "presentation/camera_manager.h"
#include "presentation/cockpit.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/onscreen.h"
#include "presentation/render.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "race/caution_lineup.h"
#include "race/field_selector.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/pit_crew.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "replay/data_logger.h"
#include "replay/replay.h"
#include "replay/shared_telemetry.h"
#include "shell/auto_launch.h"
#include "shell/call_log.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/force_feedback.h"
#include "shell/frame_rate_display.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/head_tracker.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"
#include "shell/osman.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace harness {

namespace {

// Destroys the object and constructs it again at its address: whoever holds a reference to
// it (each Get... function's static) sees the new one.
template <typename T>
void Renew(T& object) {
  // Only the destructor runs here; the storage stays with its owner. Pointers to the object itself
  // remain usable afterwards, but pointers into anything the old object had allocated and freed do
  // not.
  std::destroy_at(&object);
  // The object is built with no arguments, so T needs a default constructor. T is taken from the
  // type of the reference, so a Get... function must return the object's own type; through a
  // reference to a base class only the base would be built again.
  std::construct_at(&object);
}

}  // namespace

// The argument is evaluated first, so a NetComm that was never used is created by the call and
// then renewed at once. References held elsewhere keep pointing at the same address.
void RenewNetComm() { Renew(GetNetComm()); }

// Works in three stages: the vehicle slots, the single objects, then the values that belong to no
// object. Within the list each destructor sees the entries above it already new and those below it
// still old, so moving a line changes what a destructor can meet. A global that is not listed
// carries its state into the next game, so a new one needs its own line here.
void RenewGameGlobals() {
  // The slots first: the managers' destructors may still look at the cars.
  for (int i = 0; i < DynMan::kSlots; ++i) Renew(*GetDynMan().GetSlotById(i));
  // Destroyed while the managers below still hold the finished game's state, though the slots are
  // already new.
  Renew(GetGame());
  Renew(GetVidMan());
  Renew(GetSpecialFX());
  // The slots were fetched through this object in the loop above, which therefore has to come
  // before it is replaced.
  Renew(GetDynMan());
  Renew(GetPlayerFile());
  Renew(GetNetStateBuffers());
  Renew(GetSound());
  Renew(GetHWInput());
  Renew(GetOnScreen());
  // The same renewal as RenewNetComm, here as part of the whole set; the state buffers above are
  // already new by then.
  Renew(GetNetComm());
  Renew(GetSharedTelemetry());
  Renew(GetReplay());
  Renew(GetOptions());
  Renew(GetSteward());
  Renew(GetOSMan());
  Renew(GetConfig());
  Renew(GetTraceLog());
  Renew(GetAIDatabase());
  Renew(GetTrackInfo());
  Renew(GetRunningOrder());
  Renew(GetSearchGrid());
  Renew(GetPitMan());
  Renew(GetPitCrew());
  Renew(GetCautionLineup());
  Renew(GetPaceCar());
  Renew(GetCinematicPlayer());
  Renew(GetCameraManager());
  Renew(GetRender());
  Renew(GetHudPages());
  Renew(GetLetterboxFader());
  Renew(GetCockpitInstruments());
  Renew(GetWeather());
  Renew(GetHatTree());
  Renew(GetHDVehicle());
  Renew(GetTireManager());
  Renew(GetMultiBodyGains());
  Renew(GetCommentary());
  Renew(GetSpeechPlayer());
  Renew(GetAudioListener());
  Renew(GetAmbientSet());
  Renew(GetSoundSetGlobals());
  Renew(GetMessageLog());
  Renew(GetHeadTracker());
  Renew(GetGameDatabase());
  Renew(GetForceFeedback());
  Renew(GetAutoLaunch());
  Renew(GetDictionary());
  Renew(GetFrameRateDisplay());
  Renew(GetDataLogger());
  Renew(GetCareer());
  Renew(GetCreateACar());
  Renew(GetContactList());
  Renew(GetSetupManager());
  Renew(GetVehicleList());
  Renew(GetSceneList());
  Renew(GetDynObjectManager());
  Renew(GetVehicleDescription());
  Renew(GetVehicleSetup());
  Renew(GetCallLog());
  // The two generators are separate objects, so renewing one leaves the other's state alone. Each
  // returns to the state its default constructor gives, and a seed set for the last game is gone.
  Renew(GetRandom());
  Renew(GetSimulationRandom());
  // The two event queues are separate objects as well, and both have to be emptied of the last
  // game's events.
  Renew(GetFirstRaceEventQueue());
  Renew(GetSecondRaceEventQueue());
  // The class-wide settings, at the values they are defined with.
  Driver::restartTime = -1.0f;
  // Static members belong to the class and outlive every Driver, so renewing the slots does not
  // reset them. They are assigned by hand, and a changed initial value in their definitions has to
  // be repeated here.
  Driver::pitRequestCount = 0;
  Driver::carsLeaving = 0;
  Driver::qualifyingFactor = 0.0f;
  // The front end's paint scheme per slot: none chosen.
  for (int i = 0; i < DynMan::kSlots; ++i) SetSlotPaintScheme(i, -1);
  // Screenshots count from GRAB_000 again (a number already taken in the folder is skipped).
  Texture::ResetScreenshotCounter();
}

}  // namespace harness
