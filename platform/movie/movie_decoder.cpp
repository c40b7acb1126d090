// Movie decoding with libav. Only the containers, codecs and protocols below are enabled:
// movie files come from outside the program.
#include "platform/movie/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace mov {
namespace {

// Opens a movie from a file or a byte vector, decodes its best video stream into one BGRA buffer,
// and copies parts of that buffer out in the caller's pixel layout. Both ways of opening meet in
// Open, which checks container, codec and size, scans every packet for its time, then rewinds so
// decoding starts at the first frame. DecodeNext steps forward and wraps at the end, while Goto
// seeks by the recorded times; both overwrite the same buffer and move the current index that
// CopyRect depends on. The last function encodes lossless FFV1 Matroska movies from raw frames.
constexpr const char* kFormatWhitelist = "matroska,webm,nut,avi,bink,mov,mp4";
constexpr const char* kCodecWhitelist = "ffv1,bink,binkaudio_rdft,binkaudio_dct,rawvideo,mjpeg,png,vp8,vp9,mpeg4,h264";
constexpr const char* kProtocolWhitelist = "file";
constexpr size_t kIoBufferSize = 64 * 1024;
// Frame sizes beyond this are refused before any buffer is made for them.
constexpr int kMaxDimension = 8192;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// True only when the whole name equals one comma-separated entry. Lengths are compared first, so a
// prefix does not match: "vp" has length 2 and fails against "vp8" with length 3. A null name is
// never in the list.
bool InList(const char* list, const char* name) {
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == n && std::strncmp(p, name, n) == 0) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

// Owns every libav object of one open movie, so an early return from Open releases whatever was
// made so far. An empty path means the movie is read from the memory vector. The object must stay
// at one address while open, because the I/O callbacks receive a raw pointer to it; moving the
// unique_ptr keeps that address.
struct Decoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVIOContext* io = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  // Set once the decoder has been sent the end-of-stream packet. After that it takes no more input
  // until its buffers are flushed, so Rewind and Goto clear this flag along with the flush.
  bool draining = false;
  std::string path;
  std::vector<uint8_t> memory;
  int64_t memoryPos = 0;
  std::vector<int64_t> framePts;  // presentation time of every frame, ascending

  ~State() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // The demuxer goes before the I/O context it reads through. Closing it leaves a custom I/O
    // context alone, so that one is freed by hand below.
    if (format != nullptr) avformat_close_input(&format);
    if (io != nullptr) {
      // The buffer is freed through the context, not through the pointer first allocated, because
      // libav may have replaced it in the meantime.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // Read callback for in-memory movies. It hands over at most what is left, so the last read may
  // be short: with 100 bytes left and 65536 asked for, it returns 100, and the next call returns
  // AVERROR_EOF. Libav expects that code at the end, not 0.
  static int ReadMemory(void* opaque, uint8_t* buf, int size) {
    State* s = static_cast<State*>(opaque);
    const int64_t left = static_cast<int64_t>(s->memory.size()) - s->memoryPos;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<int64_t>(left, size));
    std::memcpy(buf, s->memory.data() + s->memoryPos, n);
    s->memoryPos += n;
    return n;
  }
  // Seek callback for in-memory movies. A position outside 0 to size is refused and leaves the old
  // one in place, which keeps the read callback inside the vector. A position equal to size is
  // allowed, and the next read then reports the end.
  static int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
    State* s = static_cast<State*>(opaque);
    const int64_t size = static_cast<int64_t>(s->memory.size());
    // This is a question about the size, not a move, so the position must not change.
    if (whence & AVSEEK_SIZE) return size;
    int64_t pos = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: pos = offset; break;
      case SEEK_CUR: pos = s->memoryPos + offset; break;
      case SEEK_END: pos = size + offset; break;
      default: return -1;
    }
    if (pos < 0 || pos > size) return -1;
    s->memoryPos = pos;
    return pos;
  }
};

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Decoder::~Decoder() = default;

