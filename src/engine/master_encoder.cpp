/*
 * Compresses bitmap rows at quality 100, either in one pass or as independent bands that can run
 * in parallel. For bands, the plan fixes the split, Encode must finish a band before Copy reads
 * its coefficients back, and Join needs all of them encoded. Both routes share the same row reader
 * and the same compressor settings, which is what lets the bands' entropy data follow one set of
 * headers.
 */
#include "engine/master_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/bitmap.h"
#include "engine/compressor_owner.h"
#include "import/jpeg_stream.h"

namespace zentrik {
namespace {

// Row y (0 = top) of the source in blue, green, red order: the bitmap's own row
// when it is one, else the row expanded into scratch (3 * width bytes).
JSAMPROW SourceRow(const MasterSource& source, int y, std::uint8_t* scratch) {
  const Bitmap* bitmap = source.bitmap;
  const bool has_row = bitmap && y < bitmap->Height();
  // The cast only satisfies the library's signature; a compressor reads its input rows and does
  // not write to them.
  if (has_row && bitmap->BitsPerPixel() == 24 && bitmap->Width() == source.width)
    return const_cast<JSAMPROW>(bitmap->TopDownRow(y));
  const std::size_t bytes = 3 * static_cast<std::size_t>(source.width);
  // Clearing first leaves black wherever the bitmap has no pixel: a bitmap 10 wide in a source 12
  // wide fills 30 bytes and leaves the last 6 zero.
  std::memset(scratch, 0, bytes);
  if (!has_row) return scratch;
  const int width = std::min(bitmap->Width(), source.width);
  const std::uint8_t* row = bitmap->TopDownRow(y);
  if (bitmap->BitsPerPixel() == 24) {
    std::memcpy(scratch, row, 3 * static_cast<std::size_t>(width));
  } else if (bitmap->BitsPerPixel() == 8) {
    const std::vector<PaletteEntry>& palette = bitmap->Palette();
    for (int x = 0; x < width; ++x) {
      const PaletteEntry e = row[x] < palette.size() ? palette[row[x]] : PaletteEntry{};
      scratch[3 * x] = e.blue;
      scratch[3 * x + 1] = e.green;
      scratch[3 * x + 2] = e.red;
    }
  }
  return scratch;
}

// Encodes source rows [first, end) as a stream of their own into out. The
// compressor is the caller's, so it is destroyed however this ends.
void EncodeRows(CompressorOwner& c, const MasterSource& source, const JpegReporting& reporting,
                int first, int end, int restart_interval, std::uint8_t* scratch,
                MemoryStream* out) {
  // The error manager must be in place before the compressor is created, since creation itself can
  // raise an error.
  c.cinfo.err = InitJpegErrorManager(c.error, reporting);
  RunGuarded(c.error, [&] {
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    AttachStreamDestination(&c.cinfo, out);
    c.cinfo.image_width = static_cast<JDIMENSION>(source.width);
    c.cinfo.image_height = static_cast<JDIMENSION>(end - first);
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = JCS_EXT_BGR;
    // Needs the input colour space set above, from which the library derives its defaults.
    SetMasterParameters(&c.cinfo, source.mode);
    // Set after the parameters, because jpeg_set_defaults resets the interval to 0.
    c.cinfo.restart_interval = static_cast<unsigned int>(restart_interval);
    jpeg_start_compress(&c.cinfo, TRUE);
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
      JSAMPROW row = SourceRow(source, first + static_cast<int>(c.cinfo.next_scanline), scratch);
      jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
  });
}

// Reads the band's stream back and copies its blocks into the target's block rows
// from the band's first iMCU row on.
void CopyBandBlocks(DecompressorOwner& d, const JpegReporting& reporting, MemoryStream* stream,
                    JDIMENSION first_imcu_row, const MasterBlockRows& target) {
  d.cinfo.err = InitJpegErrorManager(d.error, reporting);
  RunGuarded(d.error, [&] {
    ReadHeaderFrom(d.cinfo, d.created, stream);
    // Decodes the entropy data only, with no inverse transform, so the coefficients arrive exactly
    // as the band's compressor made them.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
    for (int ci = 0; ci < d.cinfo.num_components && ci < target.components; ++ci) {
      const jpeg_component_info& comp = d.cinfo.comp_info[ci];
      // An iMCU row holds v_samp_factor block rows of a component: from iMCU row 10, luma sampled
      // 2 high starts at block row 20 and chroma at 10. Bands therefore fill separate target rows
      // and need no lock.
      const JDIMENSION first = first_imcu_row * static_cast<JDIMENSION>(comp.v_samp_factor);
      const std::vector<JCOEF*>& rows = target.rows[ci];
      const std::size_t bytes =
          sizeof(JBLOCK) * std::min(comp.width_in_blocks, target.width_in_blocks[ci]);
      for (JDIMENSION by = 0; by < comp.height_in_blocks && first + by < rows.size(); ++by) {
        JBLOCKARRAY blocks = (*d.cinfo.mem->access_virt_barray)(common, arrays[ci], by, 1, FALSE);
        std::memcpy(rows[first + by], blocks[0], bytes);
      }
    }
    jpeg_finish_decompress(&d.cinfo);
  });
}

// The offset of the byte after the marker segment that starts with code, or 0.
std::size_t SegmentEnd(const std::vector<std::uint8_t>& bytes, std::uint8_t code,
                       std::size_t* start) {
  // Skips the two-byte start-of-image marker. A segment's length counts its own two bytes but not
  // the marker's, hence the step of 2 + length. When the segment is not found, start is left
  // untouched.
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (bytes[at + 1] == code) {
      if (start) *start = at;
      return at + 2 + length;
    }
    at += 2 + length;
  }
  return 0;
}

}  // namespace

