// TiffReader: TIFF files, first image only: uncompressed, and compressed with any
// scheme libtiff was built with (LZW, Deflate, PackBits, JPEG, CCITT and others),
// in strips or tiles, in every layout libtiff's RGBA interface decodes. libtiff
// reads the bytes the import has loaded (never the file again: the input may be
// standard input, or the file may have changed since), mapped whole so that it
// takes strips from them where they lie, and decodes the whole image into its RGBA
// raster in one call; the raster is then handed out row by row as RGB triplets,
// converted in place.
//
// libtiff's messages reach the user through the two handlers below, installed per
// open file through the open options (so no process-wide state is involved). The
// handlers never throw: the error handler records the first error, and the reader
// raises it as ImportAbort once the libtiff call has returned. Any error ends the
// import, even when the call reports success. A warning while the pixels are
// decoded says that their data is damaged (libjpeg's "Corrupt JPEG data" inside a
// JPEG-compressed file, a CCITT line cut short) and ends the import like an error,
// as a libjpeg warning ends the import of a JPEG file; only libtiff's notes on
// layouts it decodes whole are let through. A warning while the directory is read
// (unknown tags, odd counts, common in good files) does not end it: only the first
// of an import is shown (through the context's sink). The file's name, which
// libtiff puts at the head of some messages, is taken off them, since the caption
// names the file already.
//
// A picture with an alpha sample is composed over white, as the other readers do.
//
// A CMYK picture (four inks of 8 or 16 bits, 0 for no ink, and perhaps an alpha
// sample) with a usable CMYK profile is the exception to the RGBA interface, which
// knows only the plain ink formula: its samples are read strip by strip or by rows
// of tiles, converted through the profile to sRGB and put into the raster as the
// RGBA interface would have, so that what follows is the same for every picture.
// Without such a profile the RGBA interface converts it as before.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ports.h"
#include "import/colour_profile.h"
#include "import/picture_reader.h"
#include "import/report_error.h"
#include "import/rgb_picture.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

// The JPEG encoder refuses larger sides, and a picture it cannot encode must not
// be opened in the first place; the messages are the encoder's own.
constexpr std::int64_t kMaxDimension = 65500;
constexpr const char* kEmptyImageMessage = "Empty JPEG image (DNL not supported)";
constexpr const char* kTooLargeMessage = "Maximum supported image dimension is 65500 pixels";
constexpr const char* kDataMissingMessage = "Premature end of input file";
constexpr const char* kUnknownFailureMessage = "The TIFF library could not read the picture";

// No allocation inside libtiff may exceed four times the file (with a floor for
// small files): an uncompressed strip or tile never needs more, so anything larger
// comes from a hostile header. A compressed strip or tile decodes to more than the
// file holds: there the cap is what the picture's decoded samples need, which the
// pixel limit bounds, with room for tiles overhanging the picture.
constexpr std::int64_t kAllocationFloor = std::int64_t{64} << 20;
constexpr std::int64_t kAllocationPerFileByte = 4;
constexpr std::int64_t kDecodedAllocationSlack = std::int64_t{1} << 20;
constexpr std::int64_t kTileOverhang = 4;

struct CompressionName {
  std::uint16_t scheme;
  const char* name;
};

constexpr CompressionName kCompressionNames[] = {
    {2, "CCITT RLE"},      {3, "CCITT Group 3"},
    {4, "CCITT Group 4"},  {5, "LZW"},
    {6, "Old-style JPEG"}, {7, "JPEG"},
    {32766, "NeXT"},       {32771, "CCITT RLE/W"},
    {32773, "PackBits"},   {32809, "ThunderScan"},
    {32909, "PixarLog"},   {32946, "Deflate"},
    {34661, "ISO JBIG"},
};

std::string CompressionRefusal(std::uint16_t scheme, bool tiled) {
  for (const CompressionName& entry : kCompressionNames) {
    if (entry.scheme == scheme) return std::string(entry.name) + " compression is not supported";
  }
  // Schemes added to libtiff since keep libtiff's name for them.
  if (const TIFFCodec* codec = TIFFFindCODEC(scheme); codec && codec->name) {
    return std::string(codec->name) + " compression is not supported";
  }
  return "Compression scheme " + std::to_string(scheme) + (tiled ? " tile" : " strip") +
         " decoding is not implemented";
}

