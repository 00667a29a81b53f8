// The interlaced image data is inflated whole (its size follows from the header),
// each of the seven passes is unfiltered, and the rows of the picture are then
// gathered from the passes one at a time and deflated into the new file's image
// data chunks as they are made: what this costs beyond the new file is the
// inflated data of the original.
#include "import/png_deinterlace.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zentrik {
namespace {

constexpr std::size_t kSignatureBytes = 8;
// Length, type, 13 bytes of data, CRC.
constexpr std::size_t kHeaderChunkBytes = 25;
// What one new image data chunk holds at most.
constexpr std::size_t kChunkDataBytes = std::size_t{1} << 20;
// What zlib is handed at once (its counts are 32-bit).
constexpr std::size_t kZlibStep = std::size_t{1} << 30;

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

bool IsType(const std::uint8_t* chunk, const char* type) {
  return std::memcmp(chunk + 4, type, 4) == 0;
}

struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

// How many of the positions start, start + step, ... lie below size.
std::size_t Count(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (std::size_t{size} - start + step - 1) / step : 0;
}

// One pass's place in the inflated data.
struct PassRows {
  std::size_t offset = 0;
  std::size_t width = 0;      // pixels
  std::size_t height = 0;     // rows
  std::size_t row_bytes = 0;  // filter type byte included
};

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the filters of a pass's rows in place; false at an unknown filter type.
bool Unfilter(std::uint8_t* rows, const PassRows& pass, std::size_t pixel_bytes) {
  const std::size_t n = pass.row_bytes - 1;
  const std::uint8_t* prior = nullptr;
  for (std::size_t r = 0; r < pass.height; ++r) {
    std::uint8_t* row = rows + pass.offset + r * pass.row_bytes;
    std::uint8_t* p = row + 1;
    auto left = [&](std::size_t i) { return i >= pixel_bytes ? p[i - pixel_bytes] : 0; };
    auto up = [&](std::size_t i) { return prior ? prior[i] : 0; };
    auto up_left = [&](std::size_t i) {
      return prior && i >= pixel_bytes ? prior[i - pixel_bytes] : 0;
    };
    switch (row[0]) {
      case 0:
        break;
      case 1:
        for (std::size_t i = pixel_bytes; i < n; ++i)
          p[i] = static_cast<std::uint8_t>(p[i] + p[i - pixel_bytes]);
        break;
      case 2:
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(p[i] + up(i));
        break;
      case 3:
        for (std::size_t i = 0; i < n; ++i)
          p[i] = static_cast<std::uint8_t>(p[i] + (left(i) + up(i)) / 2);
        break;
      case 4:
        for (std::size_t i = 0; i < n; ++i) {
          p[i] = static_cast<std::uint8_t>(p[i] + Paeth(left(i), up(i), up_left(i)));
        }
        break;
      default:
        return false;
    }
    prior = p;
  }
  return true;
}

// Inflates the chunks' data into out, which it must fill; what the stream holds
// beyond that is not looked at (libpng, too, only warns about it).
bool InflateImageData(const std::vector<const std::uint8_t*>& chunks, std::uint8_t* out,
                      std::size_t size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::size_t done = 0;
  int status = Z_OK;
  for (const std::uint8_t* chunk : chunks) {
    z.next_in = const_cast<Bytef*>(chunk + 8);
    z.avail_in = Be32(chunk);
    while (z.avail_in > 0 && done < size && status == Z_OK) {
      z.next_out = out + done;
      z.avail_out = static_cast<uInt>(std::min(size - done, kZlibStep));
      const uInt before = z.avail_out;
      status = inflate(&z, Z_NO_FLUSH);
      done += before - z.avail_out;
      // No progress with this chunk's data: the stream goes on in the next chunk or
      // is found short.
      if (status == Z_BUF_ERROR) {
        status = Z_OK;
        break;
      }
    }
    if (done == size || status != Z_OK) break;
  }
  inflateEnd(&z);
  return done == size;
}

// Deflates the rows handed to it into image data chunks appended to out.
class StoredImageData {
 public:
  explicit StoredImageData(std::vector<std::uint8_t>& out) : out_(out), buffer_(kChunkDataBytes) {
    ok_ = deflateInit(&z_, Z_NO_COMPRESSION) == Z_OK;
  }
  ~StoredImageData() { deflateEnd(&z_); }
  StoredImageData(const StoredImageData&) = delete;
  StoredImageData& operator=(const StoredImageData&) = delete;

  // An upper bound of what size bytes of rows come to, chunks included.
  std::size_t Bound(std::size_t size) {
    const std::size_t stream = deflateBound(&z_, size);
    return stream + (stream / kChunkDataBytes + 1) * 12;
  }

  void Add(const std::uint8_t* data, std::size_t size) {
    while (ok_ && size > 0) {
      const std::size_t step = std::min(size, kZlibStep);
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = static_cast<uInt>(step);
      Run(Z_NO_FLUSH);
      data += step;
      size -= step;
    }
  }

  // False when zlib failed somewhere.
  bool Finish() {
    Run(Z_FINISH);
    if (ok_ && z_.avail_out < buffer_.size()) Emit();
    return ok_;
  }

