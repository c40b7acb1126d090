// JPEG pictures through libjpeg: grey, YCbCr and RGB pictures come out as X8R8G8B8; CMYK
// and YCCK pictures (stored inverted, as the common writers do) are converted here.
// libjpeg reports fatal errors through a callback that must not return: it jumps back to
// the decode with longjmp, so the code between setjmp and the jump keeps no C++ objects
// that need destroying.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/gpu/image/image_decoders.h"

namespace gpu::image_detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings on damaged data are not printed

// Decompression memory beyond this is refused (progressive pictures keep every
// coefficient until the end).
constexpr long kMaxDecoderMemory = 512L << 20;

struct Decode {
  jpeg_decompress_struct info;
  ErrorManager errors;
};

// Reads the header; with `out` set, decodes into it too. Everything libjpeg allocates is
// freed before returning.
Result Run(const uint8_t* data, size_t size, ImageInfo* infoOut, PixelImage* out) {
  Decode d;
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = OnError;
  d.errors.base.emit_message = OnMessage;
  // Set once every row is decoded: an error while finishing keeps the picture. Volatile,
  // since it is read after a jump.
  volatile Result result = kInvalidCall;
  if (setjmp(d.errors.jump) != 0) {
    jpeg_destroy_decompress(&d.info);
    return result;
  }
  jpeg_create_decompress(&d.info);
  d.info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK ||
      !AcceptableSize(d.info.image_width, d.info.image_height)) {
    jpeg_destroy_decompress(&d.info);
    return kInvalidCall;
  }
  if (infoOut != nullptr) {
    SetInfo(infoOut, ImageFileType::kJpeg, d.info.image_width, d.info.image_height, Format::kX8R8G8B8);
  }
  if (out == nullptr) {
    jpeg_destroy_decompress(&d.info);
    return kOk;
  }
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d.info);
  const uint32_t components = static_cast<uint32_t>(d.info.output_components);
  if (d.info.output_width != d.info.image_width || d.info.output_height != d.info.image_height ||
      components != (cmyk ? 4u : 3u)) {
    jpeg_destroy_decompress(&d.info);
    return kInvalidCall;
  }
  Allocate(out, Format::kX8R8G8B8, d.info.output_width, d.info.output_height);
  // The row buffer belongs to libjpeg's pool and goes with jpeg_destroy_decompress.
  JSAMPARRAY row = (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                                d.info.output_width * components, 1);
  while (d.info.output_scanline < d.info.output_height) {
    const uint32_t y = d.info.output_scanline;
    if (jpeg_read_scanlines(&d.info, row, 1) != 1) break;
    uint8_t* o = out->bytes.data() + size_t(y) * out->pitch;
    const uint8_t* s = row[0];
    for (uint32_t x = 0; x < d.info.output_width; ++x, s += components) {
      uint32_t r = s[0], g = s[1], b = s[2];
      if (cmyk) {
        // Inverted CMYK: each stored value is already 255 - ink.
        r = r * s[3] / 255, g = g * s[3] / 255, b = b * s[3] / 255;
      }
      StoreLe32(o + x * 4, 0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  result = kOk;
  jpeg_finish_decompress(&d.info);
  jpeg_destroy_decompress(&d.info);
  return kOk;
}

}  // namespace

Result JpegInfo(const uint8_t* data, size_t size, ImageInfo* out) { return Run(data, size, out, nullptr); }

Result JpegDecode(const uint8_t* data, size_t size, PixelImage* out) {
  return Run(data, size, nullptr, out);
}

}  // namespace gpu::image_detail
