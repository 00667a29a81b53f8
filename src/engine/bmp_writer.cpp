/*
 * Moves colour-mapped decoder rows into an 8-bit bitmap and can then serialise that bitmap as a
 * BMP. The writer carries the decoder pointer, the row sizes and the row buffer between calls.
 * StartImage rewinds next_row and PutRows advances it, so rows must arrive top to bottom. The
 * palette is read from the decoder's colormap in FinishImage, while WriteLowColorImage needs only
 * the finished bitmap.
 */
#include "engine/bmp_writer.h"

#include <jerror.h>

#include <cstring>
#include <vector>

#include "base/reader_messages.h"

namespace zentrik {
namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first, so 1078 (0x436) is stored as 36 04 00 00 whatever the host's byte order.
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

void CreateLowColorWriter(LowColorWriter& writer, j_decompress_ptr cinfo) {
  writer.cinfo = cinfo;
  writer.row_data_width = cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
  // Rounds up to a multiple of 4, the row alignment BMP requires: 5 data bytes give 8 and a
  // pad_count of 3, while 8 stay 8 with no padding.
  writer.file_row_width = (writer.row_data_width + 3) & ~JDIMENSION{3};
  writer.pad_count = writer.file_row_width - writer.row_data_width;
  j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
  writer.row_buffer = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, writer.file_row_width, 1);
  writer.next_row = 0;
}

void StartImage(LowColorWriter& writer, Bitmap& picture) {
  picture.Reset(static_cast<int>(writer.cinfo->output_width),
                static_cast<int>(writer.cinfo->output_height), 8);
  writer.next_row = 0;
}

void PutRows(LowColorWriter& writer, Bitmap& picture, JDIMENSION count) {
  for (JDIMENSION r = 0; r < count; ++r) {
    std::uint8_t* target = picture.TopDownRow(static_cast<int>(writer.next_row));
    std::memcpy(target, writer.row_buffer[r], writer.row_data_width);
    // Zeroes the alignment bytes so that no stale contents reach the file; the bitmap's row must
    // have room for them.
    std::memset(target + writer.row_data_width, 0, writer.pad_count);
    ++writer.next_row;
  }
}

void CheckColorCount(LowColorWriter& writer) {
  j_decompress_ptr cinfo = writer.cinfo;
  if (cinfo->actual_number_of_colors > 256)
    ERREXIT1(cinfo, JERR_TOO_MANY_COLORS, cinfo->actual_number_of_colors);
}

void FinishImage(const LowColorWriter& writer, Bitmap& picture) {
  j_decompress_ptr cinfo = writer.cinfo;
  // Always 256 entries, the unused ones black, as the file's colour table has.
  std::vector<PaletteEntry> palette(256);
  for (int i = 0; i < cinfo->actual_number_of_colors && i < 256; ++i) {
    PaletteEntry& e = palette[static_cast<std::size_t>(i)];
    if (cinfo->out_color_components == 3) {
      // The colormap is indexed by component, then by colour; component 0 is taken as red.
      e.blue = cinfo->colormap[2][i];
      e.green = cinfo->colormap[1][i];
      e.red = cinfo->colormap[0][i];
    } else {
      e.blue = e.green = e.red = cinfo->colormap[0][i];
    }
  }
  picture.SetPalette(std::move(palette));
}

std::int64_t LowColorImageBytes(const Bitmap& picture) {
  return picture.Stride() * picture.Height() + kLowColorHeaderSize;
}

void WriteLowColorImage(const Bitmap& picture, MemoryStream& stream) {
  const std::int64_t bytes = LowColorImageBytes(picture);
  std::uint8_t header[kLowColorHeaderSize] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, static_cast<std::uint32_t>(bytes));
  // Offset of the pixels, fixed because the colour table is written in full even when the palette
  // is shorter.
  Put32(header + 10, kLowColorHeaderSize);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<std::uint32_t>(picture.Width()));
  Put32(header + 22, static_cast<std::uint32_t>(picture.Height()));
  Put16(header + 26, 1);
  Put16(header + 28, 8);
  // The master carries no density, so the file has none either.
  Put32(header + 46, 256);
  std::uint8_t* entry = header + 54;
  const std::vector<PaletteEntry>& palette = picture.Palette();
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i, entry += 4) {
    entry[0] = palette[i].blue;
    entry[1] = palette[i].green;
    entry[2] = palette[i].red;
  }
  stream.Write(header, sizeof header);
  stream.Write(picture.Pixels().data(), picture.Pixels().size());
}

}  // namespace zentrik
