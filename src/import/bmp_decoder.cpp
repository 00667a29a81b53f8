// Windows BMP files (the 40-byte header and its 52, 56, 108 and 124-byte
// successors) and OS/2 files (12, 16 and 64-byte headers): 1, 2, 4 and 8-bit
// colour-mapped pixels, 16 and 32-bit pixels (5-5-5 and 8-8-8 by default, or bit
// fields, alpha put on white) and 24-bit pixels; uncompressed or run-length
// encoded (8 and 4 bits); rows bottom row first or, uncompressed, top row first.
// The whole pixel area is buffered, uncompressed at the file's row width,
// run-length as one colour index per pixel, and handed out from the top.
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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
constexpr std::uint32_t kOs2v2ShortHeaderSize = 16;
constexpr std::uint32_t kWindowsHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;  // with the colour masks
constexpr std::uint32_t kV3HeaderSize = 56;  // and the alpha mask
constexpr std::uint32_t kOs2v2HeaderSize = 64;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;  // on OS/2 2.x: Huffman coding
constexpr std::uint32_t kJpeg = 4;       // on OS/2 2.x: 24-bit run-length
constexpr std::uint32_t kPng = 5;
constexpr std::uint32_t kAlphaBitFields = 6;

bool KnownHeaderSize(std::uint32_t size) {
  switch (size) {
    case kOs2HeaderSize:
    case kOs2v2ShortHeaderSize:
    case kWindowsHeaderSize:
    case kV2HeaderSize:
    case kV3HeaderSize:
    case kOs2v2HeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
      return true;
    default:
      return false;
  }
}

