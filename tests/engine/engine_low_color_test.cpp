// The 256-colour display path: the 8-bit picture the compressed view shows and its
// BMP image (what --preview writes), the palette built once per decoder from the
// master, and the pixels checked against the library's own colour quantization.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/block_requantizer.h"
#include "engine/preview_decoder.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The BMP image of the compressed view's picture.
std::vector<std::uint8_t> PreviewBmp(EngineFixture& f) {
  MemoryStream out;
  WritePreviewImage(f.Preview(), out);
  return out.Bytes();
}

// A decode of the file with the library's colour quantization: its own palette
// (two-pass for colour, one-pass for gray), or the given palette when not empty.
struct QuantizedDecode {
  std::vector<std::uint8_t> indices;  // top row first
  std::vector<std::array<std::uint8_t, 3>> palette;
};

QuantizedDecode DecodeQuantized(const std::vector<std::uint8_t>& jpeg,
                                const std::vector<std::array<std::uint8_t, 3>>& palette = {}) {
  Decoder d(jpeg);
  d.cinfo.quantize_colors = TRUE;
  if (!palette.empty()) {
    d.cinfo.colormap = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo),
                                                    JPOOL_IMAGE, palette.size(), 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
      for (int c = 0; c < 3; ++c) d.cinfo.colormap[c][i] = palette[i][c];
    d.cinfo.actual_number_of_colors = static_cast<int>(palette.size());
  }
  jpeg_start_decompress(&d.cinfo);
  QuantizedDecode out;
  const std::size_t w = d.cinfo.output_width;
  out.indices.resize(w * d.cinfo.output_height);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = out.indices.data() + w * d.cinfo.output_scanline;
    jpeg_read_scanlines(&d.cinfo, &row, 1);
  }
  for (int i = 0; i < d.cinfo.actual_number_of_colors; ++i) {
    std::array<std::uint8_t, 3> rgb;
    for (int c = 0; c < 3; ++c)
      rgb[c] = d.cinfo.colormap[d.cinfo.out_color_components == 3 ? c : 0][i];
    out.palette.push_back(rgb);
  }
  jpeg_finish_decompress(&d.cinfo);
  return out;
}

// Indices and palette read back from the 8-bit BMP image, rows top first.
QuantizedDecode FromBmp(const std::vector<std::uint8_t>& bmp, int colors) {
  const int w = static_cast<int>(Le32At(bmp, 18)), h = static_cast<int>(Le32At(bmp, 22));
  const int stride = (w + 3) / 4 * 4;
  QuantizedDecode out;
  for (int i = 0; i < colors; ++i)
    out.palette.push_back({bmp[54 + 4 * i + 2], bmp[54 + 4 * i + 1], bmp[54 + 4 * i]});
  for (int y = 0; y < h; ++y) {
    const std::size_t row = 1078 + std::size_t(h - 1 - y) * stride;
    out.indices.insert(out.indices.end(), bmp.begin() + row, bmp.begin() + row + w);
  }
  return out;
}

TEST(LowColorPreview, BmpLayoutOfTheEightBitImage) {
  struct Case {
    ColorModeValue mode;
    int width, height;
  };
  const Case cases[] = {{ColorModeValue::Standard, 1, 1},   {ColorModeValue::Standard, 5, 3},
                        {ColorModeValue::ExtraColor, 4, 4}, {ColorModeValue::Grayscale, 37, 23},
                        {ColorModeValue::Standard, 17, 17}, {ColorModeValue::Grayscale, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " +
                 std::to_string(int(c.mode)));
    EngineFixture f;
    f.Open(c.width, c.height, c.mode, 8);
    const std::vector<std::uint8_t> bmp = PreviewBmp(f);
    const std::uint32_t stride = (c.width + 3) / 4 * 4;
    const std::uint32_t size = stride * c.height + 1078;
    ASSERT_EQ(bmp.size(), size);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32At(bmp, 2), size);
    EXPECT_EQ(Le32At(bmp, 6), 0u);
    EXPECT_EQ(Le32At(bmp, 10), 1078u);
    EXPECT_EQ(Le32At(bmp, 14), 40u);
    EXPECT_EQ(Le32At(bmp, 18), std::uint32_t(c.width));
    EXPECT_EQ(Le32At(bmp, 22), std::uint32_t(c.height));
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 8);
    for (std::size_t at : {30, 34, 38, 42, 50}) EXPECT_EQ(Le32At(bmp, at), 0u) << at;
    EXPECT_EQ(Le32At(bmp, 46), 256u);
    if (c.width == 1 && c.height == 1) EXPECT_EQ(size, 1082u);
    for (int y = 0; y < c.height; ++y)
      for (std::uint32_t x = c.width; x < stride; ++x)
        EXPECT_EQ(bmp[1078 + y * stride + x], 0) << "pad byte";
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(bmp[54 + 4 * i + 3], 0);
      if (c.mode == ColorModeValue::Grayscale) {
        EXPECT_EQ(bmp[54 + 4 * i], bmp[54 + 4 * i + 1]);
        EXPECT_EQ(bmp[54 + 4 * i], bmp[54 + 4 * i + 2]);
      }
    }
    // The view holds the same picture, 8 bits deep.
    EXPECT_EQ(f.Preview().BitsPerPixel(), 8);
    EXPECT_EQ(f.Preview().Width(), c.width);
    const std::int64_t reference = c.mode == ColorModeValue::Grayscale
                                       ? std::int64_t(size) + 50
                                       : std::int64_t(size) * 3 - 2404;
    EXPECT_EQ(f.shell.Compressed()->caption,
              CompressedCaption(std::int64_t(f.Output().size()), reference));
  }
}

