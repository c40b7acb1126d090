// The speech player: the speech folder loaded into the speech-event library, its clips played
// as sections of the banks' data files through one stream, and the prefetch pump.
#include "audio/speech_player.h"

#include <cstring>

#include "audio/audio_device.h"
#include "engine/util/dir_list.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"

namespace {

// The player whose folder the library holds: the library's callbacks are plain functions.
SpeechPlayer* g_active = nullptr;

// A speech file is read whole; anything larger than this is not a speech file.
constexpr long kMaxSpeechFile = 64L << 20;

// Fills `out` with the file's bytes, or leaves it empty and returns false when opening, seeking,
// sizing or reading fails. An empty file counts as success.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  FILE* f = os::OpenFile(path.c_str(), "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxSpeechFile && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

// The two reserved host slots: kept, never called.
void ReservedNothing() {}
int ReservedZero() { return 0; }

}  // namespace

// The destructor body runs before the members are destroyed, so the library is shut down while the
// event file, bank headers and table it was given still exist. `openFile_` is a raw handle and has
// to be closed by hand.
SpeechPlayer::~SpeechPlayer() {
  CloseOpenFile();
  if (g_active == this) {
    SpeechEvents::Shutdown();
    g_active = nullptr;
  }
}

int SpeechPlayer::Start(AudioDevice* device) {
  if (loaded_) return 0;
  if (device != nullptr) {
    stream_.reset(device->CreateStream());
    if (stream_ != nullptr) stream_->SetVolume(GetPlayerFile().sound.announcerVolume.Get());
    const char* folder = GetConfig().GetCommentaryDir();
    if (folder == nullptr) folder = "";
    // A folder of exactly 127 characters is still accepted.
    if (std::strlen(folder) > kMaxFolder)
      TRACE(1, "Speech folder %s refused: longer than %zu characters", folder, kMaxFolder);
    else if (Load(folder))
      loaded_ = true;
  }
  if (loaded_) return 0;
  Stop();
  return 1;
}

// Paths are made by plain concatenation, so a non-empty folder must end with its own separator.
// The copy in `base` is taken before `Unload` clears `folder_`, which lets a caller pass
// `Folder().c_str()` to reload.
bool SpeechPlayer::Load(const char* folder) {
  const std::string base = folder != nullptr ? folder : "";
  Unload();
  // Set before `Init` because `OnPlay` and `OnClock` reach the player only through this pointer.
  g_active = this;
  libraryStarted_ = true;
  SpeechEvents::Init(&SpeechPlayer::OnPlay, 0, SpeechEvents::BytesPerSecond(22050, 16, 0));

  DirList list;
  list.Scan("*.hdr", false, base.empty() ? "." : base.c_str(), true);
  if (list.Count() > 0) {
    // The library receives a pointer into `table_`, so the vector gets its full size first and is
    // not resized until `Unload`, after the shutdown.
    table_.assign(static_cast<size_t>(list.Count()), speech::SpeechBankHeader());
    SpeechEvents::SetBankTable(list.Count(), table_.data());
  }
  SpeechEvents::HostCallbacks* host = SpeechEvents::GetHostCallbacks();
  host->reserved[0] = reinterpret_cast<void*>(&ReservedNothing);
  host->reserved[1] = reinterpret_cast<void*>(&ReservedZero);
  host->clock = &SpeechPlayer::OnClock;

  const std::string eventPath = base + kEventFile;
  if (!ReadWhole(eventPath, &eventFile_)) {
    TRACE(1, "Speech event file %s not read", eventPath.c_str());
    return false;
  }
  if (SpeechEvents::LoadEventFile(eventFile_.data(), eventFile_.size(), 0, eventPath.c_str()) != 1) return false;

  // One entry for each scanned file, including those that fail below: every `continue` still
  // advances `i`, which keeps `banks_` in scan order.
  banks_.assign(static_cast<size_t>(list.Count()), BankEntry());
  int i = 0;
  for (bool more = list.First(); more; more = list.Next(), ++i) {
    BankEntry& bank = banks_[i];
    const std::string name = list.GetFileName() != nullptr ? list.GetFileName() : "";
    const std::string path = base + name;
    if (!ReadWhole(path, &bank.header)) continue;
    const size_t dot = name.rfind('.');
    // Only the last extension is replaced: "a.b.hdr" gives "a.b.dat", and a name without a dot
    // just gains ".dat". A stem of 35 characters makes 39 and passes; 36 makes 40 and is refused.
    const std::string dataFile = (dot == std::string::npos ? name : name.substr(0, dot)) + ".dat";
    // A cut name could name another file: the bank stays unregistered.
    if (dataFile.size() > kMaxDataFileName) {
      TRACE(1, "Speech bank %s refused: its data file name is longer than %zu characters", path.c_str(),
            kMaxDataFileName);
      bank.header.clear();
      continue;
    }
    bank.dataFile = dataFile;
    // The library is handed the entry's own buffer, so a registered bank keeps its header until
    // `Unload`; a rejected one frees it at once.
    const int number = SpeechEvents::RegisterBank(bank.header.data(), bank.header.size(), path.c_str());
    if (number < 0) {
      bank.header.clear();
      bank.header.shrink_to_fit();
      continue;
    }
    bank.number = static_cast<int16_t>(number);
  }
  folder_ = base;
  return true;
}

