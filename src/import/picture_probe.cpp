/*
 * Works out a picture's width and height from the first bytes of its file, decoding no pixels, so
 * that PictureInput::ReadHead can apply the pixel limit before the rest is read. ProbePictureSize
 * settles the type, by detection if need be, and hands the head to one parser for that format,
 * which passes the sides it finds through Sides. An empty result means only that the head does not
 * tell the size; it is not a verdict on the file, and the import goes on to read it.
 */
#include "import/picture_probe.h"

#include <libheif/heif.h>
#include <webp/decode.h>

#include <memory>
#include <string_view>
#include <vector>

#include "import/import_picture.h"

namespace zentrik {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened before the shift, since a value of 0x80 or more would reach the sign
  // bit of an int. These helpers check no bounds; callers make sure the bytes are there.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Both sides must be positive to count as told, so a side left at 0 by a parser ends up as no
// answer. The 64-bit parameters hold any unsigned 32-bit side without a change of sign.
std::optional<ProbedSize> Sides(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return ProbedSize{width, height};
}

// The file header, then the size of the information header: 12 bytes for OS/2
// 1.x (16-bit sides), longer ones with 32-bit sides (a negative height stores the
// rows top row first).
std::optional<ProbedSize> ProbeBmp(Bytes head) {
  // 26 bytes reach to the end of the last field read below, the four bytes at offset 22.
  if (head.size() < 26 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
  const std::uint32_t header_size = Le32(&head[14]);
  if (header_size == 12) return Sides(Le16(&head[18]), Le16(&head[20]));
  if (header_size < 16 || header_size > 124) return std::nullopt;
  const auto width = static_cast<std::int32_t>(Le32(&head[18]));
  const auto height = static_cast<std::int32_t>(Le32(&head[22]));
  // Widened before it is negated: the 32-bit height -2147483648 has no positive 32-bit
  // counterpart, but becomes 2147483648 here.
  return Sides(width, height < 0 ? -std::int64_t{height} : height);
}

std::optional<ProbedSize> ProbeTarga(Bytes head) {
  // The reads at offsets 12 to 15 have no length test of their own, so this check has to refuse a
  // head under 16 bytes.
  if (!LooksLikeTargaHeader(head)) return std::nullopt;
  return Sides(Le16(&head[12]), Le16(&head[14]));
}

// The BMP and Targa reader picks its decoder by the bytes, whatever was asked for.
std::optional<ProbedSize> ProbeBmpOrTarga(Bytes head) {
  if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return ProbeBmp(head);
  return ProbeTarga(head);
}

bool IsFrameMarker(std::uint8_t marker) {
  // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range of the
  // frame markers but hold no picture size.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The markers up to the first frame header, whose sides the library reads. A
// height of 0 (given later by a DNL marker) does not tell.
std::optional<ProbedSize> ProbeJpeg(Bytes head) {
  if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  // At the top of each round, at is where a marker's FF byte is expected; four bytes cover the
  // marker and its length field.
  while (at + 4 <= head.size()) {
    if (head[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = head[at + 1];
    // Fill bytes before a marker.
    if (marker == 0xFF) {
      // One byte only, so that the last FF of a run still introduces the marker: FF FF C0 is then
      // read as FF C0.
      ++at;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    // End of image or start of scan: what follows is not a segment list that could still give a
    // frame header.
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    const std::uint32_t length = Be16(&head[at + 2]);
    if (length < 2) return std::nullopt;
    if (IsFrameMarker(marker)) {
      // After the marker (2 bytes), length (2) and precision (1) come the height at 5 and the
      // width at 7, ending at byte 8.
      if (at + 9 > head.size()) return std::nullopt;
      return Sides(Be16(&head[at + 7]), Be16(&head[at + 5]));
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20. A jump past head ends the loop without an answer.
    at += 2 + length;
  }
  return std::nullopt;
}

// The first directory's ImageWidth (256) and ImageLength (257), classic TIFF and
// BigTIFF, either byte order.
std::optional<ProbedSize> ProbeTiff(Bytes head) {
  if (head.size() < 8) return std::nullopt;
  const bool little = head[0] == 'I' && head[1] == 'I';
  if (!little && !(head[0] == 'M' && head[1] == 'M')) return std::nullopt;
  auto u16 = [&](std::size_t at) -> std::uint64_t {
    return little ? Le16(&head[at]) : Be16(&head[at]);
  };
  auto u32 = [&](std::size_t at) -> std::uint64_t {
    return little ? Le32(&head[at]) : Be32(&head[at]);
  };
  auto u64 = [&](std::size_t at) -> std::uint64_t {
    return little ? (u32(at + 4) << 32) | u32(at) : (u32(at) << 32) | u32(at + 4);
  };
  const std::uint64_t version = u16(2);
  const bool big = version == 43;
  if (version != 42 && !big) return std::nullopt;
  if (big && head.size() < 16) return std::nullopt;
  const std::uint64_t directory = big ? u64(8) : u32(4);
  const std::size_t count_size = big ? 8 : 2;
  const std::size_t entry_size = big ? 20 : 12;
  // Comparing first and then subtracting avoids adding to a 64-bit offset from the file, which
  // could wrap round and pass the test.
  if (directory > head.size() || head.size() - directory < count_size) return std::nullopt;
  const std::uint64_t entries = big ? u64(directory) : u16(directory);
  std::int64_t width = 0, height = 0;
  // The entry count comes from the file and may be huge, but the loop returns at the first entry
  // that does not lie wholly in head, which also keeps the multiplication small.
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + count_size + i * entry_size;
    if (entry + entry_size > head.size()) return std::nullopt;
    const std::uint64_t tag = u16(entry);
    if (tag != 256 && tag != 257) continue;
    const std::uint64_t type = u16(entry + 2);
    // The value follows the tag (2 bytes), the type (2) and the count (4, or 8 in BigTIFF). A
    // single SHORT sits at the start of that field in either byte order, so u16 can read it there.
    const std::size_t value = entry + (big ? 12 : 8);
    std::uint64_t v = 0;
    if (type == 3) {
      v = u16(value);
    } else if (type == 4) {
      v = u32(value);
    } else if (type == 16 && big) {
      v = u64(value);
    } else {
      return std::nullopt;
    }
    // The cap keeps the cast to a signed type positive, while the side stays larger than any
    // 32-bit one.
    if (v > (std::uint64_t{1} << 40)) v = std::uint64_t{1} << 40;
    (tag == 256 ? width : height) = static_cast<std::int64_t>(v);
    // Stopping here lets a directory cut off further on still tell its size.
    if (width > 0 && height > 0) break;
  }
  return Sides(width, height);
}

// IHDR is the first chunk.
std::optional<ProbedSize> ProbePng(Bytes head) {
  // Signature (8), chunk length (4), chunk type (4), width (4) and height (4) make 24 bytes.
  if (head.size() < 24) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), 24);
  if (!bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return Sides(Be32(&head[16]), Be32(&head[20]));
}

std::optional<ProbedSize> ProbeWebp(Bytes head) {
  WebPBitstreamFeatures features;
  // A header cut short by the end of head also yields a status other than OK, and so no answer.
  if (head.empty() || WebPGetFeatures(head.data(), head.size(), &features) != VP8_STATUS_OK)
    return std::nullopt;
  return Sides(features.width, features.height);
}

bool IsPnmSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "P1" to "P6", then width and height, with whitespace and comments between.
std::optional<ProbedSize> ProbePnm(Bytes head) {
  if (head.size() < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6') return std::nullopt;
  std::size_t at = 2;
  std::int64_t sides[2] = {0, 0};
  for (std::int64_t& side : sides) {
    // A comment is skipped up to its line end, which the next round takes as whitespace; several
    // comments in a row work the same way.
    while (at < head.size() && (IsPnmSpace(head[at]) || head[at] == '#')) {
      if (head[at] == '#') {
        while (at < head.size() && head[at] != '\n' && head[at] != '\r') ++at;
      } else {
        ++at;
      }
    }
    if (at >= head.size() || head[at] < '0' || head[at] > '9') return std::nullopt;
    while (at < head.size() && head[at] >= '0' && head[at] <= '9') {
      // Capping after each digit keeps a long run of digits from overflowing: 2^40 times ten plus
      // nine still fits in 64 bits.
      side = std::min<std::int64_t>(side * 10 + (head[at++] - '0'), std::int64_t{1} << 40);
    }
    // The number must have ended within head.
    if (at >= head.size()) return std::nullopt;
  }
  return Sides(sides[0], sides[1]);
}

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

// The end of the last top-level box as the boxes in head declare it (the file's
// size); nothing when a box header is cut or damaged.
std::optional<std::uint64_t> DeclaredBoxesEnd(Bytes head) {
  std::uint64_t at = 0;
  while (at + 8 <= head.size()) {
    std::uint64_t size = Be32(&head[at]);
    // A size of 1 means that the real size is the 64-bit number after the box type.
    if (size == 1) {
      if (at + 16 > head.size()) return std::nullopt;
      size = (std::uint64_t{Be32(&head[at + 8])} << 32) | Be32(&head[at + 12]);
    }
    // A size below 8 could not cover the box's own header, and 0 would keep the loop in place. The
    // upper bound keeps at + size from wrapping.
    if (size < 8 || size > (std::uint64_t{1} << 48)) return std::nullopt;
    if (at + size > head.size()) {
      // The image properties must all be there.
      if (std::string_view(reinterpret_cast<const char*>(&head[at + 4]), 4) == "meta")
        return std::nullopt;
      // This box runs past head, so its end is taken as the file's end: one starting at 400 with
      // size 1000000 gives 1000400.
      return at + size;
    }
    at += size;
  }
  // One to seven bytes left over are a box header cut short.
  return at == head.size() ? std::optional(at) : std::nullopt;
}

// The file for libheif: head, then zeros up to the declared end (the coded data
// it does not read to find the sizes).
struct HeadReader {
  // position starts at 0 and stays at or below size, as read and seek refuse to pass it; size may
  // lie far beyond the bytes in head.
  Bytes head;
  std::uint64_t size = 0;
  std::uint64_t position = 0;

  static heif_reader Functions() {
    heif_reader r{};
    r.reader_api_version = 1;
    r.get_position = [](void* self) -> std::int64_t {
      return static_cast<std::int64_t>(static_cast<HeadReader*>(self)->position);
    };
    r.read = [](void* data, std::size_t n, void* self) -> int {
      auto* reader = static_cast<HeadReader*>(self);
      if (reader->position + n > reader->size) return 1;
      auto* out = static_cast<std::uint8_t*>(data);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t at = reader->position + i;
        out[i] = at < reader->head.size() ? reader->head[at] : 0;
      }
      reader->position += n;
      return 0;
    };
    r.seek = [](std::int64_t position, void* self) -> int {
      auto* reader = static_cast<HeadReader*>(self);
      if (position < 0 || std::uint64_t(position) > reader->size) return 1;
      reader->position = static_cast<std::uint64_t>(position);
      return 0;
    };
    // Nothing grows while libheif waits, so the answer is immediate: the target is either within
    // the declared size or beyond the end.
    r.wait_for_file_size = [](std::int64_t target, void* self) -> heif_reader_grow_status {
      return target >= 0 && std::uint64_t(target) <= static_cast<HeadReader*>(self)->size
                 ? heif_reader_grow_status_size_reached
                 : heif_reader_grow_status_size_beyond_eof;
    };
    return r;
  }
};

// libheif reads the boxes and gives the primary image's size as the reader sees
// it, when the boxes it needs lie in head.
std::optional<ProbedSize> ProbeHeif(Bytes head) {
  std::unique_ptr<heif_context, ContextFree> heif(heif_context_alloc());
  if (!heif || head.empty()) return std::nullopt;
  const std::optional<std::uint64_t> end = DeclaredBoxesEnd(head);
  if (!end) return std::nullopt;
  HeadReader reader{head, *end};
  static const heif_reader kFunctions = HeadReader::Functions();
  if (heif_context_read_from_reader(heif.get(), &kFunctions, &reader, nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(heif.get(), &primary).code != heif_error_Ok)
    return std::nullopt;
  // Declared after the context, so the handle is released before the context is freed.
  const std::unique_ptr<heif_image_handle, HandleFree> handle(primary);
  return Sides(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
}

}  // namespace

std::optional<ProbedSize> ProbePictureSize(Bytes head, ImageFileType type) {
  if (type == ImageFileType::AutoDetect) {
    // Uses the detection ReadPicture uses, so the size is probed for the format that will be read.
    // The minimum is needed because first() must not ask for more bytes than head has.
    type = DetectImageFileType(head.first(std::min<std::size_t>(head.size(), 32)));
  }
  switch (type) {
    case ImageFileType::Jpeg:
      return ProbeJpeg(head);
    case ImageFileType::Tiff:
      return ProbeTiff(head);
    case ImageFileType::Png:
      return ProbePng(head);
    case ImageFileType::Webp:
      return ProbeWebp(head);
    case ImageFileType::Heif:
      return ProbeHeif(head);
    case ImageFileType::Pnm:
      return ProbePnm(head);
    case ImageFileType::Bmp:
    case ImageFileType::Targa:
      return ProbeBmpOrTarga(head);
    // Still AutoDetect at this point means that detection recognised nothing.
    case ImageFileType::AutoDetect:
      break;
  }
  return std::nullopt;
}

}  // namespace zentrik
