// TGA and JPEG writers for the loading-screen pictures.
#include "tools/lib/loading_image_writer.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

constexpr int kMaxTgaSide = 65535;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaTopLeft = 0x20;   // descriptor: rows run top to bottom
constexpr uint8_t kTgaAlphaBits = 8;

void PutLe16(std::vector<uint8_t>* out, int v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> WriteTga32(int width, int height, const std::vector<uint32_t>& argb) {
  if (width < 1 || height < 1 || width > kMaxTgaSide || height > kMaxTgaSide ||
      argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  std::vector<uint8_t> out;
  out.reserve(18 + argb.size() * 4);
  out.push_back(0);  // no image identifier
  out.push_back(0);  // no colour map
  out.push_back(kTgaTrueColour);
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour-map fields
  PutLe16(&out, 0);                               // x origin
  PutLe16(&out, 0);                               // y origin
  PutLe16(&out, width);
  PutLe16(&out, height);
  out.push_back(32);
  out.push_back(kTgaTopLeft | kTgaAlphaBits);
  for (uint32_t p : argb) {  // stored blue, green, red, alpha
    out.push_back(static_cast<uint8_t>(p));
    out.push_back(static_cast<uint8_t>(p >> 8));
    out.push_back(static_cast<uint8_t>(p >> 16));
    out.push_back(static_cast<uint8_t>(p >> 24));
  }
  return out;
}

namespace {

// libjpeg reports fatal errors through a callback that must not return; the writer runs
// only on pictures it draws itself, so a fatal error is a program fault.
void JpegFatal(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::abort();
}

}  // namespace

std::vector<uint8_t> WriteJpeg(int width, int height, const std::vector<uint32_t>& argb, int quality) {
  if (width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
      argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JpegFatal;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* src = &argb[static_cast<size_t>(cinfo.next_scanline) * width];
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}