TEST(LowColorPreview, PaletteFromTheMasterKeptAcrossPasses) {
  for (ColorModeValue mode :
       {ColorModeValue::Standard, ColorModeValue::ExtraColor, ColorModeValue::Grayscale}) {
    SCOPED_TRACE(int(mode));
    EngineFixture f;
    f.Open(37, 23, mode, 8);
    // The first pass of the decoder renders the master at quality 100 through the
    // palette; the library's own quantized decode of the master agrees exactly, and
    // the source view keeps that rendering.
    const QuantizedDecode master = DecodeQuantized(f.state.Master.MasterStream->Bytes());
    const Bitmap& source = f.shell.Source()->bitmap;
    ASSERT_EQ(source.BitsPerPixel(), 8);
    int differing = 0;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        const auto rgb = source.PixelRgb(x, y);
        const auto& want = master.palette[master.indices[y * 37 + x]];
        if (rgb != want) ++differing;
      }
    EXPECT_EQ(differing, 0) << "source view pixels differing from the library's decode";

    const std::vector<std::uint8_t> first_bmp = PreviewBmp(f);
    const std::vector<std::uint8_t> first_palette(first_bmp.begin() + 54, first_bmp.begin() + 1078);
    const Bitmap source_before = source;
    for (int quality : {5, 40, 90}) {
      f.state.Quality = quality;
      Recompress(f.state, f.state.Quality);
      const std::vector<std::uint8_t> bmp = PreviewBmp(f);
      EXPECT_TRUE(std::equal(first_palette.begin(), first_palette.end(), bmp.begin() + 54))
          << "palette changed at quality " << quality;
      // Later passes map the decoded OutputJpeg to the same colours, dithered as
      // the library dithers to a given palette.
      const QuantizedDecode shown = FromBmp(bmp, static_cast<int>(master.palette.size()));
      const QuantizedDecode library = mode == ColorModeValue::Grayscale
                                          ? DecodeQuantized(f.Output())
                                          : DecodeQuantized(f.Output(), master.palette);
      EXPECT_EQ(shown.indices, library.indices) << "quality " << quality;
    }
    EXPECT_EQ(f.shell.Source()->bitmap.Pixels(), source_before.Pixels());
  }
}

// The master with every block thresholded by its level at divisor 1, as the
// library would code those coefficients.
std::vector<std::uint8_t> ThresholdedMaster(const PictureState& state) {
  Decoder d(state.Master.MasterStream->Bytes());
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    const jpeg_component_info& comp = d.cinfo.comp_info[ci];
    for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
      JBLOCKROW row = (*d.cinfo.mem->access_virt_barray)(common, arrays[ci], by, 1, TRUE)[0];
      for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx)
        ApplyLevelThreshold(row[bx], BlockLevel(state, ci, int(bx), int(by)));
    }
  }
  std::vector<std::uint8_t> out = TranscodeCoefficients(d, arrays, false);
  jpeg_finish_decompress(&d.cinfo);
  return out;
}

TEST(LowColorPreview, NewMasterBuildsANewPalette) {
  // No low-colour first pass after a mode change: the palette comes from the new
  // master with the levels at divisor 1, and the pass shows OutputJpeg through it
  // (not the picture the palette was gathered from).
  struct Case {
    const char* name;
    bool extra_color_after;
    bool painted;
  };
  const Case cases[] = {{"to extra colour, no levels", true, false},
                        {"to extra colour, levels painted", true, true},
                        {"back to standard, levels painted", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.Open(37, 23, c.extra_color_after ? ColorModeValue::Standard : ColorModeValue::ExtraColor, 8);
    if (c.painted)
      for (std::size_t i = 0; i < f.state.Levels.BlockLevelGrid.size(); ++i)
        f.state.Levels.BlockLevelGrid[i] = static_cast<std::uint8_t>((i * 7 / 3) % 4);
    f.settings.mode = c.extra_color_after ? ColorModeValue::ExtraColor : ColorModeValue::Standard;
    BuildMaster(f.state, f.Settings());
    const QuantizedDecode master = DecodeQuantized(ThresholdedMaster(f.state));
    const std::vector<std::uint8_t> bmp = PreviewBmp(f);
    const QuantizedDecode shown = FromBmp(bmp, static_cast<int>(master.palette.size()));
    EXPECT_EQ(shown.palette, master.palette);
    EXPECT_EQ(shown.indices, DecodeQuantized(f.Output(), master.palette).indices);
  }
}

}  // namespace
}  // namespace zentrik::test
