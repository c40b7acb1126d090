// PNG pictures through libpng's simplified reader: every colour type and depth comes out as
// 8-bit B, G, R, A bytes, which is A8R8G8B8 in memory (X8R8G8B8 when the file has no alpha).
#include <png.h>

#include "platform/gpu/image/image_decoders.h"

namespace gpu::image_detail {

namespace {

// Reads the header into `image` (which the caller frees). False when libpng refuses it or
// the size is beyond the layer's limits.
bool Begin(const uint8_t* data, size_t size, png_image* image) {
  *image = png_image{};
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(image, data, size)) return false;
  return AcceptableSize(image->width, image->height);
}

Format FormatOf(const png_image& image) {
  return (image.format & PNG_FORMAT_FLAG_ALPHA) ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
}

}  // namespace

Result PngInfo(const uint8_t* data, size_t size, ImageInfo* out) {
  png_image image;
  const bool ok = Begin(data, size, &image);
  if (ok) {
    SetInfo(out, ImageFileType::kPng, image.width, image.height, FormatOf(image));
  }
  png_image_free(&image);
  return ok ? kOk : kInvalidCall;
}

Result PngDecode(const uint8_t* data, size_t size, PixelImage* out) {
  png_image image;
  if (!Begin(data, size, &image)) {
    png_image_free(&image);
    return kInvalidCall;
  }
  const Format format = FormatOf(image);
  Allocate(out, format, image.width, image.height);
  image.format = PNG_FORMAT_BGRA;
  const bool ok = png_image_finish_read(&image, nullptr, out->bytes.data(),
                                        static_cast<png_int_32>(out->pitch), nullptr) != 0;
  png_image_free(&image);
  if (!ok) return kInvalidCall;
  return kOk;
}

}  // namespace gpu::image_detail
