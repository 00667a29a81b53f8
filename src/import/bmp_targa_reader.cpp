// BmpTargaReader: the reader for every type but JPEG and TIFF. The first bytes of
// the data, never the type the user chose, decide between the BMP and the Targa
// decoder. One ReaderHost per import carries the errors and owns every buffer.
#include "import/bmp_targa_reader.h"

#include <jerror.h>

#include <algorithm>
#include <span>

#include "base/reader_messages.h"
#include "import/picture_reader.h"
#include "import/reader_host.h"
#include "import/report_error.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

class BmpTargaReader : public PictureReader {
 public:
  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override;
  std::uint8_t* NextRow() override;
  void EndRead() noexcept override;

 private:
  std::unique_ptr<ReaderHost> host_;
  // Holds pointers into the host's pool: released before the host.
  std::unique_ptr<PixelDecoder> decoder_;
};

ReadStart BmpTargaReader::BeginRead(MemoryStream& input, const ImportContext& context) {
  EndRead();
  host_ = std::make_unique<ReaderHost>(input, context);

  const int first = ReadStreamByte(input);
  if (first < 0) host_->Fail(JERR_INPUT_EMPTY);
  if (UnreadStreamByte(input) < 0) host_->Fail(JERR_UNGETC_FAILED);
  const std::int64_t left = StreamBytesLeft(input);
  const std::span<const std::uint8_t> head(
      input.Data() + input.Position(), static_cast<std::size_t>(std::min<std::int64_t>(left, 32)));
  const bool bmp_signature = head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
  // A Targa file starts with the length of its ID field: any byte. Its header
  // tells it apart; a first byte of 0 stays Targa, so that its header's faults are
  // told as Targa faults.
  if (bmp_signature) {
    decoder_ = MakeBmpDecoder();
  } else if (first == 0x00 || LooksLikeTargaHeader(head)) {
    decoder_ = MakeTargaDecoder();
  } else if (first == 0x42) {
    decoder_ = MakeBmpDecoder();
  } else {
    host_->Fail(JERR_UNKNOWN_FORMAT);
  }

  decoder_->ReadHeader(*host_);
  host_->Start();
  CheckPixelLimit(context, host_->ImageWidth(), host_->ImageHeight());
  decoder_->AllocateBuffers(*host_);
  ReadStart start;
  start.width = static_cast<int>(host_->ImageWidth());
  start.height = static_cast<int>(host_->ImageHeight());
  return start;
}

std::uint8_t* BmpTargaReader::NextRow() { return decoder_->NextRow(*host_); }

void BmpTargaReader::EndRead() noexcept {
  decoder_.reset();
  host_.reset();
}

}  // namespace

void ColorMap::Read(ReaderHost& host, int count, int entry_size, int first) {
  for (int i = 0; i < count; ++i) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    for (int k = 0; k < entry_size; ++k) bytes[k] = host.ReadByte();
    rgb_[first + i] = {bytes[2], bytes[1], bytes[0]};
  }
  SetRange(first, count);
}

void ColorMap::SetRange(int first, int count) {
  first_ = first;
  size_ = count;
}

void BottomUpRows::Allocate(ReaderHost& host, std::size_t row_bytes, std::uint32_t height) {
  rows_ = host.AllocateRows(row_bytes, height);
  height_ = height;
}

std::uint8_t* BottomUpRows::TakeTopRow() {
  if (delivered_ >= height_) return nullptr;
  return rows_[height_ - 1 - delivered_++];
}

std::unique_ptr<PictureReader> MakeBmpTargaReader() { return std::make_unique<BmpTargaReader>(); }

}  // namespace zentrik