std::unique_ptr<Decoder> Decoder::OpenFile(const std::string& path, std::string* error) {
  auto state = std::make_unique<State>();
  state->path = path;
  return Open(std::move(state), error);
}

std::unique_ptr<Decoder> Decoder::OpenMemory(std::vector<uint8_t> bytes, std::string* error) {
  auto state = std::make_unique<State>();
  state->memory = std::move(bytes);
  return Open(std::move(state), error);
}

// Takes ownership of the state and builds the decoder in stages; each failure sets the error text
// and returns null, and the state's destructor cleans up. The order matters: the scan for frame
// times reads the file to its end, so the rewind must come after it.
std::unique_ptr<Decoder> Decoder::Open(std::unique_ptr<State> s, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  s->format = avformat_alloc_context();
  if (s->format == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  // The lists are duplicated because the format context frees these strings itself.
  s->format->format_whitelist = av_strdup(kFormatWhitelist);
  s->format->codec_whitelist = av_strdup(kCodecWhitelist);
  s->format->protocol_whitelist = av_strdup(kProtocolWhitelist);
  const char* url = s->path.c_str();
  if (s->path.empty()) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s.get(), &State::ReadMemory, nullptr, &State::SeekMemory);
    if (buffer == nullptr || s->io == nullptr) {
      // Once the I/O context exists, the state's destructor frees the buffer through it. Only when
      // its creation failed does the buffer still belong to this function.
      if (s->io == nullptr) av_free(buffer);
      *error = "out of memory";
      return nullptr;
    }
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    url = "";
  }
  int rc = avformat_open_input(&s->format, url, nullptr, nullptr);
  if (rc < 0) {
    s->format = nullptr;  // freed by the failed open
    *error = AvError(rc);
    return nullptr;
  }
  if ((rc = avformat_find_stream_info(s->format, nullptr)) < 0) {
    *error = AvError(rc);
    return nullptr;
  }
  s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->stream < 0) {
    *error = "no video stream";
    return nullptr;
  }
  AVStream* st = s->format->streams[s->stream];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  // The whitelist set on the format context covers the decoders libav opens while probing. This
  // decoder is opened through a context of its own, so its name is checked here.
  if (codec == nullptr || !InList(kCodecWhitelist, codec->name)) {
    *error = "unsupported video codec";
    return nullptr;
  }
  // Runs before the BGRA buffer is sized from these values. At the limit, 8192 x 8192 x 4 comes to
  // 268435456 bytes.
  if (st->codecpar->width <= 0 || st->codecpar->height <= 0 || st->codecpar->width > kMaxDimension ||
      st->codecpar->height > kMaxDimension) {
    *error = "bad frame size";
    return nullptr;
  }
  s->codec = avcodec_alloc_context3(codec);
  if (s->codec == nullptr || avcodec_parameters_to_context(s->codec, st->codecpar) < 0) {
    *error = "cannot set up the decoder";
    return nullptr;
  }
  s->codec->thread_count = 1;
  if ((rc = avcodec_open2(s->codec, codec, nullptr)) < 0) {
    *error = AvError(rc);
    return nullptr;
  }
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (s->frame == nullptr || s->packet == nullptr) {
    *error = "out of memory";
    return nullptr;
  }

  // Count the frames by their packets: several containers store no count, and the list of
  // times makes seeking to an exact frame possible.
  while (av_read_frame(s->format, s->packet) >= 0) {
    if (s->packet->stream_index == s->stream) {
      // Presentation time is preferred, then decode time; with neither, the frame's running number
      // stands in so the list still has one entry per packet.
      const int64_t pts = s->packet->pts != AV_NOPTS_VALUE ? s->packet->pts : s->packet->dts;
      s->framePts.push_back(pts != AV_NOPTS_VALUE ? pts : static_cast<int64_t>(s->framePts.size()));
    }
    av_packet_unref(s->packet);
  }
  // Packets arrive in decode order, which differs from display order when frames refer to later
  // ones. Times read as 0, 120, 40, 80 become 0, 40, 80, 120, so that index n is the n-th frame
  // shown.
  std::sort(s->framePts.begin(), s->framePts.end());
  if (s->framePts.empty()) {
    *error = "the movie has no frames";
    return nullptr;
  }

  // The state moves into the decoder here and s is empty from now on. The stream pointer st stays
  // valid, since the format context that owns it moved along unchanged.
  std::unique_ptr<Decoder> d(new Decoder(std::move(s)));
  d->width_ = st->codecpar->width;
  d->height_ = st->codecpar->height;
  d->frameCount_ = static_cast<uint32_t>(d->state_->framePts.size());
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) d->frameRate_ = av_q2d(rate);
  // Written as a negated comparison so that a rate that is not a number also falls back to 25.
  if (!(d->frameRate_ > 0.0) || d->frameRate_ > 1000.0) d->frameRate_ = 25.0;
  d->bgra_.assign(static_cast<size_t>(d->width_) * d->height_ * 4, 0);
  if (!d->Rewind()) {
    *error = "cannot rewind the movie";
    return nullptr;
  }
  return d;
}

