// WebpReader: WebP still pictures, lossy or lossless, through libwebp; of an
// animation only the first frame is read, as libwebp's animation decoder builds it
// on the canvas. The size comes from the file's header and is checked against the
// pixel limit before anything is decoded. Pixels are decoded as RGBA and composed
// over white (OverWhite: rounded to nearest on the 8-bit sRGB values). The ICCP
// chunk's profile is handed over as it is stored.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/picture_reader.h"
#include "import/report_error.h"
#include "import/rgb_picture.h"

namespace zentrik {
namespace {

constexpr const char* kUnknownFailureMessage = "The WebP library could not read the picture";

std::string StatusMessage(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "Not enough memory to decode the WebP picture";
    case VP8_STATUS_INVALID_PARAM:
      return "Invalid WebP decoding parameters";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "Not a WebP file, or its data is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "The WebP file uses a feature that is not supported";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "Premature end of WebP file";
    default:
      return kUnknownFailureMessage;
  }
}

struct DemuxFree {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The ICCP chunk's bytes; empty without one, or when the container cannot be read.
std::vector<std::uint8_t> ProfileOf(const std::uint8_t* data, std::size_t size) {
  const WebPData whole = {data, size};
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&whole));
  if (!demux) return {};
  WebPChunkIterator chunk;
  std::vector<std::uint8_t> profile;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return profile;
}

struct AnimDecoderFree {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

class WebpReader : public WholePictureReader {
 public:
  WebpReader() : WholePictureReader(kUnknownFailureMessage) {}
  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override {
    const std::span<const std::uint8_t> bytes = StartRead(input, context);
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();

    WebPBitstreamFeatures features;
    // libwebp calls an empty buffer an invalid parameter.
    const VP8StatusCode status =
        size == 0 ? VP8_STATUS_NOT_ENOUGH_DATA : WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK) RaiseImportError(context, StatusMessage(status));
    // For an animation these are the canvas's sides.
    CheckPictureSize(context, features.width, features.height);
    const int width = features.width;
    const int height = features.height;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* pixels = nullptr;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderFree> animation;
    if (features.has_animation) {
      WebPAnimDecoderOptions options;
      if (!WebPAnimDecoderOptionsInit(&options)) RaiseImportError(context, kUnknownFailureMessage);
      options.color_mode = MODE_RGBA;
      options.use_threads = 0;
      const WebPData whole = {data, size};
      animation.reset(WebPAnimDecoderNew(&whole, &options));
      if (!animation) RaiseImportError(context, StatusMessage(VP8_STATUS_BITSTREAM_ERROR));
      WebPAnimInfo info;
      if (!WebPAnimDecoderGetInfo(animation.get(), &info) ||
          info.canvas_width != static_cast<std::uint32_t>(width) ||
          info.canvas_height != static_cast<std::uint32_t>(height)) {
        RaiseImportError(context, StatusMessage(VP8_STATUS_BITSTREAM_ERROR));
      }
      std::uint8_t* frame = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(animation.get(), &frame, &timestamp) || !frame) {
        RaiseImportError(context, StatusMessage(VP8_STATUS_BITSTREAM_ERROR));
      }
      pixels = frame;
    } else {
      const std::size_t stride = static_cast<std::size_t>(width) * 4;
      rgba.resize(stride * static_cast<std::size_t>(height));
      WebPDecoderConfig config;
      if (!WebPInitDecoderConfig(&config)) RaiseImportError(context, kUnknownFailureMessage);
      config.output.colorspace = MODE_RGBA;
      config.output.is_external_memory = 1;
      config.output.u.RGBA.rgba = rgba.data();
      config.output.u.RGBA.stride = static_cast<int>(stride);
      config.output.u.RGBA.size = rgba.size();
      const VP8StatusCode decoded = WebPDecode(data, size, &config);
      WebPFreeDecBuffer(&config.output);
      if (decoded != VP8_STATUS_OK) RaiseImportError(context, StatusMessage(decoded));
      pixels = rgba.data();
    }

    picture_.Allocate(width, height);
    for (int y = 0; y < height; ++y) {
      RgbaRowOverWhite(pixels + static_cast<std::size_t>(y) * width * 4, picture_.Row(y),
                       static_cast<std::size_t>(width));
    }
    ReadStart start;
    start.width = width;
    start.height = height;
    start.icc_profile = ProfileOf(data, size);
    return start;
  }



 private:
};

}  // namespace

std::unique_ptr<PictureReader> MakeWebpReader() { return std::make_unique<WebpReader>(); }

}  // namespace zentrik
