// PnmReader: the portable bitmap, graymap and pixmap formats, binary (P4, P5, P6)
// and plain text (P1, P2, P3); of a file holding several pictures only the first
// is read. Samples of any maximum value from 1 to 65535 (two bytes, most
// significant first, above 255 in the binary forms) are scaled to 0..255, rounded
// to nearest; in bitmaps 1 is black. The header is read and the size checked
// against the pixel limit, and the file is checked to be long enough for the
// picture it declares, before the picture is sized.
#include <cstdint>
#include <memory>
#include <string>

#include "import/picture_reader.h"
#include "import/report_error.h"
#include "import/rgb_picture.h"

namespace zentrik {
namespace {

constexpr const char* kBadHeaderMessage = "Not a PNM file, or its header is damaged";
constexpr const char* kTruncatedMessage = "Premature end of PNM file";
constexpr const char* kBadSampleMessage = "PNM sample value out of range";
constexpr const char* kEmptyMessage = "PNM image has no pixels";
constexpr const char* kUnknownFailureMessage = "The PNM picture could not be read";
// Larger header numbers are refused by the size check anyway.
constexpr std::int64_t kNumberCap = std::int64_t{1} << 40;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Reads the bytes of one file image: header numbers and plain-text samples skip
// whitespace and comments ('#' to the end of the line) before them.
class PnmScanner {
 public:
  PnmScanner(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  int Peek() const { return at_ < size_ ? data_[at_] : -1; }
  int Take() { return at_ < size_ ? data_[at_++] : -1; }
  std::size_t Left() const { return size_ - at_; }
  const std::uint8_t* Here() const { return data_ + at_; }
  void Skip(std::size_t n) { at_ += n; }

  void SkipSpaceAndComments() {
    while (true) {
      const int c = Peek();
      if (IsSpace(c)) {
        ++at_;
      } else if (c == '#') {
        while (Peek() >= 0 && Peek() != '\n' && Peek() != '\r') ++at_;
      } else {
        return;
      }
    }
  }

  // A decimal number, or -1 when none is there; digits stops after that many
  // (plain bitmaps need not separate their digits).
  std::int64_t Number(int digits = 0) {
    SkipSpaceAndComments();
    if (!IsDigit(Peek())) return -1;
    std::int64_t value = 0;
    int count = 0;
    while (IsDigit(Peek()) && (digits == 0 || count < digits)) {
      value = value * 10 + (Take() - '0');
      if (value > kNumberCap) value = kNumberCap;
      ++count;
    }
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class PnmReader : public WholePictureReader {
 public:
  PnmReader() : WholePictureReader(kUnknownFailureMessage) {}
  ReadStart BeginRead(MemoryStream& input, const ImportContext& context) override {
    const std::span<const std::uint8_t> bytes = StartRead(input, context);
    PnmScanner scan(bytes.data(), bytes.size());

    if (scan.Take() != 'P') RaiseImportError(context, kBadHeaderMessage);
    const int kind = scan.Take() - '0';
    if (kind < 1 || kind > 6 || !IsSpace(scan.Peek())) RaiseImportError(context, kBadHeaderMessage);
    const bool bitmap = kind == 1 || kind == 4;
    const bool binary = kind >= 4;
    const int channels = kind == 3 || kind == 6 ? 3 : 1;
    const std::int64_t width = scan.Number();
    const std::int64_t height = scan.Number();
    const std::int64_t maxval = bitmap ? 1 : scan.Number();
    if (width < 0 || height < 0 || maxval < 0) RaiseImportError(context, kBadHeaderMessage);
    if (maxval == 0 || maxval > 65535) RaiseImportError(context, kBadHeaderMessage);
    if (width == 0 || height == 0) RaiseImportError(context, kEmptyMessage);
    CheckPictureSize(context, width, height);
    // One whitespace byte ends the header of a binary file.
    if (binary && !IsSpace(scan.Take())) RaiseImportError(context, kBadHeaderMessage);

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t sample_bytes = maxval > 255 ? 2 : 1;
    const std::size_t row_bytes = bitmap && binary ? (w + 7) / 8 : w * channels * sample_bytes;
    // A plain-text sample takes at least one character (a bitmap digit) or two
    // (a number and its separator), the last one excepted.
    const std::size_t needed =
        binary ? row_bytes * h : w * h * channels * (bitmap ? 1 : 2) - (bitmap ? 0 : 1);
    if (scan.Left() < needed) RaiseImportError(context, kTruncatedMessage);

    picture_.Allocate(static_cast<int>(width), static_cast<int>(height));
    const auto scale = [maxval](std::int64_t v) {
      return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
    };
    for (std::size_t y = 0; y < h; ++y) {
      std::uint8_t* out = picture_.Row(static_cast<int>(y));
      const std::uint8_t* in = scan.Here();
      for (std::size_t x = 0; x < w; ++x) {
        for (int c = 0; c < channels; ++c) {
          std::int64_t v = 0;
          if (bitmap && binary) {
            v = (in[x / 8] >> (7 - x % 8)) & 1;
          } else if (binary) {
            const std::size_t i = (x * channels + c) * sample_bytes;
            v = sample_bytes == 2 ? in[i] << 8 | in[i + 1] : in[i];
          } else {
            v = scan.Number(bitmap ? 1 : 0);
            if (v < 0) {
              RaiseImportError(context, scan.Peek() < 0 ? kTruncatedMessage : kBadSampleMessage);
            }
          }
          if (v > maxval) RaiseImportError(context, kBadSampleMessage);
          const std::uint8_t value = bitmap ? (v ? 0 : 255) : scale(v);
          if (channels == 1) {
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = value;
          } else {
            out[3 * x + c] = value;
          }
        }
      }
      if (binary) scan.Skip(row_bytes);
    }
    ReadStart start;
    start.width = static_cast<int>(width);
    start.height = static_cast<int>(height);
    return start;
  }



 private:
};

}  // namespace

std::unique_ptr<PictureReader> MakePnmReader() { return std::make_unique<PnmReader>(); }

}  // namespace zentrik