// Seeks to the earliest recorded time, which need not be 0, and tries the range-based seek if the
// first call fails. The flush drops frames of the old position and lets a drained decoder accept
// packets again. The current index is left to the caller.
bool Decoder::Rewind() {
  State& s = *state_;
  if (av_seek_frame(s.format, s.stream, s.framePts.front(), AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(s.format, s.stream, INT64_MIN, s.framePts.front(), s.framePts.front(), 0) < 0) {
    return false;
  }
  avcodec_flush_buffers(s.codec);
  s.draining = false;
  return true;
}

// Pulls a frame from the decoder and feeds it packets only when it asks for more, as one packet
// need not yield one frame. On success the picture is in the BGRA buffer; the current index is not
// touched here.
bool Decoder::ReadFrame() {
  State& s = *state_;
  for (;;) {
    int rc = avcodec_receive_frame(s.codec, s.frame);
    if (rc == 0) {
      if (s.frame->width != width_ || s.frame->height != height_) {
        av_frame_unref(s.frame);
        return false;  // a frame of another size than the movie's is not copied
      }
      // Source and target sizes are equal, so this only converts the pixel format. The context is
      // reused from frame to frame and rebuilt when the source format changes.
      s.scaler = sws_getCachedContext(s.scaler, width_, height_, static_cast<AVPixelFormat>(s.frame->format),
                                      width_, height_, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
      if (s.scaler == nullptr) {
        av_frame_unref(s.frame);
        return false;
      }
      uint8_t* dst[4] = {bgra_.data(), nullptr, nullptr, nullptr};
      int dstStride[4] = {width_ * 4, 0, 0, 0};
      sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, height_, dst, dstStride);
      av_frame_unref(s.frame);
      return true;
    }
    if (rc == AVERROR_EOF) return false;
    if (rc != AVERROR(EAGAIN)) return false;
    if (s.draining) return false;
    rc = av_read_frame(s.format, s.packet);
    if (rc < 0) {
      s.draining = true;
      // A null packet tells the decoder that no input follows, so it gives out the frames it still
      // holds back. The loop then collects them until it reports the end.
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (s.packet->stream_index == s.stream) {
      const int sent = avcodec_send_packet(s.codec, s.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        av_packet_unref(s.packet);
        return false;
      }
    }
    av_packet_unref(s.packet);
  }
}

// Moves to the next frame and loops: with 10 frames and index 9 current, it rewinds and decodes
// index 0. The index before the first decode must be -1 for the increment to land on 0.
bool Decoder::DecodeNext() {
  if (current_ + 1 >= static_cast<int>(frameCount_)) {
    if (!Rewind()) return false;
    current_ = -1;
  }
  if (!ReadFrame()) {
    // The stream ended before its counted frames: start again from the first.
    if (!Rewind() || !ReadFrame()) return false;
    current_ = 0;
    return true;
  }
  ++current_;
  return true;
}

// Turns the index into a time, seeks to a key frame at or before it, and decodes forward, dropping
// earlier frames. With times 0, 40, 80, 120 and a key frame only at 0, frame 2 has target 80:
// frames 0 and 40 are dropped and 80 is converted. The current index becomes 2, so DecodeNext
// continues with 3.
bool Decoder::Goto(uint32_t frame) {
  State& s = *state_;
  if (frame >= frameCount_) return false;
  const int64_t target = s.framePts[frame];
  if (av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0 && !Rewind()) return false;
  avcodec_flush_buffers(s.codec);
  s.draining = false;
  for (;;) {
    int rc = avcodec_receive_frame(s.codec, s.frame);
    if (rc == 0) {
      const int64_t pts = s.frame->best_effort_timestamp != AV_NOPTS_VALUE ? s.frame->best_effort_timestamp : s.frame->pts;
      // A frame without any timestamp cannot be compared and is taken as the target.
      if (pts != AV_NOPTS_VALUE && pts < target) {
        av_frame_unref(s.frame);
        continue;
      }
      // Put the frame back through the common copy path.
      AVFrame* keep = av_frame_clone(s.frame);
      av_frame_unref(s.frame);
      if (keep == nullptr) return false;
      s.scaler = sws_getCachedContext(s.scaler, width_, height_, static_cast<AVPixelFormat>(keep->format), width_,
                                      height_, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
      bool ok = s.scaler != nullptr && keep->width == width_ && keep->height == height_;
      if (ok) {
        uint8_t* dst[4] = {bgra_.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {width_ * 4, 0, 0, 0};
        sws_scale(s.scaler, keep->data, keep->linesize, 0, height_, dst, dstStride);
      }
      av_frame_free(&keep);
      if (ok) current_ = static_cast<int>(frame);
      return ok;
    }
    if (rc != AVERROR(EAGAIN) || s.draining) return false;
    rc = av_read_frame(s.format, s.packet);
    if (rc < 0) {
      s.draining = true;
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
}

// Reports the whole picture as changed, whatever the last decode altered.
std::vector<Rect> Decoder::DirtyRects() const { return {Rect{0, 0, width_, height_}}; }

// The rectangle is in movie coordinates, and its corner maps to the first byte of bits. It is
// clipped to the movie and to the target size in pixels; a rectangle clipped to nothing still
// returns true. Fails before the first decoded frame.
bool Decoder::CopyRect(uint8_t* bits, int pitch, int maxWidth, int maxHeight, const Rect& rect,
                       PixelLayout layout) const {
  if (current_ < 0 || bits == nullptr) return false;
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min({rect.x + rect.width, width_, rect.x + maxWidth});
  const int y1 = std::min({rect.y + rect.height, height_, rect.y + maxHeight});
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = bgra_.data() + (static_cast<size_t>(y) * width_ + x0) * 4;
    uint8_t* dst = bits + static_cast<ptrdiff_t>(y - rect.y) * pitch;
    for (int x = x0; x < x1; ++x, src += 4) {
      const uint32_t b = src[0], g = src[1], r = src[2];
      // Offset from the unclipped corner: with rect.x at -2, movie column 0 lands in target column
      // 2, and the first two target columns stay untouched.
      const int dx = x - rect.x;
      switch (layout) {
        case PixelLayout::kA1R5G5B5: {
          // The top bit is alpha, always set. For r 255, g 128, b 0 this gives 0x8000 + 0x7C00 +
          // 0x0200 = 0xFE00, stored low byte first as 00 FE.
          const uint16_t v = static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          dst[dx * 2] = static_cast<uint8_t>(v);
          dst[dx * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case PixelLayout::kR5G6B5: {
          // Green keeps six bits here. The same colour, r 255, g 128, b 0, gives 0xF800 + 0x0400 =
          // 0xFC00.
          const uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
          dst[dx * 2] = static_cast<uint8_t>(v);
          dst[dx * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case PixelLayout::kX8R8G8B8:
        case PixelLayout::kA8R8G8B8:
          dst[dx * 4] = static_cast<uint8_t>(b);
          dst[dx * 4 + 1] = static_cast<uint8_t>(g);
          dst[dx * 4 + 2] = static_cast<uint8_t>(r);
          dst[dx * 4 + 3] = 0xFF;
          break;
      }
    }
  }
  return true;
}

bool WriteTestMovie(const std::string& path, int width, int height, int fps,
                    const std::vector<std::vector<uint8_t>>& framesBgra, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0 || out == nullptr) {
    *error = "no Matroska muxer";
    return false;
  }
  out->flags |= AVFMT_FLAG_BITEXACT;
  bool ok = false;
  const AVCodec* codec = avcodec_find_encoder_by_name("ffv1");
  AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVStream* st = avformat_new_stream(out, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // Runs once; each break leads to the shared cleanup below, whose free calls accept null
  // pointers.
  do {
    if (enc == nullptr || st == nullptr || frame == nullptr || packet == nullptr) {
      *error = "cannot set up the encoder";
      break;
    }
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = AV_PIX_FMT_BGR0;
    enc->time_base = AVRational{1, fps};
    enc->framerate = AVRational{fps, 1};
    enc->thread_count = 1;
    // Makes every frame a key frame, so a seek can land on any of them.
    enc->gop_size = 1;
    enc->flags |= AV_CODEC_FLAG_BITEXACT;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0 || avcodec_parameters_from_context(st->codecpar, enc) < 0) {
      *error = "cannot open the encoder";
      break;
    }
    st->time_base = enc->time_base;
    st->avg_frame_rate = AVRational{fps, 1};
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      *error = "cannot create " + path;
      break;
    }
    if (avformat_write_header(out, nullptr) < 0) {
      *error = "cannot write the header";
      break;
    }
    frame->format = AV_PIX_FMT_BGR0;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) break;
    bool good = true;
    auto drain = [&]() {
      while (avcodec_receive_packet(enc, packet) == 0) {
        // Writing the header may change the stream's time base. Matroska counts in milliseconds,
        // so at 25 frames per second frame 3 becomes time 120.
        av_packet_rescale_ts(packet, enc->time_base, st->time_base);
        packet->stream_index = st->index;
        if (av_interleaved_write_frame(out, packet) < 0) good = false;
      }
    };
    for (size_t i = 0; i < framesBgra.size() && good; ++i) {
      // The encoder may still hold a reference to the last picture, so the frame gets its own
      // buffer before it is overwritten. Input of the wrong byte count ends the loop.
      if (av_frame_make_writable(frame) < 0 || framesBgra[i].size() != static_cast<size_t>(width) * height * 4) {
        good = false;
        break;
      }
      // Copied row by row because the frame's rows may be padded beyond width x 4 bytes.
      for (int y = 0; y < height; ++y) {
        std::memcpy(frame->data[0] + y * frame->linesize[0], framesBgra[i].data() + static_cast<size_t>(y) * width * 4,
                    static_cast<size_t>(width) * 4);
      }
      frame->pts = static_cast<int64_t>(i);
      if (avcodec_send_frame(enc, frame) < 0) good = false;
      drain();
    }
    // Flushes the encoder; the packets it still holds must be written before the trailer.
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = good && av_write_trailer(out) == 0;
    if (!ok) *error = "cannot write the frames";
  } while (false);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  // Freeing the format context does not close the output file, so it is closed first.
  if (out->pb != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace mov