std::string FormatLibraryMessage(const char* format, va_list args) {
  if (!format) return std::string();
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (length < 0) return format;
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, length);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The loaded input as libtiff's file, read-only. The procedures below are libtiff's
// file access: they never write, and fail only for a seek no file would take.
struct TiffSource {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
};

tmsize_t SourceRead(thandle_t handle, void* buffer, tmsize_t n) noexcept {
  auto& source = *static_cast<TiffSource*>(handle);
  if (n <= 0 || source.position >= source.size) return 0;
  const std::uint64_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(n), source.size - source.position);
  std::memcpy(buffer, source.data + source.position, count);
  source.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t SourceWrite(thandle_t, void*, tmsize_t) noexcept { return -1; }

// Positions past the end are allowed (reads there give nothing), as in a file.
toff_t SourceSeek(thandle_t handle, toff_t offset, int whence) noexcept {
  auto& source = *static_cast<TiffSource*>(handle);
  constexpr auto kFailed = static_cast<toff_t>(-1);
  if (whence == SEEK_SET) {
    if (offset > static_cast<toff_t>(INT64_MAX)) return kFailed;
    source.position = offset;
    return source.position;
  }
  std::uint64_t from = 0;
  if (whence == SEEK_CUR) {
    from = source.position;
  } else if (whence == SEEK_END) {
    from = source.size;
  } else {
    return kFailed;
  }
  // A relative offset may be negative: libtiff passes it in two's complement.
  if (static_cast<std::int64_t>(offset) < 0) {
    const std::uint64_t back = 0 - offset;
    if (back > from) return kFailed;
    source.position = from - back;
  } else {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - from) return kFailed;
    source.position = from + offset;
  }
  return source.position;
}

int SourceClose(thandle_t) noexcept { return 0; }

toff_t SourceSize(thandle_t handle) noexcept { return static_cast<TiffSource*>(handle)->size; }

// The whole input, where it lies; libtiff only reads a map of a file opened for
// reading. An empty input has nothing to map and is read through SourceRead.
int SourceMap(thandle_t handle, void** base, toff_t* size) noexcept {
  const auto& source = *static_cast<TiffSource*>(handle);
  if (source.size == 0) return 0;
  *base = const_cast<std::uint8_t*>(source.data);
  *size = source.size;
  return 1;
}

void SourceUnmap(thandle_t, void*, toff_t) noexcept {}

// What the handlers of one open file have seen; they reach it through libtiff's
// per-file user data.
struct TiffMessages {
  const ImportContext* context = nullptr;
  // The name libtiff knows the file by.
  std::string name;
  // Set while libtiff decodes the pixels.
  bool decoding = false;
  bool failed = false;
  bool error_recorded = false;
  std::string first_error;
  bool warning_shown = false;
};

// The text of a libtiff message, without the file's name libtiff may put at its head.
std::string MessageText(const TiffMessages& messages, const char* format, va_list args) {
  std::string text = FormatLibraryMessage(format, args);
  const std::string prefix = messages.name + ": ";
  if (!messages.name.empty() && text.size() > prefix.size() && text.starts_with(prefix)) {
    text.erase(0, prefix.size());
  }
  return text;
}

// Warnings libtiff gives while decoding data that, although not written by the
// rules, it decodes whole.
constexpr const char* kHarmlessDecodingNotes[] = {
    "Old-style LZW codes",
    "JPEG strip size exceeds expected dimensions",
    "The JPEG strip/tile is encoded with progressive mode",
};

bool HarmlessDecodingNote(const std::string& text) {
  for (const char* note : kHarmlessDecodingNotes) {
    if (text.starts_with(note)) return true;
  }
  return false;
}

void RecordFailure(TiffMessages& messages, const char* format, va_list args) noexcept {
  if (messages.failed) return;
  messages.failed = true;
  try {
    messages.first_error = MessageText(messages, format, args);
    messages.error_recorded = true;
  } catch (...) {
    // Out of memory while formatting: the reader reports a text of its own.
  }
}

