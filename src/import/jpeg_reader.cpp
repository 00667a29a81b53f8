#include "import/picture_reader.h"

#include "import/report_error.h"

namespace zentrik {
namespace {

class PendingReader : public PictureReader {
 public:
  void BeginRead(PictureState& state) override { RaiseError(state, "Unsupported file format"); }
  std::uint8_t* NextRow(PictureState&) override { return nullptr; }
  void EndRead(PictureState&) noexcept override {}
};

}  // namespace

std::unique_ptr<PictureReader> MakeJpegReader() { return std::make_unique<PendingReader>(); }

}  // namespace zentrik