// A commentary detail of 0 halts the prefetch pump as well as playback.
void SpeechPlayer::Service() {
  if (!loaded_ || GetPlayerFile().game.commentaryDetail.Get() == 0) return;
  if (prefetch_) {
    Pump();
    return;
  }
  // While muted or paused nothing is taken from the library, so queued sentences stay there.
  if (stream_ == nullptr || stream_->Volume() <= 0.0f || GetPlayerFile().sound.announcerVolume.Get() <= 0.0f ||
      GetGame().IsPaused())
    return;
  stream_->Service();
  Feed();
  // A new sentence is requested only when the stream is idle and no clip waits, so the clips of
  // two sentences never share the ring.
  if (!stream_->IsPlaying() && pendingCount_ == 0) {
    SpeechEvents::PlayNext(0);
    Feed();
  }
}

// Resetting the two ring indices is enough to drop the waiting clips, since `Play` overwrites a
// slot before `Feed` reads it. The prefetch list and its open file are left alone.
void SpeechPlayer::StopAll() {
  speaking_ = 0;
  speakingWord_ = 0;
  if (libraryStarted_) SpeechEvents::ClearQueue();
  pendingFirst_ = 0;
  pendingCount_ = 0;
  if (stream_ != nullptr) stream_->Stop();
}

bool SpeechPlayer::IsPlaying() {
  if (stream_ != nullptr && stream_->IsPlaying()) return true;
  if (pendingCount_ > 0) return true;
  return libraryStarted_ && SpeechEvents::Prepare(0) != 0;
}

void SpeechPlayer::SetVolume(float volume) {
  // A NaN fails both comparisons and is ignored too.
  if (volume >= 0.0f && volume <= 1.0f && stream_ != nullptr) stream_->SetVolume(volume);
}

void SpeechPlayer::BeginPrefetch() {
  if (prefetch_) return;
  // If the 1 MiB buffer cannot be allocated, prefetch mode stays off and clips go to the stream as
  // usual.
  buffer_.reset(new (std::nothrow) uint8_t[kPrefetchBlock * kPrefetchBlocks]);
  prefetch_ = buffer_ != nullptr;
}

void SpeechPlayer::EndPrefetch() {
  if (!prefetch_) return;
  prefetch_ = false;
  CloseOpenFile();
  buffer_.reset();
  names_.ClearBlocks();
  // Without this, sentences queued during the prefetch would be spoken once `Play` feeds the
  // stream again.
  if (libraryStarted_) SpeechEvents::ClearQueue();
}

void SpeechPlayer::Stop() {
  if (stream_ != nullptr) stream_->Stop();
  stream_.reset();
  pendingFirst_ = 0;
  pendingCount_ = 0;
  if (loaded_) {
    // Must precede `Unload`, which resets `libraryStarted_` and would make `EndPrefetch` skip
    // clearing the queue.
    EndPrefetch();
    Unload();
  }
}

void SpeechPlayer::Unload() {
  // The shutdown comes before the buffers are cleared because the library was given pointers into
  // them.
  if (g_active == this || libraryStarted_) SpeechEvents::Shutdown();
  if (g_active == this) g_active = nullptr;
  libraryStarted_ = false;
  banks_.clear();
  table_.clear();
  eventFile_.clear();
  folder_.clear();
}

const char* SpeechPlayer::PrefetchName(int i) const {
  const auto* name = static_cast<const std::string*>(names_.At(i));
  return name != nullptr ? name->c_str() : nullptr;
}

void SpeechPlayer::OnPlay(const SpeechEvents::PlaySegment& segment) {
  if (g_active != nullptr) g_active->Play(segment);
}