// The module name libtiff supplies is not part of an error message.
int TiffErrorHandler(TIFF*, void* user_data, const char*, const char* format,
                     va_list args) noexcept {
  RecordFailure(*static_cast<TiffMessages*>(user_data), format, args);
  // Handled: libtiff's process-wide handlers (standard error) stay quiet.
  return 1;
}

int TiffWarningHandler(TIFF*, void* user_data, const char* module, const char* format,
                       va_list args) noexcept {
  auto& messages = *static_cast<TiffMessages*>(user_data);
  // Once an error has ended the import, later warnings are noise.
  if (messages.failed) return 1;
  if (messages.decoding) {
    va_list copy;
    va_copy(copy, args);
    bool harmless = false;
    try {
      harmless = HarmlessDecodingNote(FormatLibraryMessage(format, copy));
    } catch (...) {
    }
    va_end(copy);
    if (!harmless) {
      RecordFailure(messages, format, args);
      return 1;
    }
  }
  // One box per import: files with many odd tags would otherwise raise a box per tag.
  if (messages.warning_shown) return 1;
  messages.warning_shown = true;
  try {
    if (messages.context && messages.context->sink) {
      // A module named after the file says nothing the caption does not.
      const bool named = module && *module && messages.name != module;
      const std::string caption = std::string(named ? module : "TIFFLIB") + " Warning";
      messages.context->sink->ShowMessage(caption, MessageText(messages, format, args),
                                          MessageIcon::Information);
    }
  } catch (...) {
    // A warning that cannot be shown is dropped; reading goes on.
  }
  return 1;
}

// A gray picture of 16-bit samples with its alpha beside it in each pixel: libtiff's
// own routine for 16-bit gray leaves the alpha out, so this one packs it in. Gray
// comes through libtiff's map as its routines take it (the high byte); skews are in
// pixels.
void PutGrayAlpha16(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t,
                    std::uint32_t width, std::uint32_t height, std::int32_t from_skew,
                    std::int32_t to_skew, unsigned char* in) noexcept {
  std::uint32_t** const map = image->BWmap;
  for (; height > 0; --height) {
    const auto* samples = reinterpret_cast<const std::uint16_t*>(in);
    for (std::uint32_t x = 0; x < width; ++x, samples += 2) {
      const std::uint32_t alpha = samples[1] >> 8;
      *out++ = (map[samples[0] >> 8][0] & 0x00FFFFFFu) | alpha << 24;
    }
    out += to_skew;
    in += (static_cast<std::int64_t>(width) + from_skew) * 4;
  }
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct RasterFree {
  void operator()(std::uint32_t* raster) const { _TIFFfree(raster); }
};

tmsize_t AllocationLimit(std::uint64_t file_size) {
  const std::int64_t cap = INT64_MAX / kAllocationPerFileByte;
  const std::int64_t file_bytes =
      file_size > static_cast<std::uint64_t>(cap) ? cap : static_cast<std::int64_t>(file_size);
  return std::max(kAllocationFloor, file_bytes * kAllocationPerFileByte);
}

// The cap for a compressed picture: its decoded samples (all planes), or one tile
// of all planes when that is larger but not absurdly so; never below the file's cap.
tmsize_t DecodedAllocationLimit(TIFF* tiff, std::uint32_t height, tmsize_t file_limit) {
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::uint64_t planes =
      planar == PLANARCONFIG_SEPARATE ? std::max<std::uint16_t>(samples, 1) : 1;
  // Sides within the pixel limit and samples of at most 16 bits keep these far
  // from overflowing.
  std::uint64_t decoded = TIFFVStripSize64(tiff, height) * planes;
  if (TIFFIsTiled(tiff)) {
    decoded = std::max(decoded, std::min(TIFFTileSize64(tiff) * planes, decoded * kTileOverhang));
  }
  const std::uint64_t cap = decoded + kDecodedAllocationSlack;
  return std::max<tmsize_t>(file_limit, static_cast<tmsize_t>(std::min<std::uint64_t>(
                                            cap, static_cast<std::uint64_t>(INT64_MAX))));
}

// A CMYK picture the reader takes the samples of itself: four inks of 8 or 16
// bits, then perhaps extra samples, in either planar layout.
struct InkLayout {
  int bits = 8;
  std::uint16_t samples = 4;
  bool separate = false;
  // The fifth sample is alpha of this kind (associated or not); none when 0.
  std::uint16_t alpha = 0;
  // The orientation as the RGBA interface takes it: flips only.
  bool flip_rows = false;
  bool flip_columns = false;
};

// None when the picture is no such CMYK picture.
std::optional<InkLayout> InkLayoutOf(TIFF* tiff) {
  std::uint16_t photometric = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
      photometric != PHOTOMETRIC_SEPARATED) {
    return std::nullopt;
  }
  std::uint16_t inkset = INKSET_CMYK;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkset);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  std::uint16_t extra_count = 0;
  const std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  if (inkset != INKSET_CMYK || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT ||
      samples < 4 || samples - extra_count != 4) {
    return std::nullopt;
  }
  InkLayout layout;
  layout.bits = bits;
  layout.samples = samples;
  layout.separate = planar == PLANARCONFIG_SEPARATE;
  if (extra_count > 0 && extra &&
      (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
    layout.alpha = extra[0];
  }
  switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP:
      layout.flip_columns = true;
      break;
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
      layout.flip_columns = true;
      layout.flip_rows = true;
      break;
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT:
      layout.flip_rows = true;
      break;
    default:
      break;
  }
  return layout;
}