// One colour (or alpha) field of a 16 or 32-bit pixel, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  void Set(std::uint32_t m) {
    mask = m;
    shift = m ? std::countr_zero(m) : 0;
    max = m >> shift;
  }
  bool Contiguous() const { return (max & (max + 1)) == 0; }
  std::uint8_t Scale(std::uint32_t pixel) const {
    if (!mask) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

class BmpDecoder : public PixelDecoder {
 public:
  void ReadHeader(ReaderHost& host) override;
  void AllocateBuffers(ReaderHost& host) override;
  std::uint8_t* NextRow(ReaderHost& host) override;

 private:
  void ReadMasks(ReaderHost& host, const std::uint8_t* info, std::uint32_t header_size,
                 std::uint32_t compression, std::int64_t& gap);
  void SkipBytes(ReaderHost& host, std::int64_t count);
  void LoadPixels(ReaderHost& host);
  void DecodeRunLength(ReaderHost& host);
  void PutIndex(ReaderHost& host, std::uint32_t x, std::uint32_t y, std::uint8_t index);
  std::uint8_t IndexAt(const std::uint8_t* row, std::uint32_t x) const;

  int bits_ = 0;
  bool mapped_ = false;
  bool run_length_ = false;
  bool top_down_ = false;
  Channel red_, green_, blue_, alpha_;
  ColorMap map_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::int64_t file_row_bytes_ = 0;
  BottomUpRows image_;  // file rows in file order; run-length: one index per pixel
  std::uint32_t delivered_ = 0;
  std::uint8_t* row_ = nullptr;
};

void BmpDecoder::ReadHeader(ReaderHost& host) {
  std::uint8_t file_header[kFileHeaderSize];
  host.ReadExact(file_header, sizeof(file_header));
  if (file_header[0] != 'B' || file_header[1] != 'M') host.Fail(JERR_BMP_NOT);
  const std::uint32_t pixel_offset = Le32(file_header + 10);

  // Fields a short header lacks read as 0.
  std::uint8_t info[kV5HeaderSize];
  std::memset(info, 0, sizeof(info));
  host.ReadExact(info, 4);
  const std::uint32_t header_size = Le32(info);
  if (header_size < kOs2HeaderSize || header_size > kV5HeaderSize ||
      (header_size > kOs2v2HeaderSize && !KnownHeaderSize(header_size))) {
    host.Fail(JERR_BMP_BADHEADER);
  }
  host.ReadExact(info + 4, header_size - 4);
  if (!KnownHeaderSize(header_size)) host.Fail(JERR_BMP_BADHEADER);

  std::int64_t gap = std::int64_t{pixel_offset} - (std::int64_t{header_size} + kFileHeaderSize);
  int map_entry_size = 0;
  std::int32_t colors_used = 0;
  if (header_size == kOs2HeaderSize) {
    width_ = Le16(info + 4);
    height_ = Le16(info + 6);
    const std::uint32_t planes = Le16(info + 8);
    bits_ = static_cast<int>(Le16(info + 10));
    if (bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8) {
      map_entry_size = 3;
      host.Trace(JTRC_BMP_OS2_MAPPED, width_, height_);
    } else if (bits_ == 24) {
      host.Trace(JTRC_BMP_OS2, width_, height_);
    } else {
      host.Refuse(kBmpOs2DepthMessage);
    }
    if (planes != 1) host.Fail(JERR_BMP_BADPLANES);
  } else {
    const std::int32_t width = SignedLe32(info + 4);
    const std::int32_t height = SignedLe32(info + 8);
    const std::uint32_t planes = Le16(info + 12);
    bits_ = static_cast<int>(Le16(info + 14));
    const std::uint32_t compression = Le32(info + 16);
    const std::int32_t x_pixels_per_metre = SignedLe32(info + 24);
    const std::int32_t y_pixels_per_metre = SignedLe32(info + 28);
    colors_used = SignedLe32(info + 32);
    const bool os2 = header_size == kOs2v2HeaderSize || header_size == kOs2v2ShortHeaderSize;
    switch (bits_) {
      case 1:
      case 2:
      case 4:
      case 8:
        map_entry_size = 4;
        break;
      case 16:
      case 24:
      case 32:
        break;
      default:
        // A JPEG or PNG picture inside a BMP file has no depth of its own.
        if (bits_ == 0 && (compression == kJpeg || compression == kPng)) {
          host.Fail(JERR_BMP_COMPRESSED);
        }
        host.Refuse(kBmpDepthMessage);
    }
    if (planes != 1) host.Fail(JERR_BMP_BADPLANES);
    if (compression == kRle8 || compression == kRle4) {
      if (bits_ != (compression == kRle8 ? 8 : 4)) host.Refuse(kBmpRleDepthMessage);
      run_length_ = true;
    } else if (!os2 && (compression == kBitFields || compression == kAlphaBitFields)) {
      if (bits_ != 16 && bits_ != 32) host.Refuse(kBmpBitFieldsDepthMessage);
    } else if (compression != kRgb) {
      host.Fail(JERR_BMP_COMPRESSED);
    }
    // A negative height stores the rows top row first; a negative width means nothing.
    if (width < 0) host.Refuse(kBmpNegativeSizeMessage);
    top_down_ = height < 0;
    if (top_down_ && run_length_) host.Refuse(kBmpRleTopDownMessage);
    width_ = static_cast<std::uint32_t>(width);
    height_ = static_cast<std::uint32_t>(top_down_ ? -std::int64_t{height} : height);
    host.Trace(map_entry_size > 0 ? JTRC_BMP_MAPPED : JTRC_BMP, width_, height_);
    host.SetDensity(x_pixels_per_metre, y_pixels_per_metre);
    if (bits_ == 16 || bits_ == 32) ReadMasks(host, info, header_size, compression, gap);
  }
  mapped_ = map_entry_size > 0;

  if (mapped_) {
    const int entries = colors_used <= 0 ? 1 << bits_ : colors_used;
    if (colors_used > 256) host.Fail(JERR_BMP_BADCMAP);
    map_.Read(host, entries, map_entry_size);
    gap -= std::int64_t{entries} * map_entry_size;
  }
  if (gap < 0) host.Fail(JERR_BMP_BADHEADER);
  SkipBytes(host, gap);

  file_row_bytes_ = (std::int64_t{width_} * bits_ + 31) / 32 * 4;
  host.SetImage(width_, height_);
}

void BmpDecoder::ReadMasks(ReaderHost& host, const std::uint8_t* info, std::uint32_t header_size,
                           std::uint32_t compression, std::int64_t& gap) {
  if (compression == kRgb) {
    if (bits_ == 16) {
      red_.Set(0x7C00);
      green_.Set(0x03E0);
      blue_.Set(0x001F);
    } else {
      red_.Set(0xFF0000);
      green_.Set(0x00FF00);
      blue_.Set(0x0000FF);
    }
    alpha_.Set(0);  // the fourth byte of a 32-bit pixel is ignored
    return;
  }
  std::uint8_t masks[16] = {};
  if (header_size == kWindowsHeaderSize) {
    // The masks follow the header.
    const std::size_t count = compression == kAlphaBitFields ? 16 : 12;
    host.ReadExact(masks, count);
    gap -= static_cast<std::int64_t>(count);
  } else {
    std::memcpy(masks, info + 40, header_size >= kV3HeaderSize ? 16 : 12);
  }
  red_.Set(Le32(masks));
  green_.Set(Le32(masks + 4));
  blue_.Set(Le32(masks + 8));
  alpha_.Set(Le32(masks + 12));
  const std::uint32_t all = red_.mask | green_.mask | blue_.mask | alpha_.mask;
  const std::uint32_t sum = std::popcount(red_.mask) + std::popcount(green_.mask) +
                            std::popcount(blue_.mask) + std::popcount(alpha_.mask);
  const bool fits = bits_ == 32 || all <= 0xFFFF;
  if (!red_.mask || !green_.mask || !blue_.mask || !fits ||
      static_cast<std::uint32_t>(std::popcount(all)) != sum || !red_.Contiguous() ||
      !green_.Contiguous() || !blue_.Contiguous() || !alpha_.Contiguous()) {
    host.Refuse(kBmpBitFieldsMessage);
  }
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
  if (run_length_) {
    // The shortest run-length data is one end-of-picture code.
    if (StreamBytesLeft(host.Input()) < 2) host.Fail(JERR_INPUT_EOF);
    image_.Allocate(host, width_, height_);
  } else {
    // Uncompressed rows have a known size: a file too short for them would fail on
    // the first row anyway, so it fails before the picture buffer is taken.
    if (StreamBytesLeft(host.Input()) < file_row_bytes_ * height_) host.Fail(JERR_INPUT_EOF);
    image_.Allocate(host, static_cast<std::size_t>(file_row_bytes_), height_);
  }
  row_ = host.AllocateRow(3 * static_cast<std::size_t>(width_));
}

std::uint8_t BmpDecoder::IndexAt(const std::uint8_t* row, std::uint32_t x) const {
  switch (bits_) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 2:
      return (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
    case 4:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

void BmpDecoder::LoadPixels(ReaderHost& host) {
  if (run_length_) {
    DecodeRunLength(host);
  } else {
    for (std::uint32_t r = 0; r < height_; ++r) {
      const std::uint8_t* row = image_.FileRow(r);
      host.ReadExact(image_.FileRow(r), static_cast<std::size_t>(file_row_bytes_));
      if (mapped_ && map_.Size() < (1 << bits_)) {
        for (std::uint32_t x = 0; x < width_; ++x) {
          if (!map_.Holds(IndexAt(row, x))) host.Refuse(kBmpIndexMessage);
        }
      }
    }
  }
  image_.filled = true;
}

void BmpDecoder::PutIndex(ReaderHost& host, std::uint32_t x, std::uint32_t y, std::uint8_t index) {
  if (x >= width_) return;
  if (!map_.Holds(index)) host.Refuse(kBmpIndexMessage);
  image_.FileRow(y)[x] = index;
}

// Pixels the codes skip (by a delta, an early end of line or of the picture)
// take colour index 0. Every code is checked against the picture before it
// writes, and the data ends at the end-of-picture code or once the last row is done.
// Some writers encode the pad pixels of a row up to its 32-bit boundary as well:
// codes may reach that far, and what lies beyond the width is dropped.
void BmpDecoder::DecodeRunLength(ReaderHost& host) {
  for (std::uint32_t r = 0; r < height_; ++r) std::memset(image_.FileRow(r), 0, width_);
  const bool four = bits_ == 4;
  const auto row_end = static_cast<std::uint32_t>(file_row_bytes_ * 8 / bits_);
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  while (y < height_) {
    const std::uint32_t count = host.ReadByte();
    const std::uint8_t value = host.ReadByte();
    if (count > 0) {
      if (count > row_end - x) host.Refuse(kBmpRleOverrunMessage);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t index = four ? (i % 2 ? value & 15 : value >> 4) : value;
        PutIndex(host, x++, y, index);
      }
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      const std::uint32_t dx = host.ReadByte();
      const std::uint32_t dy = host.ReadByte();
      x += dx;
      y += dy;
      if (x > row_end || y > height_ || (y == height_ && x > 0)) {
        host.Refuse(kBmpRleOverrunMessage);
      }
    } else {  // absolute: value indices, padded to a 16-bit boundary
      if (value > row_end - x) host.Refuse(kBmpRleOverrunMessage);
      const std::uint32_t bytes = four ? (value + 1u) / 2 : value;
      std::uint8_t data[256];
      host.ReadExact(data, bytes + bytes % 2);
      for (std::uint32_t i = 0; i < value; ++i) {
        const std::uint8_t index = four ? (i % 2 ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i];
        PutIndex(host, x++, y, index);
      }
    }
  }
}

std::uint8_t* BmpDecoder::NextRow(ReaderHost& host) {
  if (!image_.filled) LoadPixels(host);
  if (delivered_ >= height_) return row_;
  const std::uint32_t file_row = top_down_ ? delivered_ : height_ - 1 - delivered_;
  ++delivered_;
  const std::uint8_t* in = image_.FileRow(file_row);
  std::uint8_t* out = row_;
  if (bits_ == 24) {
    for (std::uint32_t x = 0; x < width_; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else if (mapped_) {
    for (std::uint32_t x = 0; x < width_; ++x, out += 3) {
      const auto& entry = map_[run_length_ ? in[x] : IndexAt(in, x)];
      out[0] = entry[0];
      out[1] = entry[1];
      out[2] = entry[2];
    }
  } else {
    const int bytes = bits_ / 8;
    for (std::uint32_t x = 0; x < width_; ++x, in += bytes, out += 3) {
      const std::uint32_t pixel = bytes == 2 ? Le16(in) : Le32(in);
      out[0] = red_.Scale(pixel);
      out[1] = green_.Scale(pixel);
      out[2] = blue_.Scale(pixel);
      if (alpha_.mask) {
        // On white, rounded down: c * a / 255 + 255 - a, as the common image tools
        // flatten a picture on white.
        const unsigned a = alpha_.Scale(pixel);
        for (int c = 0; c < 3; ++c) {
          out[c] = static_cast<std::uint8_t>((out[c] * a + 255 * (255 - a)) / 255);
        }
      }
    }
  }
  return row_;
}

}  // namespace

std::unique_ptr<PixelDecoder> MakeBmpDecoder() { return std::make_unique<BmpDecoder>(); }

}  // namespace zentrik
