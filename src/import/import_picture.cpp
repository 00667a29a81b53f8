#include "import/import_picture.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "base/working_bitmap.h"
#include "import/colour_profile.h"
#include "import/report_error.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

constexpr const char* kNotEnoughMemoryMessage = "Not enough memory to open the picture";
constexpr const char* kUnknownFailureMessage = "The picture could not be opened";
// As many first bytes as file type detection looks at: room for the 28 first
// compatible brands of an ftyp box.
constexpr std::int64_t kDetectionBytes = 128;

std::unique_ptr<PictureReader> MakeReader(ImageFileType type, const std::string& name) {
  switch (type) {
    case ImageFileType::Jpeg:
      return MakeJpegReader();
    case ImageFileType::Tiff:
      return MakeTiffReader(name);
    case ImageFileType::Png:
      return MakePngReader();
    case ImageFileType::Webp:
      return MakeWebpReader();
    case ImageFileType::Heif:
      return MakeHeifReader();
    case ImageFileType::Pnm:
      return MakePnmReader();
    // Covers BMP, Targa and whatever else is not listed; that reader looks at the first bytes
    // itself to choose its decoder.
    default:
      return MakeBmpTargaReader();
  }
}

// Rows arrive top row first and are written bottom-up, so the first write grows
// the stream to its final size at once.
void AssembleRows(MemoryStream& bitmap, std::int64_t width, std::int64_t height,
                  PictureReader& reader) {
  const std::int64_t stride = WorkingBitmapStride(width);
  const std::size_t row_bytes = static_cast<std::size_t>(3 * width);
  const std::uint8_t padding[4] = {0, 0, 0, 0};
  const std::size_t pad = static_cast<std::size_t>(stride - 3 * width);
  bitmap.Reserve(kWorkingBitmapHeaderSize + stride * height);
  // k is the row's place in the file: with height 3, the first row delivered goes to file row 2
  // and the last to file row 0.
  for (std::int64_t k = height - 1; k >= 0; --k) {
    std::uint8_t* row = reader.NextRow();
    // Readers deliver red, green, blue and the bitmap stores blue, green, red. The swap is done in
    // place, so it alters the reader's own row buffer.
    for (std::size_t i = 0; i < row_bytes; i += 3) std::swap(row[i], row[i + 2]);
    bitmap.Seek(kWorkingBitmapHeaderSize + stride * k);
    bitmap.Write(row, row_bytes);
    if (pad) bitmap.Write(padding, pad);
  }
}

// Where the source pixel (x, y) of a width x height picture stored in the given
// orientation lies in the upright picture.
struct Placement {
  std::int64_t x;
  std::int64_t y;
};
// For orientations 5 to 8, x and y trade roles and the upright picture is height x width. For
// example, orientation 6 with a 4 x 3 source sends pixel (0, 0) to (3 - 1 - 0, 0) = (2, 0), the
// top right corner of the 3 x 4 result.
Placement Upright(int orientation, std::int64_t x, std::int64_t y, std::int64_t width,
                  std::int64_t height) {
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {height - 1 - y, x};
    case 7:
      return {height - 1 - y, width - 1 - x};
    case 8:
      return {y, width - 1 - x};
    default:
      return {x, y};
  }
}

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// AssembleRows for a source stored mirrored or turned: each pixel goes to its
// upright place. width and height are the upright size; the source is
// source_width x source_height.
void AssembleOrientedRows(MemoryStream& bitmap, std::int64_t width, std::int64_t height,
                          PictureReader& reader, int orientation, std::int64_t source_width,
                          std::int64_t source_height) {
  const std::int64_t stride = WorkingBitmapStride(width);
  // Pixels land in scattered order, so the stream needs its full size before the first one is
  // stored, and the pointer is taken only after that.
  bitmap.SetSize(kWorkingBitmapHeaderSize + stride * height);
  std::uint8_t* pixels = bitmap.Data() + kWorkingBitmapHeaderSize;
  for (std::int64_t y = 0; y < source_height; ++y) {
    const std::uint8_t* row = reader.NextRow();
    for (std::int64_t x = 0; x < source_width; ++x) {
      const Placement at = Upright(orientation, x, y, source_width, source_height);
      // Flips the upright row to bottom-up order. With upright height 4, a pixel placed at (2, 0)
      // goes to file row 3, byte 6 of that row.
      std::uint8_t* target = pixels + stride * (height - 1 - at.y) + 3 * at.x;
      target[0] = row[3 * x + 2];
      target[1] = row[3 * x + 1];
      target[2] = row[3 * x];
    }
  }
}

}  // namespace

// The first matching handler wins, so bad_alloc has to come before std::exception, its base class,
// to get its own message. A CoreError keeps the caption it was raised with; the other cases take
// the given one.
ImportAbort ImportFailureOf(std::exception_ptr failure, const std::string& caption) {
  try {
    std::rethrow_exception(failure);
  } catch (const CoreError& e) {
    return ImportAbort(e.what(), e.caption);
  } catch (const std::bad_alloc&) {
    return ImportAbort(kNotEnoughMemoryMessage, caption);
  } catch (const std::exception& e) {
    return ImportAbort(e.what(), caption);
  } catch (...) {
    return ImportAbort(kUnknownFailureMessage, caption);
  }
}