template <typename Sample>
Sample LoadSample(const std::uint8_t* at) {
  Sample v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// One row's inks, four to a pixel, and its alpha at 8 bits, from the row of each
// plane (one plane when contiguous). Inks under associated alpha are divided by it.
template <typename Sample>
void GatherInks(const InkLayout& layout, const std::uint8_t* const* planes, std::size_t width,
                Sample* cmyk, std::uint8_t* alpha) {
  constexpr std::uint64_t kMax = Sample(~Sample{0});
  const int taken = layout.alpha ? 5 : 4;
  for (std::size_t x = 0; x < width; ++x) {
    std::uint64_t v[5] = {0, 0, 0, 0, kMax};
    for (int s = 0; s < taken; ++s) {
      const std::uint8_t* at = layout.separate
                                   ? planes[s] + x * sizeof(Sample)
                                   : planes[0] + (x * layout.samples + s) * sizeof(Sample);
      v[s] = LoadSample<Sample>(at);
    }
    const std::uint64_t a = v[4];
    for (int s = 0; s < 4; ++s) {
      std::uint64_t ink = v[s];
      if (layout.alpha == EXTRASAMPLE_ASSOCALPHA) {
        ink = a == 0 ? 0 : std::min(kMax, (ink * kMax + a / 2) / a);
      }
      cmyk[4 * x + s] = static_cast<Sample>(ink);
    }
    alpha[x] = static_cast<std::uint8_t>(sizeof(Sample) == 1 ? a : (a + 128) / 257);
  }
}

class TiffReader : public PictureReader {
 public:
  explicit TiffReader(std::string name) : name_(std::move(name)) {}
  ~TiffReader() override { Release(); }

  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override;
  std::uint8_t* NextRow() override;
  void EndRead() noexcept override { Release(); }

 private:
  void Release() noexcept {
    raster_.reset();
    tiff_.reset();
    through_profile_.reset();
  }
  // Opens the source with the given cap on any one allocation of libtiff's.
  void Open(tmsize_t allocation_limit);
  // Decodes the picture into the raster, bottom row first.
  void ReadRaster(std::uint32_t width, std::uint32_t height);
  // The same for a CMYK picture converted through its profile.
  void ReadInks(const InkLayout& layout, std::uint32_t width, std::uint32_t height);
  // Decodes the rows [top, top + rows) of every plane into band, each plane's rows
  // plane_bytes apart and row_bytes long.
  void ReadBand(const InkLayout& layout, std::uint32_t top, std::uint32_t rows,
                std::size_t row_bytes, std::size_t plane_bytes, std::uint8_t* band,
                std::vector<std::uint8_t>& tile);
  // Refuses a buffer of ours larger than what libtiff may allocate at once.
  void CheckBufferSize(std::uint64_t bytes, std::uint32_t width, std::uint32_t height);
  // A raster sample composed over white by the raster's alpha.
  std::uint8_t OnWhite(std::uint32_t colour, std::uint32_t alpha) const;
  // Ends the import when libtiff has reported an error since the open.
  void CheckLibrary();
  [[noreturn]] void Fail(const std::string& message);
  void CheckDataPresent(std::uint32_t height);

  std::string name_;
  const ImportContext* context_ = nullptr;
  // Declared before the handle, which reads the one and may still report to the
  // other while it closes.
  TiffSource source_;
  TiffMessages messages_;
  std::unique_ptr<TIFF, TiffCloser> tiff_;
  std::unique_ptr<std::uint32_t, RasterFree> raster_;
  // The cap the file is open with.
  tmsize_t allocation_limit_ = 0;
  // Set for a CMYK picture with a usable CMYK profile.
  std::unique_ptr<CmykToSrgb> through_profile_;
  std::int64_t width_ = 0;
  std::int64_t next_row_ = -1;
  // How the raster's colour stands to its alpha: no alpha, colour already multiplied
  // by it (associated alpha, and unassociated alpha that libtiff multiplies in), or
  // colour as stored (a gray picture's unassociated alpha, which libtiff leaves).
  enum class RasterAlpha { kNone, kPremultiplied, kStraight };
  RasterAlpha alpha_ = RasterAlpha::kNone;
};

std::uint8_t TiffReader::OnWhite(std::uint32_t colour, std::uint32_t alpha) const {
  switch (alpha_) {
    case RasterAlpha::kPremultiplied:
      // Associated colour above its alpha is damage; it is held at white.
      return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, colour + 255 - alpha));
    case RasterAlpha::kStraight:
      return OverWhite(colour, alpha);
    case RasterAlpha::kNone:
      break;
  }
  return static_cast<std::uint8_t>(colour);
}

