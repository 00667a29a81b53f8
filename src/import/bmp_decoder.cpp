// Uncompressed Windows and OS/2 BMP files with 8-bit colour-mapped or 24-bit
// pixels. Rows are stored bottom row first, so the whole pixel area is buffered
// (at the file's row width) and handed out from the top.
#include <jerror.h>

#include <algorithm>
#include <cstdint>

#include "base/reader_messages.h"
#include "import/bmp_targa_reader.h"
#include "import/reader_host.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::int32_t SignedLe32(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

constexpr int kFileHeaderSize = 14;
constexpr std::uint32_t kOs2HeaderSize = 12;
constexpr std::uint32_t kWindowsHeaderSize = 40;
constexpr std::uint32_t kOs2v2HeaderSize = 64;

class BmpDecoder : public PixelDecoder {
 public:
  void ReadHeader(ReaderHost& host) override;
  void AllocateBuffers(ReaderHost& host) override;
  std::uint8_t* NextRow(ReaderHost& host) override;

 private:
  void SkipBytes(ReaderHost& host, std::int64_t count);
  void LoadPixels(ReaderHost& host);

  int bits_ = 0;
  ColorMap map_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::int64_t file_row_bytes_ = 0;
  BottomUpRows image_;  // at the file's row width
  std::uint8_t* row_ = nullptr;
};

void BmpDecoder::ReadHeader(ReaderHost& host) {
  std::uint8_t file_header[kFileHeaderSize];
  host.ReadExact(file_header, sizeof(file_header));
  if (file_header[0] != 'B' || file_header[1] != 'M') host.Fail(JERR_BMP_NOT);
  const std::uint32_t pixel_offset = Le32(file_header + 10);

  std::uint8_t info[kOs2v2HeaderSize];
  host.ReadExact(info, 4);
  const std::uint32_t header_size = Le32(info);
  if (header_size < kOs2HeaderSize || header_size > kOs2v2HeaderSize) host.Fail(JERR_BMP_BADHEADER);
  host.ReadExact(info + 4, header_size - 4);

  int map_entry_size = 0;
  std::int32_t colors_used = 0;
  if (header_size == kOs2HeaderSize) {
    width_ = Le16(info + 4);
    height_ = Le16(info + 6);
    const std::uint32_t planes = Le16(info + 8);
    bits_ = static_cast<int>(Le16(info + 10));
    if (bits_ == 8) {
      map_entry_size = 3;
      host.Trace(JTRC_BMP_OS2_MAPPED, width_, height_);
    } else if (bits_ == 24) {
      host.Trace(JTRC_BMP_OS2, width_, height_);
    } else {
      host.Fail(JERR_BMP_BADDEPTH);
    }
    if (planes != 1) host.Fail(JERR_BMP_BADPLANES);
  } else if (header_size == kWindowsHeaderSize || header_size == kOs2v2HeaderSize) {
    const std::int32_t width = SignedLe32(info + 4);
    const std::int32_t height = SignedLe32(info + 8);
    const std::uint32_t planes = Le16(info + 12);
    bits_ = static_cast<int>(Le16(info + 14));
    const std::uint32_t compression = Le32(info + 16);
    const std::int32_t x_pixels_per_metre = SignedLe32(info + 24);
    const std::int32_t y_pixels_per_metre = SignedLe32(info + 28);
    colors_used = SignedLe32(info + 32);
    if (bits_ == 8) {
      map_entry_size = 4;
    } else if (bits_ != 24) {
      host.Fail(JERR_BMP_BADDEPTH);
    }
    if (planes != 1) host.Fail(JERR_BMP_BADPLANES);
    if (compression != 0) host.Fail(JERR_BMP_COMPRESSED);
    // Top-down rows (negative height) and negative widths are not read; refuse
    // them before anything is sized from them.
    if (width < 0 || height < 0) host.Refuse(kBmpNegativeSizeMessage);
    width_ = static_cast<std::uint32_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    host.Trace(bits_ == 8 ? JTRC_BMP_MAPPED : JTRC_BMP, width_, height_);
    host.SetDensity(x_pixels_per_metre, y_pixels_per_metre);
  } else {
    host.Fail(JERR_BMP_BADHEADER);
  }

  std::int64_t gap = std::int64_t{pixel_offset} - (std::int64_t{header_size} + kFileHeaderSize);
  if (map_entry_size > 0) {
    const int entries = colors_used <= 0 ? 256 : colors_used;
    if (colors_used > 256) host.Fail(JERR_BMP_BADCMAP);
    map_.Read(host, entries, map_entry_size);
    gap -= std::int64_t{entries} * map_entry_size;
  }
  if (gap < 0) host.Fail(JERR_BMP_BADHEADER);
  SkipBytes(host, gap);

  const std::int64_t samples = bits_ == 24 ? 3 * std::int64_t{width_} : std::int64_t{width_};
  file_row_bytes_ = (samples + 3) / 4 * 4;
  host.SetImage(width_, height_);
}

void BmpDecoder::SkipBytes(ReaderHost& host, std::int64_t count) {
  // Running out of bytes while skipping is the same failure whenever it happens.
  if (count > StreamBytesLeft(host.Input())) host.Fail(JERR_INPUT_EOF);
  std::uint8_t scratch[4096];
  while (count > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof(scratch)));
    host.ReadExact(scratch, n);
    count -= static_cast<std::int64_t>(n);
  }
}

void BmpDecoder::AllocateBuffers(ReaderHost& host) {
  // Uncompressed rows have a known size: a file too short for them would fail on
  // the first row anyway, so it fails before the picture buffer is taken.
  if (StreamBytesLeft(host.Input()) < file_row_bytes_ * height_) host.Fail(JERR_INPUT_EOF);
  image_.Allocate(host, static_cast<std::size_t>(file_row_bytes_), height_);
  row_ = host.AllocateRow(3 * static_cast<std::size_t>(width_));
}

void BmpDecoder::LoadPixels(ReaderHost& host) {
  for (std::uint32_t r = 0; r < height_; ++r) {
    const std::uint8_t* row = image_.FileRow(r);
    host.ReadExact(image_.FileRow(r), static_cast<std::size_t>(file_row_bytes_));
    if (bits_ == 8 && map_.Size() < 256) {
      const bool outside =
          std::any_of(row, row + width_, [this](std::uint8_t index) { return !map_.Holds(index); });
      if (outside) host.Refuse(kBmpIndexMessage);
    }
  }
  image_.filled = true;
}

std::uint8_t* BmpDecoder::NextRow(ReaderHost& host) {
  if (!image_.filled) LoadPixels(host);
  const std::uint8_t* in = image_.TakeTopRow();
  if (!in) return row_;
  std::uint8_t* out = row_;
  if (bits_ == 24) {
    for (std::uint32_t x = 0; x < width_; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else {
    for (std::uint32_t x = 0; x < width_; ++x, out += 3) {
      const auto& entry = map_[in[x]];
      out[0] = entry[0];
      out[1] = entry[1];
      out[2] = entry[2];
    }
  }
  return row_;
}

}  // namespace

std::unique_ptr<PixelDecoder> MakeBmpDecoder() { return std::make_unique<BmpDecoder>(); }

}  // namespace zentrik