 private:
  void Run(int flush) {
    while (ok_) {
      if (z_.avail_out == 0) {
        if (z_.next_out) Emit();
        z_.next_out = buffer_.data();
        z_.avail_out = static_cast<uInt>(buffer_.size());
      }
      const int status = deflate(&z_, flush);
      if (status == Z_STREAM_END) return;
      if (status != Z_OK) ok_ = false;
      if (flush == Z_NO_FLUSH && z_.avail_in == 0 && z_.avail_out > 0) return;
    }
  }

  void Emit() {
    const std::size_t size = buffer_.size() - z_.avail_out;
    const std::size_t start = out_.size();
    AppendBe32(out_, static_cast<std::uint32_t>(size));
    out_.insert(out_.end(), {'I', 'D', 'A', 'T'});
    out_.insert(out_.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
    AppendBe32(out_, Crc(out_.data() + start + 4, size + 4));
    z_.next_out = buffer_.data();
    z_.avail_out = static_cast<uInt>(buffer_.size());
  }

  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> buffer_;
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

std::vector<std::uint8_t> DeinterlacedPng(std::span<const std::uint8_t> file) {
  const std::uint8_t* data = file.data();
  const std::size_t size = file.size();
  if (size < kSignatureBytes + kHeaderChunkBytes || Be32(data + 8) != 13 ||
      !IsType(data + 8, "IHDR")) {
    return {};
  }
  const std::uint8_t* header = data + 16;
  const std::uint32_t width = Be32(header);
  const std::uint32_t height = Be32(header + 4);
  const int depth = header[8];
  const int colour_type = header[9];
  if (header[12] != 1 || header[10] != 0 || header[11] != 0 || width == 0 || height == 0) return {};
  int channels = 0;
  switch (colour_type) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = depth == 8 ? 1 : 0;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      break;
  }
  if (channels == 0 || (depth != 8 && depth != 16)) return {};
  const std::size_t pixel_bytes = static_cast<std::size_t>(channels) * (depth / 8);

  // The first run of image data chunks, which libpng reads the picture from; what
  // follows it (a later image data chunk too) stays as it is.
  std::vector<const std::uint8_t*> chunks;
  std::size_t first = 0;
  std::size_t after = 0;
  for (std::size_t at = kSignatureBytes; size - at >= 12;) {
    const std::uint32_t length = Be32(data + at);
    const std::size_t end = at + 12 + length;
    if (end > size) return {};
    if (!IsType(data + at, "IDAT")) {
      if (!chunks.empty() || IsType(data + at, "IEND")) break;
    } else {
      if (Crc(data + at + 4, std::size_t{length} + 4) != Be32(data + at + 8 + length)) return {};
      if (chunks.empty()) first = at;
      chunks.push_back(data + at);
    }
    at = after = end;
  }
  if (chunks.empty()) return {};

  std::array<PassRows, 7> passes;
  std::size_t inflated_size = 0;
  for (std::size_t p = 0; p < kAdam7.size(); ++p) {
    PassRows& pass = passes[p];
    pass.width = Count(width, kAdam7[p].x0, kAdam7[p].dx);
    pass.height = pass.width ? Count(height, kAdam7[p].y0, kAdam7[p].dy) : 0;
    pass.row_bytes = pass.width * pixel_bytes + 1;
    pass.offset = inflated_size;
    inflated_size += pass.height * pass.row_bytes;
  }
  std::vector<std::uint8_t> inflated(inflated_size);
  if (!InflateImageData(chunks, inflated.data(), inflated_size)) return {};
  for (const PassRows& pass : passes) {
    if (!Unfilter(inflated.data(), pass, pixel_bytes)) return {};
  }

  const std::size_t row_bytes = std::size_t{width} * pixel_bytes + 1;
  std::vector<std::uint8_t> out;
  StoredImageData image_data(out);
  out.reserve(first + image_data.Bound(row_bytes * height) + (size - after));
  out.assign(data, data + first);
  out[kSignatureBytes + 8 + 12] = 0;  // interlace method: none
  const std::uint32_t header_crc = Crc(out.data() + kSignatureBytes + 4, 17);
  for (int i = 0; i < 4; ++i) {
    out[kSignatureBytes + 21 + i] = static_cast<std::uint8_t>(header_crc >> (24 - 8 * i));
  }

  std::vector<std::uint8_t> row(row_bytes, 0);  // filter type None
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::size_t p = 0; p < kAdam7.size(); ++p) {
      const Pass& geometry = kAdam7[p];
      const PassRows& pass = passes[p];
      if (pass.height == 0 || y < geometry.y0 || (y - geometry.y0) % geometry.dy != 0) continue;
      const std::uint8_t* from =
          inflated.data() + pass.offset + (y - geometry.y0) / geometry.dy * pass.row_bytes + 1;
      std::uint8_t* to = row.data() + 1 + geometry.x0 * pixel_bytes;
      for (std::size_t i = 0; i < pass.width; ++i) {
        std::memcpy(to, from, pixel_bytes);
        from += pixel_bytes;
        to += geometry.dx * pixel_bytes;
      }
    }
    image_data.Add(row.data(), row.size());
  }
  if (!image_data.Finish()) return {};
  out.insert(out.end(), data + after, data + size);
  return out;
}

}  // namespace zentrik
