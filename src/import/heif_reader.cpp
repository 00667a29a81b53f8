// HeifReader: the primary image of a HEIF file (HEIC, coded with HEVC) or of an
// AVIF file (AV1), through libheif and the decoders it was built with. libheif
// applies the file's rotation, mirroring and cropping and converts the picture
// (HDR included) to 8-bit RGB; an alpha plane is composed over white here
// (OverWhite: rounded to nearest on the 8-bit values). The primary image's size,
// read from the file's boxes, is checked against the pixel limit before anything
// is decoded. libheif reports failures by return value; its message is shown.
// The primary image's ICC profile (a prof or rICC colour box) is handed over as
// it is stored; one libheif cannot give is only no profile.
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/picture_reader.h"
#include "import/report_error.h"
#include "import/rgb_picture.h"

namespace zentrik {
namespace {

constexpr const char* kUnknownFailureMessage = "The HEIF library could not read the picture";
constexpr const char* kEmptyPictureMessage = "HEIF image has no pixels";

std::vector<std::uint8_t> ProfileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (profile.empty() ||
      heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
    return {};
  }
  return profile;
}

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

class HeifReader : public WholePictureReader {
 public:
  HeifReader() : WholePictureReader(kUnknownFailureMessage) {}
  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override {
    const std::span<const std::uint8_t> bytes = StartRead(input, context);
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();

    std::unique_ptr<heif_context, ContextFree> heif(heif_context_alloc());
    if (!heif) RaiseImportError(context, kUnknownFailureMessage);
    // libheif's own bound on the pixels of any image in the file (its sides
    // squared), set to the pixel limit.
    const double side = std::ceil(std::sqrt(static_cast<double>(context.max_megapixels) * 1e6));
    heif_context_set_maximum_image_size_limit(heif.get(),
                                              side > 1e9 ? 1000000000 : static_cast<int>(side));
    Check(heif_context_read_from_memory_without_copy(heif.get(), data, size, nullptr));

    heif_image_handle* primary = nullptr;
    Check(heif_context_get_primary_image_handle(heif.get(), &primary));
    std::unique_ptr<heif_image_handle, HandleFree> handle(primary);
    CheckHeifSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) RaiseImportError(context, kUnknownFailureMessage);
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    Check(heif_decode_image(primary, &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()));
    std::unique_ptr<heif_image, ImageFree> image(decoded);

    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    CheckHeifSize(width, height);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int bytes_per_pixel = alpha ? 4 : 3;
    if (!pixels ||
        heif_image_get_bits_per_pixel(decoded, heif_channel_interleaved) != 8 * bytes_per_pixel ||
        stride < width * bytes_per_pixel) {
      RaiseImportError(context, kUnknownFailureMessage);
    }
    picture_.Allocate(width, height);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
      if (alpha) {
        RgbaRowOverWhite(row, picture_.Row(y), static_cast<std::size_t>(width));
      } else {
        std::copy(row, row + picture_.RowBytes(), picture_.Row(y));
      }
    }
    ReadStart start;
    start.width = width;
    start.height = height;
    start.icc_profile = ProfileOf(primary);
    return start;
  }

 private:
  // CheckPictureSize, with a picture of no pixels refused as a HEIF picture.
  void CheckHeifSize(int width, int height) {
    if (width <= 0 || height <= 0) RaiseImportError(*context_, kEmptyPictureMessage);
    CheckPictureSize(*context_, width, height);
  }

  void Check(const heif_error& error) {
    if (error.code == heif_error_Ok) return;
    RaiseImportError(*context_,
                     error.message && *error.message ? error.message : kUnknownFailureMessage);
  }
};

}  // namespace

std::unique_ptr<PictureReader> MakeHeifReader() { return std::make_unique<HeifReader>(); }

}  // namespace zentrik
