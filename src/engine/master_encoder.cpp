#include "engine/master_encoder.h"

#include <utility>

#include "engine/compressor_owner.h"
#include "engine/jpeg_reporting.h"
#include "engine/picture_state.h"
#include "import/jpeg_stream.h"

namespace zentrik {

std::uint8_t* ReadMasterRow(PictureState& state, int y) {
  const std::int64_t width = state.PictureWidth;
  const std::int64_t stride = (3 * width + 3) / 4 * 4;
  std::uint8_t* row = state.MasterRowBuffer.data();
  MemoryStream& work = *state.WorkStream;
  work.Seek(54 + stride * (state.PictureHeight - 1 - std::int64_t{y}));
  const std::size_t bytes = static_cast<std::size_t>(3 * width);
  const std::size_t got = work.Read(row, bytes);
  // A short bitmap can only come from a broken caller; encode black rather than stale bytes.
  for (std::size_t i = got; i < bytes; ++i) row[i] = 0;
  for (std::size_t i = 0; i < bytes; i += 3) std::swap(row[i], row[i + 2]);
  return row;
}

void EncodeMaster(PictureState& state) {
  CompressorOwner c;
  c.cinfo.err = InitJpegErrorManager(c.error, state);
  RunGuarded(c.error, [&] {
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    AttachStreamDestination(&c.cinfo, state, DestinationBinding::Master);
  });
  c.cinfo.image_width = static_cast<JDIMENSION>(state.PictureWidth);
  c.cinfo.image_height = static_cast<JDIMENSION>(state.PictureHeight);
  c.cinfo.input_components = 3;
  c.cinfo.in_color_space = JCS_RGB;
  PictureState* s = &state;
  RunGuarded(c.error, [&] {
    jpeg_compress_struct* cinfo = &c.cinfo;
    jpeg_set_defaults(cinfo);
    cinfo->dct_method = JDCT_ISLOW;
    if (s->ColorMode == ColorModeValue::Grayscale) {
      jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
    } else if (s->ColorMode == ColorModeValue::ExtraColor) {
      cinfo->comp_info[0].h_samp_factor = 1;
      cinfo->comp_info[0].v_samp_factor = 1;
    }
    jpeg_set_quality(cinfo, 100, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
      JSAMPROW row = ReadMasterRow(*s, static_cast<int>(cinfo->next_scanline));
      jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
  });
}

}  // namespace zentrik