// Counts calls, not time: the first call returns 0, the next 1. Reloading does not reset it.
uint32_t SpeechPlayer::OnClock() { return g_active != nullptr ? g_active->clock_++ : 0; }

std::string SpeechPlayer::DataFileOf(uint32_t bankNumber) const {
  // Shortcut for a bank whose number equals its scan index. If entry 1 was refused and entry 2 got
  // number 1, the test fails and the loop below finds entry 2.
  if (bankNumber < banks_.size() && banks_[bankNumber].number == static_cast<int>(bankNumber))
    return banks_[bankNumber].dataFile;
  for (const BankEntry& b : banks_)
    if (b.number >= 0 && static_cast<uint32_t>(b.number) == bankNumber) return b.dataFile;
  return "";
}

void SpeechPlayer::Play(const SpeechEvents::PlaySegment& segment) {
  const std::string path = folder_ + DataFileOf(segment.bank);
  // Offset and length are ignored here, as the pump reads whole files.
  if (prefetch_) {
    names_.Append(std::make_unique<std::string>(path));
    return;
  }
  // The stream's queue holds three items: the rest of the sentence waits here.
  if (pendingCount_ >= kPendingSegments) return;
  // The write position wraps round the ring: with eight slots, a first of 6 and a count of 3 would
  // give slot 1.
  pending_[(pendingFirst_ + pendingCount_) % kPendingSegments] =
      StreamItem::Section(path, static_cast<int32_t>(segment.offset), static_cast<int32_t>(segment.length));
  ++pendingCount_;
  speaking_ = 1;
  speakingWord_ = segment.key;
  Feed();
}

void SpeechPlayer::Feed() {
  if (stream_ == nullptr) return;
  // Removes the oldest clip; callers must check `pendingCount_` first, because an empty ring would
  // drive the count negative.
  auto take = [this]() {
    StreamItem item = pending_[pendingFirst_];
    pending_[pendingFirst_].Clear();
    pendingFirst_ = (pendingFirst_ + 1) % kPendingSegments;
    --pendingCount_;
    return item;
  };
  if (pendingCount_ > 0 && !stream_->IsPlaying()) {
    const StreamItem item = take();
    stream_->Open(&item, 1, 0);
  }
  for (int slot = 0; slot < kStreamQueueSize && pendingCount_ > 0; ++slot) {
    if (!stream_->Item(slot).IsFree()) continue;
    const StreamItem item = take();
    stream_->Open(&item, 1, 1);
  }
}

void SpeechPlayer::Pump() {
  // Every sentence waiting only adds its data files to the list. The library removes what it
  // plays, so this ends with the queue.
  for (int i = 0; i < SpeechEvents::kQueueEntries + 1 && SpeechEvents::PlayNext(0) > 0; ++i) {
  }
  // At most two reads of 1 MiB a call, which bounds the disk work in one frame. A file that fails
  // to open uses up a round. The bytes are discarded, each read overwriting the last.
  for (int round = 0; round < kPrefetchRounds && buffer_ != nullptr; ++round) {
    if (openFile_ == nullptr) {
      const char* name = PrefetchName(0);
      if (name == nullptr) return;
      openFile_ = os::OpenFile(name, "rb");
      if (openFile_ == nullptr) {
        DropFirstName();
        continue;
      }
    }
    const size_t blocks = std::fread(buffer_.get(), kPrefetchBlock, kPrefetchBlocks, openFile_);
    // A short count means end of file or a read error, and both move on to the next name. A file
    // of 2.5 MiB ends on its third read; one of exactly 2 MiB also needs a third, which returns 0.
    if (blocks < kPrefetchBlocks) {
      CloseOpenFile();
      DropFirstName();
    }
  }
}

void SpeechPlayer::CloseOpenFile() {
  if (openFile_ != nullptr) std::fclose(openFile_);
  // Nulling the handle makes repeated calls harmless and tells `Pump` to open the next name.
  openFile_ = nullptr;
}

void SpeechPlayer::DropFirstName() {
  PtrList::Owner owner = PtrList::NoOwner();
  names_.RemoveCurrent(&owner);
}

SpeechPlayer& GetSpeechPlayer() {
  static SpeechPlayer player;
  return player;
}

void SpeechPlayer::UnloadBanks() {
  StopAll();
  // Needed besides `StopAll`, which does not touch the prefetch state.
  EndPrefetch();
}
