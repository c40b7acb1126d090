// PNG and JPEG writers through libpng and libjpeg, for the demo's pictures and the tests.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include "tools/lib/image_writer.h"

// Pixels hold alpha in the top byte and blue in the lowest. Splitting them by shifts gives B, G,
// R, A in memory whatever the machine's byte order, which is what libpng's BGRA format expects.
std::vector<uint8_t> WritePng(const ArgbPicture& picture, bool alpha) {
  std::vector<uint8_t> bgra(picture.pixels.size() * 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint32_t c = picture.pixels[i];
    bgra[i * 4] = static_cast<uint8_t>(c);
    bgra[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
    bgra[i * 4 + 2] = static_cast<uint8_t>(c >> 16);
    bgra[i * 4 + 3] = static_cast<uint8_t>(c >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> input;
  if (!alpha) {  // drop the fourth byte of every pixel
    input.reserve(picture.pixels.size() * 3);
    // The end pointer is exclusive, so bytes 0 to 2 are copied and alpha is left out.
    for (size_t i = 0; i < picture.pixels.size(); ++i) input.insert(input.end(), &bgra[i * 4], &bgra[i * 4 + 3]);
  } else {
    input.swap(bgra);
  }
  png_alloc_size_t size = 0;
  // With a null buffer the call only works out the size; the second call then writes into a vector
  // of that size. A row stride of 0 means rows packed without gaps. If either call fails, the
  // result is an empty vector.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, input.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, input.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

std::vector<uint8_t> WriteJpeg(const ArgbPicture& picture, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);  // the generator's inputs are well formed: errors exit
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output itself, and `buffer` and `size` have their final values only once
  // compression is finished. They are therefore read after jpeg_finish_compress, and the memory is
  // released here with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(picture.width * 3);
  // jpeg_write_scanlines advances next_scanline, which makes it both the loop counter and the
  // source row.
  while (info.next_scanline < info.image_height) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.At(x, info.next_scanline);
      row[x * 3] = static_cast<uint8_t>(c >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(c);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}