MasterBandPlan PlanMasterBands(int width, int height, ColorModeValue mode, int threads) {
  MasterBandPlan plan;
  // These MCU sizes must match the sampling chosen in SetMasterParameters: Standard keeps the
  // library's 2 x 2 luma, the other modes use 1 x 1.
  plan.rows_per_imcu = mode == ColorModeValue::Standard ? 16 : 8;
  const int mcu_width = mode == ColorModeValue::Standard ? 16 : 8;
  const int imcu_rows = (height + plan.rows_per_imcu - 1) / plan.rows_per_imcu;
  plan.imcu_rows = imcu_rows;
  if (threads <= 1 || imcu_rows <= 1 || width <= 0) return plan;
  const int mcus_per_row = (width + mcu_width - 1) / mcu_width;
  // A band is one restart interval, which the stream counts in 16 bits.
  const int longest = std::max(1, 65535 / mcus_per_row);
  const int wanted = std::min(imcu_rows, 3 * threads);
  // For 1600 x 1000 in Standard with 4 threads there are 63 iMCU rows of 100 MCUs and 12 bands
  // wanted, so each takes 6 rows; that gives 11 bands, the last with 3 rows, and an interval of
  // 600.
  plan.imcu_rows = std::min(longest, (imcu_rows + wanted - 1) / wanted);
  plan.count = (imcu_rows + plan.imcu_rows - 1) / plan.imcu_rows;
  if (plan.count <= 1) {
    plan.count = 1;
    plan.imcu_rows = imcu_rows;
    return plan;
  }
  plan.restart_interval = plan.imcu_rows * mcus_per_row;
  return plan;
}

void SetMasterParameters(j_compress_ptr cinfo, ColorModeValue mode) {
  // Comes first because it overwrites the sampling, tables and transform settings made below.
  jpeg_set_defaults(cinfo);
  cinfo->dct_method = JDCT_ISLOW;
  if (mode == ColorModeValue::Grayscale) {
    jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  } else if (mode == ColorModeValue::ExtraColor) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  // Quality 100 scales the standard tables down to nothing and the library raises each entry to 1,
  // so coefficients are only rounded to integers.
  jpeg_set_quality(cinfo, 100, TRUE);
}