// TIFFReadRGBAImage's steps, so that the warnings of the decode itself can be told
// from those of setting it up, and the alpha is known as libtiff takes it.
void TiffReader::ReadRaster(std::uint32_t width, std::uint32_t height) {
  struct ImageEnd {
    TIFFRGBAImage image{};
    bool begun = false;
    ~ImageEnd() {
      if (begun) TIFFRGBAImageEnd(&image);
    }
  } rgba;
  TIFFRGBAImage& image = rgba.image;
  char refusal[1024] = "";
  rgba.begun = TIFFRGBAImageBegin(&image, tiff_.get(), 0, refusal) != 0;
  CheckLibrary();
  if (!rgba.begun) Fail(refusal[0] ? refusal : kUnknownFailureMessage);

  const bool gray = image.photometric == PHOTOMETRIC_MINISBLACK ||
                    image.photometric == PHOTOMETRIC_MINISWHITE;
  const bool gray_beside_alpha = gray && image.isContig && image.samplesperpixel == 2;
  if (image.alpha && gray_beside_alpha && image.bitspersample == 16) {
    image.put.contig = PutGrayAlpha16;
  }
  if (image.alpha == EXTRASAMPLE_ASSOCALPHA) {
    alpha_ = RasterAlpha::kPremultiplied;
  } else if (image.alpha == EXTRASAMPLE_UNASSALPHA) {
    alpha_ = gray_beside_alpha ? RasterAlpha::kStraight : RasterAlpha::kPremultiplied;
  }

  image.req_orientation = ORIENTATION_BOTLEFT;
  messages_.decoding = true;
  const int read = TIFFRGBAImageGet(&image, raster_.get(), width, height);
  messages_.decoding = false;
  CheckLibrary();
  if (!read) Fail(kUnknownFailureMessage);
}

std::string PictureMemoryMessage(std::uint32_t width, std::uint32_t height) {
  return "Not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) +
         " pixel picture";
}