namespace {

// Signatures that need more than the first byte; checked before the first-byte table.
bool IsPng(std::string_view head) { return head.starts_with("\x89PNG\r\n\x1a\n"); }
bool IsWebp(std::string_view head) {
  return head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP";
}
// An ISO base media file whose ftyp box names a brand of still pictures (HEIF,
// whatever its codec, and AVIF) as its major brand or among the compatible brands
// that follow, as far as the first bytes go: files of a newer brand list an older
// one there. Which codecs libheif can decode is for libheif to say.
bool IsHeif(std::string_view head) {
  if (head.size() < 12 || head.substr(4, 4) != "ftyp") return false;
  static constexpr std::string_view kBrands[] = {
      "mif1", "mif2", "mif3", "msf1", "miaf", "heic", "heix", "heim", "heis", "hevc", "hevx",
      "hevm", "hevs", "avif", "avis", "avci", "avcs", "jpeg", "jpgs", "j2ki", "j2is", "vvic",
      "vvis"};
  auto known = [](std::string_view brand) {
    for (const std::string_view b : kBrands) {
      if (brand == b) return true;
    }
    return false;
  };
  if (known(head.substr(8, 4))) return true;
  // Size, type, major brand and minor version come before the compatible brands.
  const std::uint32_t box_size = static_cast<std::uint8_t>(head[0]) << 24 |
                                 static_cast<std::uint8_t>(head[1]) << 16 |
                                 static_cast<std::uint8_t>(head[2]) << 8 |
                                 static_cast<std::uint8_t>(head[3]);
  const std::size_t end = std::min<std::size_t>(head.size(), box_size);
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (known(head.substr(at, 4))) return true;
  }
  return false;
}
bool IsPnm(std::string_view head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         std::string_view(" \t\n\r\v\f").find(head[2]) != std::string_view::npos;
}

}  // namespace

// Goes from the most specific evidence to the weakest: long signatures, then a plausible Targa
// header, then the first byte alone. AutoDetect as the result means that nothing matched.
ImageFileType DetectImageFileType(std::span<const std::uint8_t> head) {
  if (head.empty()) return ImageFileType::AutoDetect;
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
  if (IsPng(bytes)) return ImageFileType::Png;
  if (IsWebp(bytes)) return ImageFileType::Webp;
  if (IsHeif(bytes)) return ImageFileType::Heif;
  if (IsPnm(bytes)) return ImageFileType::Pnm;
  // Before the first-byte checks: a Targa file may start with any byte.
  if (LooksLikeTargaHeader(head)) return ImageFileType::Targa;
  switch (head[0]) {
    case 0x00:
      return ImageFileType::Targa;
    case 0x42:
      return ImageFileType::Bmp;
    case 0x49:
    case 0x4D:
      return ImageFileType::Tiff;
    case 0xFF:
      return ImageFileType::Jpeg;
    default:
      return ImageFileType::AutoDetect;
  }
}

ImportedPicture ReadPicture(MemoryStream& input, const ImportContext& context, ImageFileType type,
                            const std::string& name) {
  if (type == ImageFileType::AutoDetect) {
    const std::int64_t left = std::min<std::int64_t>(StreamBytesLeft(input), kDetectionBytes);
    type = DetectImageFileType({input.Data() + input.Position(), static_cast<std::size_t>(left)});
    if (type == ImageFileType::AutoDetect) throw ImportAbort(kUnrecognizedFormatMessage, context.caption);
  }

  ImportedPicture picture;
  picture.type = type;
  std::unique_ptr<PictureReader> reader;
  try {
    picture.bitmap = std::make_unique<MemoryStream>();
    MemoryStream& bitmap = *picture.bitmap;
    const auto empty_header = WorkingBitmapHeader(0, 0);
    bitmap.Write("BM", 2);
    bitmap.Write(empty_header.data(), empty_header.size());

    reader = MakeReader(type, name);
    const ReadStart start = reader->BeginRead(input, context);
    const int orientation = start.orientation >= 1 && start.orientation <= 8 ? start.orientation : 1;
    const bool swap = SwapsSides(orientation);
    picture.width = swap ? start.height : start.width;
    picture.height = swap ? start.width : start.height;
    if (type == ImageFileType::Jpeg) picture.one_component = start.one_component;
    // Every reader checks before it allocates; this guards the bitmap itself.
    CheckPixelLimit(context, picture.width, picture.height);
    if (orientation == 1) {
      AssembleRows(bitmap, picture.width, picture.height, *reader);
    } else {
      AssembleOrientedRows(bitmap, picture.width, picture.height, *reader, orientation,
                           start.width, start.height);
    }
    picture.icc_profile = UsableProfile(start.icc_profile);
    picture.output_profiles = OutputProfilesFor(picture.icc_profile);
    picture.exif = start.exif;
    picture.xmp = start.xmp;
    picture.orientation = orientation;
    reader->EndRead();
    reader.reset();

    const auto header = WorkingBitmapHeader(picture.width, picture.height);
    bitmap.Seek(kBitmapHeaderOffset);
    bitmap.Write(header.data(), header.size());
    bitmap.Seek(0);
  } catch (...) {
    // Every failure comes back with a message, so that no failed import goes unexplained.
    if (reader) reader->EndRead();
    throw ImportFailureOf(std::current_exception(), context.caption);
  }
  return picture;
}

// Puts the name in the folder of the given file: "pics/a.jpg" gives "pics/ClipBoard", and a name
// without a folder gives just "ClipBoard".
std::string ClipboardFileName(const std::string& open_file_name) {
  return FolderPart(open_file_name) + "ClipBoard";
}

// Both kinds of slash separate; a path that ends in one gives an empty name.
std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the closing slash, so that FolderPart followed by FileNamePart gives back the whole path.
std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace zentrik