void EncodeMaster(const MasterSource& source, const JpegReporting& reporting, MemoryStream& out) {
  CompressorOwner c;
  // The extra byte keeps the buffer non-empty at width 0, and the clamp stops a negative width
  // from becoming a huge size.
  std::vector<std::uint8_t> scratch(3 * static_cast<std::size_t>(std::max(source.width, 0)) + 1);
  EncodeRows(c, source, reporting, 0, source.height, 0, scratch.data(), &out);
}

MasterBandEncoder::MasterBandEncoder(const MasterSource& source, const JpegReporting& reporting,
                                     const MasterBandPlan& plan)
    : source_(source), reporting_(reporting), plan_(plan) {
  // The bands show nothing: a failure comes back to the caller with its message.
  reporting_.sink = nullptr;
  // Sized once here so that threads encoding different bands each fill their own slot and the
  // vector never moves.
  streams_.resize(static_cast<std::size_t>(plan.count));
}

void MasterBandEncoder::Encode(int band) {
  // Declared before the compressor, so it is destroyed after the object that writes to it.
  auto stream = std::make_unique<MemoryStream>();
  CompressorOwner c;
  std::vector<std::uint8_t> scratch(3 * static_cast<std::size_t>(source_.width) + 1);
  EncodeRows(c, source_, reporting_, plan_.FirstRow(band), plan_.EndRow(band, source_.height),
             plan_.restart_interval, scratch.data(), stream.get());
  streams_[static_cast<std::size_t>(band)] = std::move(stream);
}

void MasterBandEncoder::Copy(int band, const MasterBlockRows& target) {
  MemoryStream* stream = streams_[static_cast<std::size_t>(band)].get();
  // Encoding left the position at the end of the data.
  stream->Seek(0);
  DecompressorOwner d;
  CopyBandBlocks(d, reporting_, stream, static_cast<JDIMENSION>(band * plan_.imcu_rows), target);
}

void MasterBandEncoder::Join(MemoryStream& out) const {
  std::vector<const MemoryStream*> bands;
  for (const auto& stream : streams_) bands.push_back(stream.get());
  JoinMasterBands(bands, source_.height, out);
}

// The bands must be in picture order and share tables and sampling, as only the first one's
// headers are kept.
void JoinMasterBands(const std::vector<const MemoryStream*>& bands, int height, MemoryStream& out) {
  std::int64_t total = 0;
  for (const MemoryStream* band : bands) total += band->Size();
  const std::int64_t base = out.Position();
  out.Reserve(base + total);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const std::vector<std::uint8_t>& bytes = bands[b]->Bytes();
    // Every band's stream ends with the end-of-image marker; only the joined one's does.
    const std::size_t end = bytes.size() >= 2 ? bytes.size() - 2 : 0;
    if (b == 0) {
      std::size_t frame = 0;
      const std::size_t frame_end = SegmentEnd(bytes, 0xC0, &frame);
      out.Write(bytes.data(), end);
      // False when no frame header was found, as both offsets are then 0. The height sits 5 bytes
      // into the segment, high byte first: 1000 is stored as 3, 232.
      if (frame_end >= frame + 7) {
        std::uint8_t* lines = out.Data() + base + frame + 5;
        lines[0] = static_cast<std::uint8_t>(height >> 8);
        lines[1] = static_cast<std::uint8_t>(height);
      }
      continue;
    }
    // Restart markers cycle through eight codes: band 1 is preceded by 0xD0, band 8 by 0xD7 and
    // band 9 by 0xD0 again. A decoder resets its DC prediction there, matching the fresh start
    // each band was encoded with.
    const std::uint8_t restart[2] = {0xFF, static_cast<std::uint8_t>(0xD0 + ((b - 1) & 7))};
    out.Write(restart, 2);
    const std::size_t data = SegmentEnd(bytes, 0xDA, nullptr);
    if (data < end) out.Write(bytes.data() + data, end - data);
  }
  const std::uint8_t eoi[2] = {0xFF, 0xD9};
  out.Write(eoi, 2);
}

}  // namespace zentrik
