/*
 * Gathers rows of 8-bit colour indices in a libjpeg virtual array, then writes them into a memory
 * stream as a complete colour-mapped BMP. The whole picture is kept first because rows arrive top
 * row first while the file stores the bottom row first. Each pass runs StartImage, PutRows,
 * ReserveLowColorImage and FinishImage in that order.
 */
#include "import/bmp_writer.h"

#include <jerror.h>

#include <cstring>

#include "import/reader_messages.h"

namespace zentrik {
namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

std::int64_t ImageBytes(const LowColorWriter& writer) {
  return std::int64_t{writer.file_row_width} * writer.cinfo->output_height + kLowColorHeaderSize;
}

}  // namespace

void CreateLowColorWriter(LowColorWriter& writer, j_decompress_ptr cinfo) {
  writer.cinfo = cinfo;
  writer.row_data_width = cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
  // BMP rows end on a multiple of four bytes: 5 bytes become (5 + 3) & ~3 = 8 with pad_count 3,
  // while 8 stays 8 with no padding.
  writer.file_row_width = (writer.row_data_width + 3) & ~JDIMENSION{3};
  writer.pad_count = writer.file_row_width - writer.row_data_width;
  j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
  writer.whole_image = (*cinfo->mem->request_virt_sarray)(
      common, JPOOL_IMAGE, FALSE, writer.file_row_width, cinfo->output_height, 1);
  writer.row_buffer = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, writer.file_row_width, 1);
  writer.next_row = 0;
}

void StartImage(LowColorWriter& writer) { writer.next_row = 0; }

// count must not exceed 1, since row_buffer holds a single row.
void PutRows(LowColorWriter& writer, JDIMENSION count) {
  j_common_ptr common = reinterpret_cast<j_common_ptr>(writer.cinfo);
  for (JDIMENSION r = 0; r < count; ++r) {
    JSAMPARRAY target = (*writer.cinfo->mem->access_virt_sarray)(common, writer.whole_image,
                                                                 writer.next_row, 1, TRUE);
    std::memcpy(target[0], writer.row_buffer[r], writer.row_data_width);
    // The array was requested without pre-zeroing and FinishImage copies the full file_row_width,
    // so stale bytes would otherwise reach the file.
    std::memset(target[0] + writer.row_data_width, 0, writer.pad_count);
    ++writer.next_row;
  }
}

std::int64_t ReserveLowColorImage(const LowColorWriter& writer, MemoryStream& stream) {
  const std::int64_t bytes = ImageBytes(writer);
  if (stream.Size() < stream.Position() + bytes) stream.SetSize(stream.Position() + bytes);
  return bytes;
}

// Writes through a raw pointer from the stream's position on, so ReserveLowColorImage must have
// made room at that same position.
void FinishImage(LowColorWriter& writer, MemoryStream& stream) {
  j_decompress_ptr cinfo = writer.cinfo;
  if (cinfo->actual_number_of_colors > 256)
    ERREXIT1(cinfo, JERR_TOO_MANY_COLORS, cinfo->actual_number_of_colors);
  const std::int64_t bytes = ImageBytes(writer);
  std::uint8_t* out = stream.Data() + stream.Position();
  // Header fields and colour table entries not set below stay 0.
  std::memset(out, 0, kLowColorHeaderSize);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out + 2, static_cast<std::uint32_t>(bytes));
  Put32(out + 10, kLowColorHeaderSize);
  Put32(out + 14, 40);
  Put32(out + 18, cinfo->output_width);
  Put32(out + 22, cinfo->output_height);
  Put16(out + 26, 1);
  Put16(out + 28, 8);
  if (cinfo->density_unit == 2) {
    // Density unit 2 is dots per centimetre and BMP stores pixels per metre, so 118 becomes 11800.
    Put32(out + 38, std::uint32_t{cinfo->X_density} * 100);
    Put32(out + 42, std::uint32_t{cinfo->Y_density} * 100);
  }
  Put32(out + 46, 256);
  std::uint8_t* entry = out + 54;
  for (int i = 0; i < cinfo->actual_number_of_colors; ++i, entry += 4) {
    if (cinfo->out_color_components == 3) {
      entry[0] = cinfo->colormap[2][i];
      entry[1] = cinfo->colormap[1][i];
      entry[2] = cinfo->colormap[0][i];
    } else {
      entry[0] = entry[1] = entry[2] = cinfo->colormap[0][i];
    }
  }
  std::uint8_t* row_out = out + kLowColorHeaderSize;
  j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
  // The index is unsigned, so it is tested before it is decremented: height 3 visits rows 2, 1, 0
  // and stops.
  for (JDIMENSION y = cinfo->output_height; y-- > 0;) {
    JSAMPARRAY row = (*cinfo->mem->access_virt_sarray)(common, writer.whole_image, y, 1, FALSE);
    std::memcpy(row_out, row[0], writer.file_row_width);
    row_out += writer.file_row_width;
  }
  stream.Seek(stream.Position() + bytes);
}

}  // namespace zentrik
