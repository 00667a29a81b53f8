// Targa files: colour-mapped (15, 16, 24 or 32-bit map entries), true-colour
// (15, 16, 24, 32 bits) and grayscale, raw or run-length encoded, with or
// without an ID field. Bottom-up files are decoded whole into a buffer of
// 3 bytes per pixel and handed out from the top; top-down files need one row.
#include <jerror.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/reader_messages.h"
#include "import/bmp_targa_reader.h"
#include "import/picture_reader.h"
#include "import/reader_host.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

constexpr std::uint8_t kFiveToEightBits[32] = {
    0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
    132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};

constexpr int kHeaderSize = 18;
constexpr int kMaxPacketPixels = 128;
// A raw file that ends early still opens, its missing bytes read as 255; but when
// more is missing than the file holds (and more than this), the header claims a
// picture the file does not have, and sizing the buffers from it would let a few
// bytes take gigabytes.
constexpr std::int64_t kMissingRawBytesAllowed = std::int64_t{1} << 20;

enum class PixelKind { Mapped, Rgb16, Rgb24, Rgb32, Gray };

class TargaDecoder : public PixelDecoder {
 public:
  void ReadHeader(ReaderHost& host) override;
  void AllocateBuffers(ReaderHost& host) override;
  std::uint8_t* NextRow(ReaderHost& host) override;

 private:
  void ReadPixel(ReaderHost& host);
  void DecodeRow(ReaderHost& host, std::uint8_t* out);

  PixelKind kind_ = PixelKind::Gray;
  int pixel_size_ = 1;
  std::uint8_t pixel_[4] = {0, 0, 0, 0};
  bool run_length_ = false;
  // Both counts carry over from one row to the next.
  int repeat_count_ = 0;
  int literal_count_ = 0;
  ColorMap map_;
  bool bottom_up_ = true;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  BottomUpRows image_;           // bottom-up files, 3 bytes per pixel
  std::uint8_t* row_ = nullptr;  // top-down files
};

void TargaDecoder::ReadHeader(ReaderHost& host) {
  std::uint8_t header[kHeaderSize];
  host.ReadExact(header, sizeof(header));
  const int id_length = header[0];
  const int map_type = header[1];
  int image_type = header[2];
  const std::uint32_t map_first = header[3] | (header[4] << 8);
  const std::uint32_t map_length = header[5] | (header[6] << 8);
  const int map_entry_bits = header[7];
  width_ = header[12] | (header[13] << 8);
  height_ = header[14] | (header[15] << 8);
  int bits = header[16];
  const int descriptor = header[17];

  if (bits == 15) bits = 16;
  pixel_size_ = bits / 8;
  if (map_type > 1 || pixel_size_ < 1 || pixel_size_ > 4 || bits % 8 != 0 ||
      (descriptor & 0xC0) != 0) {
    host.Fail(JERR_TGA_BADPARMS);
  }
  if (image_type > 8) {
    run_length_ = true;
    repeat_count_ = 0;
    literal_count_ = 0;
    image_type -= 8;
  }
  switch (image_type) {
    case 1:
      if (pixel_size_ != 1 || map_type != 1) host.Fail(JERR_TGA_BADPARMS);
      kind_ = PixelKind::Mapped;
      host.Trace(JTRC_TGA_MAPPED, width_, height_);
      break;
    case 2:
      if (pixel_size_ == 2) {
        kind_ = PixelKind::Rgb16;
      } else if (pixel_size_ == 3) {
        kind_ = PixelKind::Rgb24;
      } else if (pixel_size_ == 4) {
        kind_ = PixelKind::Rgb32;
      } else {
        host.Fail(JERR_TGA_BADPARMS);
      }
      host.Trace(JTRC_TGA, width_, height_);
      break;
    case 3:
      if (pixel_size_ != 1) host.Fail(JERR_TGA_BADPARMS);
      kind_ = PixelKind::Gray;
      host.Trace(JTRC_TGA_GRAY, width_, height_);
      break;
    default:
      host.Fail(JERR_TGA_BADPARMS);
  }
  bottom_up_ = (descriptor & 0x20) == 0;

  for (int i = 0; i < id_length; ++i) host.ReadByte();

  if (map_length > 0) {
    if (map_first + map_length > 256) host.Fail(JERR_TGA_BADCMAP);
    const int first = static_cast<int>(map_first);
    const int count = static_cast<int>(map_length);
    if (map_entry_bits == 24 || map_entry_bits == 32) {
      map_.Read(host, count, map_entry_bits / 8, first);
    } else if (map_entry_bits == 15 || map_entry_bits == 16) {
      for (int i = 0; i < count; ++i) {
        const unsigned lo = host.ReadByte();
        const unsigned t = lo | (host.ReadByte() << 8);
        map_.Set(static_cast<std::uint8_t>(first + i),
                 {kFiveToEightBits[(t >> 10) & 31], kFiveToEightBits[(t >> 5) & 31],
                  kFiveToEightBits[t & 31]});
      }
      map_.SetRange(first, count);
    } else {
      host.Fail(JERR_TGA_BADCMAP);
    }
  } else if (map_type == 1) {
    host.Fail(JERR_TGA_BADPARMS);
  }
  host.SetImage(width_, height_);
}