void TiffReader::CheckBufferSize(std::uint64_t bytes, std::uint32_t width, std::uint32_t height) {
  if (bytes == 0 || bytes > static_cast<std::uint64_t>(allocation_limit_)) {
    Fail(PictureMemoryMessage(width, height));
  }
}

void TiffReader::ReadBand(const InkLayout& layout, std::uint32_t top, std::uint32_t rows,
                          std::size_t row_bytes, std::size_t plane_bytes, std::uint8_t* band,
                          std::vector<std::uint8_t>& tile) {
  TIFF* tiff = tiff_.get();
  const int planes = layout.separate ? layout.samples : 1;
  for (int plane = 0; plane < planes; ++plane) {
    std::uint8_t* const rows_of_plane = band + plane * plane_bytes;
    const auto sample = static_cast<std::uint16_t>(plane);
    if (!TIFFIsTiled(tiff)) {
      const std::uint32_t strip = TIFFComputeStrip(tiff, top, sample);
      const tmsize_t wanted = static_cast<tmsize_t>(rows * row_bytes);
      const tmsize_t read = TIFFReadEncodedStrip(tiff, strip, rows_of_plane, wanted);
      CheckLibrary();
      if (read < wanted) Fail(kDataMissingMessage);
      continue;
    }
    std::uint32_t tile_width = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
    const std::size_t tile_row_bytes = static_cast<std::size_t>(TIFFTileRowSize64(tiff));
    const std::size_t pixel_bytes = row_bytes / static_cast<std::size_t>(width_);
    for (std::uint32_t left = 0; left < width_; left += tile_width) {
      const std::uint32_t number = TIFFComputeTile(tiff, left, top, 0, sample);
      const tmsize_t read =
          TIFFReadEncodedTile(tiff, number, tile.data(), static_cast<tmsize_t>(tile.size()));
      CheckLibrary();
      if (read < static_cast<tmsize_t>(tile.size())) Fail(kDataMissingMessage);
      const std::size_t across =
          std::min<std::uint64_t>(tile_width, static_cast<std::uint64_t>(width_) - left);
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::memcpy(rows_of_plane + r * row_bytes + left * pixel_bytes,
                    tile.data() + r * tile_row_bytes, across * pixel_bytes);
      }
    }
  }
}

// The band's rows taken in file order; each lands in the raster where the RGBA
// interface puts it for the orientation, bottom row first.
void TiffReader::ReadInks(const InkLayout& layout, std::uint32_t width, std::uint32_t height) {
  TIFF* tiff = tiff_.get();
  const bool tiled = TIFFIsTiled(tiff);
  const std::size_t sample_bytes = static_cast<std::size_t>(layout.bits / 8);
  const std::size_t per_row_pixel = layout.separate ? 1 : layout.samples;
  const std::size_t row_bytes = std::size_t{width} * per_row_pixel * sample_bytes;
  // One plane's row as libtiff counts it must be what the samples take.
  if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) != row_bytes) {
    CheckLibrary();
    Fail(kUnknownFailureMessage);
  }
  std::uint32_t band_rows = 0;
  std::vector<std::uint8_t> tile;
  if (tiled) {
    std::uint32_t tile_width = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band_rows);
    const std::uint64_t tile_bytes = TIFFTileSize64(tiff);
    CheckLibrary();
    if (tile_width == 0 || band_rows == 0) Fail(kUnknownFailureMessage);
    CheckBufferSize(tile_bytes, width, height);
    tile.resize(static_cast<std::size_t>(tile_bytes));
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band_rows);
    if (band_rows == 0) band_rows = height;
  }
  band_rows = std::min(band_rows, height);
  const int planes = layout.separate ? layout.samples : 1;
  const std::size_t plane_bytes = band_rows * row_bytes;
  CheckBufferSize(std::uint64_t{plane_bytes} * planes, width, height);
  std::vector<std::uint8_t> band(plane_bytes * planes);
  std::vector<std::uint8_t> cmyk(layout.bits == 8 ? std::size_t{width} * 4 : 0);
  std::vector<std::uint16_t> cmyk16(layout.bits == 16 ? std::size_t{width} * 4 : 0);
  std::vector<std::uint8_t> alpha(width);
  std::vector<std::uint8_t> rgb(std::size_t{width} * 3);
  std::vector<const std::uint8_t*> plane_rows(static_cast<std::size_t>(planes));

  messages_.decoding = true;
  for (std::uint32_t top = 0; top < height; top += band_rows) {
    const std::uint32_t rows = std::min(band_rows, height - top);
    ReadBand(layout, top, rows, row_bytes, plane_bytes, band.data(), tile);
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (int p = 0; p < planes; ++p) {
        plane_rows[p] = band.data() + p * plane_bytes + r * row_bytes;
      }
      if (layout.bits == 16) {
        GatherInks(layout, plane_rows.data(), width, cmyk16.data(), alpha.data());
        through_profile_->Convert(cmyk16.data(), rgb.data(), width);
      } else {
        GatherInks(layout, plane_rows.data(), width, cmyk.data(), alpha.data());
        through_profile_->Convert(cmyk.data(), rgb.data(), width);
      }
      const std::uint32_t y = top + r;
      const std::uint32_t picture_row = layout.flip_rows ? height - 1 - y : y;
      std::uint32_t* out = raster_.get() + std::size_t{height - 1 - picture_row} * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* c = rgb.data() + 3 * x;
        const std::uint32_t a = alpha[x];
        out[layout.flip_columns ? width - 1 - x : x] =
            std::uint32_t{OverWhite(c[0], a)} | std::uint32_t{OverWhite(c[1], a)} << 8 |
            std::uint32_t{OverWhite(c[2], a)} << 16 | 0xFF000000u;
      }
    }
  }
  messages_.decoding = false;
}

