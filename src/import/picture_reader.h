// PictureReader: what ImportPicture needs of a reader. BeginRead reads from the
// input stream, checks the header and gives the picture's size (refusing pictures
// above the context's pixel limit before sizing anything); NextRow gives the next
// row, top row first, as width triplets red, green, blue in a buffer the reader
// owns until the next call (the caller may change it); EndRead releases everything
// and is safe after a failure at any point. The stream and the context must
// outlive the read. Failures are raised as ImportAbort with the context's caption;
// the reader shows none of them itself.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/memory_stream.h"
#include "import/import_context.h"

namespace zentrik {

// The numbers are the open dialog's filter index and stay as they are.
enum class ImageFileType : std::uint8_t {
  Bmp = 1,
  Jpeg = 2,
  Tiff = 3,
  Targa = 4,
  AutoDetect = 5,
  Png = 6,
  Webp = 7,
  Heif = 8,
  Pnm = 9,
};

// What BeginRead found.
struct ReadStart {
  int width = 0;
  int height = 0;
  // True when the source has one component (only the JPEG reader says so).
  bool one_component = false;
  // What the file says beside its pixels; any reader may fill these. The
  // embedded colour profile (ICC bytes, empty without one); the orientation the
  // rows are stored in, numbered as EXIF does (1 upright, 2..8 mirrored or
  // turned), which the import undoes; the EXIF and XMP packets as APP1 payloads.
  std::vector<std::uint8_t> icc_profile;
  int orientation = 1;
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;
};

class PictureReader {
 public:
  virtual ~PictureReader() = default;
  virtual ReadStart BeginRead(MemoryStream& input, const ImportContext& context) = 0;
  virtual std::uint8_t* NextRow() = 0;
  virtual void EndRead() noexcept = 0;
};

std::unique_ptr<PictureReader> MakeBmpTargaReader();
// True when the first bytes of a file (at least the 18 of a header) hold a Targa
// header this program reads: colour-map type, image type, sizes and depths that
// fit together.
bool LooksLikeTargaHeader(std::span<const std::uint8_t> head);
std::unique_ptr<PictureReader> MakeJpegReader();
// The TIFF reader reads the stream; the name is the one libtiff knows the file by.
std::unique_ptr<PictureReader> MakeTiffReader(const std::string& name);
std::unique_ptr<PictureReader> MakePngReader();
std::unique_ptr<PictureReader> MakeWebpReader();
// HEIC and AVIF files.
std::unique_ptr<PictureReader> MakeHeifReader();
// PBM, PGM and PPM files, binary and plain text.
std::unique_ptr<PictureReader> MakePnmReader();

}  // namespace zentrik