void TargaDecoder::AllocateBuffers(ReaderHost& host) {
  if (run_length_) {
    // Every packet covers at most 128 pixels, and a packet's header is read only
    // after all pixel bytes of the packet before it. A file shorter than that
    // would stop at a missing packet header; stop before sizing anything.
    const std::int64_t pixels = std::int64_t{width_} * height_;
    const std::int64_t packets = (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels;
    const std::int64_t least = (packets - 1) * (1 + pixel_size_) + 1;
    if (StreamBytesLeft(host.Input()) < least) host.Fail(JERR_INPUT_EOF);
  } else {
    const std::int64_t remaining = StreamBytesLeft(host.Input());
    const std::int64_t missing = std::int64_t{width_} * height_ * pixel_size_ - remaining;
    if (missing > std::max(remaining, kMissingRawBytesAllowed)) host.Fail(JERR_INPUT_EOF);
  }
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width_);
  if (bottom_up_) {
    image_.Allocate(host, row_bytes, height_);
  } else {
    row_ = host.AllocateRow(row_bytes);
  }
}

void TargaDecoder::ReadPixel(ReaderHost& host) {
  if (run_length_) {
    if (repeat_count_ > 0) {
      --repeat_count_;
      return;
    }
    if (--literal_count_ < 0) {
      const std::uint8_t packet = host.ReadByte();
      if (packet & 0x80) {
        repeat_count_ = packet & 0x7F;
        literal_count_ = 0;
      } else {
        literal_count_ = packet & 0x7F;
      }
    }
  }
  // A raw file that ends early is read as if padded with 255.
  for (int i = 0; i < pixel_size_; ++i) {
    const int byte = ReadStreamByte(host.Input());
    pixel_[i] = byte < 0 ? 255 : static_cast<std::uint8_t>(byte);
  }
}

void TargaDecoder::DecodeRow(ReaderHost& host, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width_; ++x, out += 3) {
    ReadPixel(host);
    switch (kind_) {
      case PixelKind::Mapped: {
        if (!map_.Holds(pixel_[0])) host.Refuse(kTargaIndexMessage);
        const auto& entry = map_[pixel_[0]];
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
        break;
      }
      case PixelKind::Rgb16: {
        const unsigned t = pixel_[0] | (pixel_[1] << 8);
        out[0] = kFiveToEightBits[(t >> 10) & 31];
        out[1] = kFiveToEightBits[(t >> 5) & 31];
        out[2] = kFiveToEightBits[t & 31];
        break;
      }
      case PixelKind::Rgb24:
      case PixelKind::Rgb32:
        out[0] = pixel_[2];
        out[1] = pixel_[1];
        out[2] = pixel_[0];
        break;
      case PixelKind::Gray:
        out[0] = out[1] = out[2] = pixel_[0];
        break;
    }
  }
}

std::uint8_t* TargaDecoder::NextRow(ReaderHost& host) {
  if (!bottom_up_) {
    DecodeRow(host, row_);
    return row_;
  }
  if (!image_.filled) {
    for (std::uint32_t r = 0; r < height_; ++r) DecodeRow(host, image_.FileRow(r));
    image_.filled = true;
  }
  std::uint8_t* top = image_.TakeTopRow();
  return top ? top : image_.FileRow(0);
}

}  // namespace

bool LooksLikeTargaHeader(std::span<const std::uint8_t> head) {
  if (head.size() < kHeaderSize) return false;
  const int map_type = head[1];
  const int image_type = head[2];
  const unsigned map_length = head[5] | (head[6] << 8);
  const int map_entry_bits = head[7];
  const unsigned width = head[12] | (head[13] << 8);
  const unsigned height = head[14] | (head[15] << 8);
  const int bits = head[16];
  const int descriptor = head[17];
  if (map_type > 1 || width == 0 || height == 0 || (descriptor & 0xC0) != 0) return false;
  if (map_type == 1) {
    const bool entry_size = map_entry_bits == 15 || map_entry_bits == 16 || map_entry_bits == 24 ||
                            map_entry_bits == 32;
    if (map_length == 0 || !entry_size) return false;
  }
  switch (image_type) {
    case 1:
    case 9:
      return map_type == 1 && bits == 8;
    case 2:
    case 10:
      return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3:
    case 11:
      return bits == 8;
    default:
      return false;
  }
}

std::unique_ptr<PixelDecoder> MakeTargaDecoder() { return std::make_unique<TargaDecoder>(); }

}  // namespace zentrik