void TiffReader::CheckLibrary() {
  if (!messages_.failed) return;
  if (!messages_.error_recorded) RaiseImportError(*context_, kUnknownFailureMessage);
  RaiseImportError(*context_, messages_.first_error);
}

void TiffReader::Fail(const std::string& message) {
  CheckLibrary();
  // Our own refusal counts as the import's error: nothing from libtiff follows it.
  messages_.failed = true;
  RaiseImportError(*context_, message);
}

// Uncompressed rows must all be in the file. Checking before the raster is
// allocated keeps a few hundred hostile bytes from claiming a gigabyte.
void TiffReader::CheckDataPresent(std::uint32_t height) {
  TIFF* tiff = tiff_.get();
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // One plane's rows; libtiff accounts for bit depth and chroma subsampling.
  const std::uint64_t plane_bytes = TIFFVStripSize64(tiff, height);
  CheckLibrary();
  const std::uint64_t planes =
      planar == PLANARCONFIG_SEPARATE ? std::max<std::uint16_t>(samples, 1) : 1;
  const std::uint64_t file_size = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
  if (plane_bytes > file_size / planes) Fail(kDataMissingMessage);
}

void TiffReader::Open(tmsize_t allocation_limit) {
  tiff_.reset();
  {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) RaiseImportError(*context_, "Insufficient memory to open the file");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffErrorHandler, &messages_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarningHandler, &messages_);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), allocation_limit);
    allocation_limit_ = allocation_limit;
    source_.position = 0;
    tiff_.reset(TIFFClientOpenExt(name_.c_str(), "r", &source_, SourceRead, SourceWrite, SourceSeek,
                                  SourceClose, SourceSize, SourceMap, SourceUnmap, options.get()));
  }
  CheckLibrary();
  if (!tiff_) Fail("Cannot open the file");
}

