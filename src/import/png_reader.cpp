// PngReader: PNG files through libpng's simplified reading interface, which
// reports failures by return value (no longjmp crosses this code). Every colour
// type and bit depth, interlaced or not, arrives as 8-bit sRGB triplets; libpng
// honours the gAMA, cHRM, sRGB and iCCP chunks as its simplified interface does
// and scales 16-bit samples to 8 bits; any alpha (tRNS included) is composed over
// white here on those 8-bit values (OverWhite: rounded to nearest), as the other
// readers do. The header is read first, so that a picture above the
// pixel limit is refused before anything is decoded. libpng's warnings do not end
// the import and are not shown; its error message is the one the user sees.
//
// A 16-bit file without a gAMA or sRGB chunk (or a profile libpng knows as sRGB)
// would be taken by the simplified interface as linear light; every other program
// takes it as sRGB, as an 8-bit file is, and so does this reader, whatever else
// (cHRM, iCCP) the file carries.
//
// libpng's simplified interface merges the passes of an interlaced 16-bit file
// wrongly when it scales them to 8 bits: such a file is handed to libpng in its
// plain form, unfiltered and rewritten here (png_deinterlace.h), so that it
// decodes exactly as its non-interlaced twin.
//
// libpng sizes a chunk's buffer from its declared length before reading it, and
// inflates compressed text without a bound of its own: libpng is handed a copy of
// the file without its text chunks (which the picture does not need), and a chunk
// declared longer than what is left of the file is refused before libpng sees it.
//
// The iCCP chunk's profile is handed over as it is stored, inflated here with a
// bound of its own; a damaged one (checksum, compression, a size past the bound)
// is only no profile, never a failure of the import.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "import/picture_reader.h"
#include "import/png_deinterlace.h"
#include "import/report_error.h"
#include "import/rgb_picture.h"

