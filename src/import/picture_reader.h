// PictureReader: what ImportPicture needs of a reader. BeginRead checks the header
// and sets PictureWidth and PictureHeight (refusing pictures above the pixel limit
// before sizing anything); NextRow gives the next row, top row first, as width
// triplets red, green, blue in a buffer the reader owns until the next call (the
// caller may change it); EndRead releases everything and is safe after a failure
// at any point. Failures are reported through ReportError and raised as ImportAbort.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zentrik {

struct PictureState;

enum class ImageFileType : std::uint8_t { Bmp = 1, Jpeg = 2, Tiff = 3, Targa = 4, AutoDetect = 5 };

class PictureReader {
 public:
  virtual ~PictureReader() = default;
  virtual void BeginRead(PictureState& state) = 0;
  virtual std::uint8_t* NextRow(PictureState& state) = 0;
  virtual void EndRead(PictureState& state) noexcept = 0;
  // True when the source has one component (only the JPEG reader says so).
  virtual bool OneComponent() const { return false; }
};

std::unique_ptr<PictureReader> MakeBmpTargaReader();
std::unique_ptr<PictureReader> MakeJpegReader();
// The TIFF reader opens the file itself by name.
std::unique_ptr<PictureReader> MakeTiffReader(const std::string& name);

}  // namespace zentrik