ReadStart TiffReader::BeginRead(MemoryStream& input, const ImportContext& context) {
  Release();
  context_ = &context;
  // The file begins where the input stands.
  source_ = TiffSource{};
  const std::int64_t left = StreamBytesLeft(input);
  source_.data = left > 0 ? input.Data() + input.Position() : nullptr;
  source_.size = static_cast<std::uint64_t>(left);
  messages_ = TiffMessages{};
  messages_.context = &context;
  messages_.name = name_;
  alpha_ = RasterAlpha::kNone;

  const tmsize_t file_limit = AllocationLimit(source_.size);
  Open(file_limit);
  TIFF* tiff = tiff_.get();

  // Schemes libtiff was built without are refused in the words used for them.
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  CheckLibrary();
  if (compression != COMPRESSION_NONE && !TIFFIsCODECConfigured(compression)) {
    Fail(CompressionRefusal(compression, TIFFIsTiled(tiff)));
  }

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  CheckLibrary();
  if (width == 0 || height == 0) Fail(kEmptyImageMessage);
  if (width > kMaxDimension || height > kMaxDimension) Fail(kTooLargeMessage);
  CheckPixelLimit(context, width, height);

  ReadStart start;
  std::uint32_t profile_size = 0;
  const std::uint8_t* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_size, &profile) && profile &&
      profile_size > 0) {
    start.icc_profile.assign(profile, profile + profile_size);
  }
  const std::optional<InkLayout> inks = InkLayoutOf(tiff);
  CheckLibrary();
  std::uint16_t photometric = 0;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) &&
      photometric == PHOTOMETRIC_SEPARATED) {
    start.icc_profile = UsableProfile(start.icc_profile);
    if (inks) {
      auto converter = std::make_unique<CmykToSrgb>(start.icc_profile, false, inks->bits);
      if (converter->Usable()) through_profile_ = std::move(converter);
    }
    // A profile of another colour space says nothing of these samples.
    if (ProfileSpaceOf(start.icc_profile) != ProfileSpace::Cmyk) start.icc_profile.clear();
  }

  // Refuse what the RGBA reader cannot take before sizing the raster for it.
  if (!through_profile_) {
    char refusal[1024] = "";
    const bool readable = TIFFRGBAImageOK(tiff, refusal);
    CheckLibrary();
    if (!readable) Fail(refusal[0] ? refusal : kUnknownFailureMessage);
  }
  if (compression == COMPRESSION_NONE) {
    CheckDataPresent(height);
  } else {
    // Opened again with room for the decoded strips; the directory reads as before
    // and any warning it gives has been shown already.
    Open(DecodedAllocationLimit(tiff, height, file_limit));
    tiff = tiff_.get();
    std::uint32_t again_width = 0;
    std::uint32_t again_height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &again_width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &again_height);
    CheckLibrary();
    if (again_width != width || again_height != height) Fail(kUnknownFailureMessage);
  }

  // Zeroed, so that no row the library skipped could hand out stale memory.
  const tmsize_t raster_bytes = static_cast<tmsize_t>(width) * static_cast<tmsize_t>(height) * 4;
  raster_.reset(static_cast<std::uint32_t*>(_TIFFmalloc(raster_bytes)));
  if (!raster_) Fail(PictureMemoryMessage(width, height));
  _TIFFmemset(raster_.get(), 0, raster_bytes);
  width_ = width;
  if (through_profile_) {
    ReadInks(*inks, width, height);
  } else {
    ReadRaster(width, height);
  }
  next_row_ = static_cast<std::int64_t>(height) - 1;
  start.width = static_cast<int>(width);
  start.height = static_cast<int>(height);
  return start;
}

// The raster's origin is the lower left corner, so its last row is the picture's
// top row. Each row is packed to RGB where it lies: output byte 3i + 2 comes
// before input pixel i + 1, so nothing still to be read is overwritten.
std::uint8_t* TiffReader::NextRow() {
  if (!raster_ || next_row_ < 0) RaiseImportError(*context_, kUnknownFailureMessage);
  std::uint32_t* pixels = raster_.get() + next_row_ * width_;
  auto* out = reinterpret_cast<std::uint8_t*>(pixels);
  for (std::int64_t i = 0; i < width_; ++i) {
    const std::uint32_t value = pixels[i];
    out[3 * i] = OnWhite(TIFFGetR(value), TIFFGetA(value));
    out[3 * i + 1] = OnWhite(TIFFGetG(value), TIFFGetA(value));
    out[3 * i + 2] = OnWhite(TIFFGetB(value), TIFFGetA(value));
  }
  --next_row_;
  return out;
}

}  // namespace

std::unique_ptr<PictureReader> MakeTiffReader(const std::string& name) {
  return std::make_unique<TiffReader>(name);
}

}  // namespace zentrik