namespace zentrik {
namespace {

constexpr const char* kUnknownFailureMessage = "The PNG library could not read the picture";

constexpr const char* kTruncatedMessage = "Premature end of PNG file";

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Far above any real profile.
constexpr std::size_t kMaxProfileBytes = std::size_t{16} << 20;

// The profile an iCCP chunk holds (chunk is its whole chunk, length to CRC): the
// keyword, a NUL, compression method 0 and a zlib stream. Empty when any of it is
// damaged.
std::vector<std::uint8_t> InflateProfile(const std::uint8_t* chunk, std::uint32_t length) {
  const std::uint8_t* body = chunk + 8;
  if (static_cast<std::uint32_t>(crc32(0, chunk + 4, length + 4)) != Be32(body + length)) return {};
  const auto* nul =
      static_cast<const std::uint8_t*>(std::memchr(body, 0, std::min<std::uint32_t>(length, 80)));
  if (!nul || nul == body || nul + 2 > body + length || nul[1] != 0) return {};
  const std::uint8_t* stream = nul + 2;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = static_cast<uInt>(body + length - stream);
  std::vector<std::uint8_t> profile;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t done = profile.size();
    if (done >= kMaxProfileBytes) break;
    profile.resize(std::min(kMaxProfileBytes, std::max<std::size_t>(done * 2, 4096)));
    z.next_out = profile.data() + done;
    z.avail_out = static_cast<uInt>(profile.size() - done);
    // Z_BUF_ERROR: the stream stops short of its end.
    status = inflate(&z, Z_NO_FLUSH);
    profile.resize(profile.size() - z.avail_out);
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  return profile;
}

// The file's chunks up to IEND, text chunks left out; false when a chunk's declared
// length runs past the end of the file. Anything shorter than a chunk is kept for
// libpng to judge. The first iCCP chunk before the image data gives the profile.
bool CopyForDecoding(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                     std::vector<std::uint8_t>& profile) {
  // Not a PNG file at all: libpng says so.
  if (png_sig_cmp(data, 0, std::min<std::size_t>(size, 8)) != 0 || size < 8) {
    out.assign(data, data + size);
    return true;
  }
  std::size_t at = 8;
  out.assign(data, data + at);
  bool look_for_profile = true;
  while (size - at >= 12) {
    const std::uint32_t length = Be32(data + at);
    if (length > size - at - 12) return false;
    const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
    const std::size_t end = at + 12 + length;
    if (type == "IDAT") look_for_profile = false;
    if (type == "iCCP" && look_for_profile) {
      profile = InflateProfile(data + at, length);
      look_for_profile = false;
    }
    if (type != "tEXt" && type != "zTXt" && type != "iTXt") {
      out.insert(out.end(), data + at, data + end);
    }
    at = end;
    if (type == "IEND") return true;
  }
  out.insert(out.end(), data + at, data + size);
  return true;
}

class PngReader : public WholePictureReader {
 public:
  PngReader() : WholePictureReader(kUnknownFailureMessage) {}
  ~PngReader() override { Release(); }

  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override {
    const std::span<const std::uint8_t> bytes = StartRead(input, context);
    image_.version = PNG_IMAGE_VERSION;
    ReadStart start;
    if (!CopyForDecoding(bytes.data(), bytes.size(), file_, start.icc_profile)) {
      RaiseImportError(context, kTruncatedMessage);
    }
    if (!png_image_begin_read_from_memory(&image_, file_.data(), file_.size())) Fail();
    CheckPictureSize(context, image_.width, image_.height);
    // 16 bits per sample: an interlaced file goes to libpng in its plain form.
    if (image_.format & PNG_FORMAT_FLAG_LINEAR) {
      std::vector<std::uint8_t> plain = DeinterlacedPng(file_);
      if (!plain.empty()) {
        png_image_free(&image_);
        image_ = png_image{};
        image_.version = PNG_IMAGE_VERSION;
        file_.swap(plain);
        std::vector<std::uint8_t>().swap(plain);
        if (!png_image_begin_read_from_memory(&image_, file_.data(), file_.size())) Fail();
      }
    }
    // Set after the header is read, which clears the flags.
    image_.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

    picture_.Allocate(static_cast<int>(image_.width), static_cast<int>(image_.height));
    if (image_.format & PNG_FORMAT_FLAG_ALPHA) {
      ReadWithAlpha();
    } else {
      image_.format = PNG_FORMAT_RGB;
      if (!png_image_finish_read(&image_, nullptr, picture_.Row(0),
                                 static_cast<png_int_32>(picture_.RowBytes()), nullptr)) {
        Fail();
      }
    }
    start.width = picture_.Width();
    start.height = picture_.Height();
    return start;
  }

  void EndRead() noexcept override { Release(); }

 private:
  // 8-bit sRGB with straight alpha, composed here as the other readers compose.
  void ReadWithAlpha() {
    image_.format = PNG_FORMAT_RGBA;
    const std::size_t width = image_.width;
    std::vector<std::uint8_t> rgba(width * 4 * image_.height);
    if (!png_image_finish_read(&image_, nullptr, rgba.data(), static_cast<png_int_32>(width * 4),
                               nullptr)) {
      Fail();
    }
    for (int y = 0; y < picture_.Height(); ++y) {
      RgbaRowOverWhite(rgba.data() + static_cast<std::size_t>(y) * width * 4, picture_.Row(y),
                       width);
    }
  }

  void Release() noexcept {
    png_image_free(&image_);
    image_ = png_image{};
    picture_.Release();
    std::vector<std::uint8_t>().swap(file_);
  }

  [[noreturn]] void Fail() {
    const std::string message = (image_.warning_or_error & PNG_IMAGE_ERROR) && image_.message[0]
                                    ? image_.message
                                    : kUnknownFailureMessage;
    Release();
    RaiseImportError(*context_, message);
  }

  png_image image_{};
  // What libpng reads; it must outlive the image.
  std::vector<std::uint8_t> file_;
};

}  // namespace

std::unique_ptr<PictureReader> MakePngReader() { return std::make_unique<PngReader>(); }

}  // namespace zentrik
