#include "engine/preview_decoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/block_requantizer.h"
#include "engine/huffman_statistics.h"
#include "engine/jpeg_error.h"
#include "engine/picture_state.h"
#include "engine/quality_tables.h"
#include "import/bmp_writer.h"
#include "import/jpeg_stream.h"
#include "import/working_bitmap.h"

namespace zentrik {
namespace {

struct ComponentLayout {
  JDIMENSION width_in_blocks = 0;
  JDIMENSION height_in_blocks = 0;
  int h = 1;  // blocks per MCU across
  int v = 1;  // blocks per MCU down (and block rows per iMCU row)
};

struct PreviewDecoderObject : EngineObject {
  JpegErrorManager error;
  jpeg_decompress_struct cinfo{};
  bool created = false;
  int components = 0;
  bool interleaved = false;
  JDIMENSION mcus_per_row = 0;
  JDIMENSION imcu_rows = 0;
  ComponentLayout layout[MAX_COMPONENTS];
  jvirt_barray_ptr* decoder_arrays = nullptr;
  jvirt_barray_ptr output_arrays[MAX_COMPONENTS] = {};
  // The master's coefficients, real blocks only, row by row per component.
  std::vector<JCOEF> pristine[MAX_COMPONENTS];
  JSAMPARRAY row_buffer = nullptr;  // PreviewRowBuffer
  bool palette_built = false;
  MemoryStream image;  // the preview BMP, reused by every pass
  ~PreviewDecoderObject() override {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

PreviewDecoderObject& Decoder(PictureState& state) {
  return *static_cast<PreviewDecoderObject*>(state.PreviewDecoder.get());
}

struct PassSettings {
  DivisorTable tables[MAX_COMPONENTS];
  bool requantize = true;    // divide by the tables (else pass through)
  bool threshold = true;     // apply the levels
  bool write_output = true;  // fill the output arrays too
  // When set, the output's Huffman symbols are counted in the same sweep.
  HuffmanStatistics* statistics = nullptr;
  int dc_table[MAX_COMPONENTS] = {};
  int ac_table[MAX_COMPONENTS] = {};
};

// The level source of one component: its grid, stride and how the mode maps the
// cell's value (BlockLevel's rule, looked up once per block without the checks the
// loop's bounds make unnecessary: it visits only blocks inside the component's area).
struct LevelSource {
  const std::uint8_t* grid = nullptr;
  std::size_t stride = 0;
  bool minus_one = false;  // ExtraColor luma: one level less
};

LevelSource LevelSourceOf(const PictureState& state, int ci) {
  LevelSource source;
  const bool chroma_grid = state.ColorMode == ColorModeValue::Standard && ci > 0;
  const std::vector<std::uint8_t>& grid = chroma_grid ? state.ChromaLevelGrid : state.BlockLevelGrid;
  const std::size_t stride = static_cast<std::size_t>(
      chroma_grid ? state.PictureWidth / 16 + 1 : state.PictureWidth / 8 + 1);
  const std::size_t rows = static_cast<std::size_t>(
      chroma_grid ? state.PictureHeight / 16 + 1 : state.PictureHeight / 8 + 1);
  if (grid.size() >= stride * rows) {
    source.grid = grid.data();
    source.stride = stride;
  }
  source.minus_one = state.ColorMode == ColorModeValue::ExtraColor && ci == 0;
  return source;
}

inline int LevelAt(const LevelSource& source, JDIMENSION bx, JDIMENSION by) {
  if (!source.grid) return 0;
  const int g = source.grid[by * source.stride + bx];
  return source.minus_one ? (g > 0 ? g - 1 : 0) : g;
}

// The master block, requantized and thresholded, into out; its dequantized values
// (what the IDCT multiplies back) into dequantized.
inline void RequantizeOne(const JCOEF* master, const DivisorTable& table, const PassSettings& p,
                          int level, JCOEF* out, JCOEF* dequantized) {
  std::memcpy(out, master, sizeof(JBLOCK));
  if (p.requantize) RequantizeBlockFast(out, table);
  if (p.threshold && level > 0) ApplyLevelThreshold(out, level);
  for (int k = 0; k < DCTSIZE2; ++k)
    dequantized[k] = static_cast<JCOEF>(out[k] * static_cast<int>(table.q[k]));
}

// One sweep over every block of the master, in the scan's MCU order. Runs under the
// decoder's error bridge: nothing here has a destructor.
void RequantizeAllBlocks(PictureState& state, PreviewDecoderObject& d, const PassSettings& p) {
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
  JBLOCKARRAY decoder_rows[MAX_COMPONENTS];
  JBLOCKARRAY output_rows[MAX_COMPONENTS];
  LevelSource levels[MAX_COMPONENTS];
  int last_dc[MAX_COMPONENTS] = {};
  JBLOCK scratch;
  for (int ci = 0; ci < d.components; ++ci) levels[ci] = LevelSourceOf(state, ci);
  for (JDIMENSION r = 0; r < d.imcu_rows; ++r) {
    for (int ci = 0; ci < d.components; ++ci) {
      const ComponentLayout& c = d.layout[ci];
      decoder_rows[ci] = (*d.cinfo.mem->access_virt_barray)(common, d.decoder_arrays[ci],
                                                            r * c.v, c.v, TRUE);
      if (p.write_output)
        output_rows[ci] = (*d.cinfo.mem->access_virt_barray)(common, d.output_arrays[ci],
                                                             r * c.v, c.v, TRUE);
    }
    for (JDIMENSION m = 0; m < d.mcus_per_row; ++m) {
      for (int ci = 0; ci < d.components; ++ci) {
        const ComponentLayout& c = d.layout[ci];
        const DivisorTable& table = p.tables[ci];
        for (int yi = 0; yi < c.v; ++yi) {
          const JDIMENSION by = r * c.v + yi;
          if (by >= c.height_in_blocks) continue;
          const JCOEF* master_row = &d.pristine[ci][std::size_t{by} * c.width_in_blocks * DCTSIZE2];
          for (int xi = 0; xi < c.h; ++xi) {
            const JDIMENSION bx = m * c.h + xi;
            if (bx >= c.width_in_blocks) continue;
            JCOEF* out = p.write_output ? output_rows[ci][yi][bx] : scratch;
            RequantizeOne(master_row + std::size_t{bx} * DCTSIZE2, table, p,
                          p.threshold ? LevelAt(levels[ci], bx, by) : 0, out,
                          decoder_rows[ci][yi][bx]);
            // The loop runs in the scan's order per component (MCU by MCU, row by
            // row inside it), which is the order the DC differences are coded in.
            if (p.statistics)
              CountBlock(*p.statistics, out, p.dc_table[ci], p.ac_table[ci], last_dc[ci]);
          }
        }
      }
    }
  }
}

void SetPassTables(PictureState& state, PassSettings& p, bool unit) {
  PreviewDecoderObject& d = Decoder(state);
  for (int ci = 0; ci < d.components; ++ci) {
    QuantTable table;
    table.fill(1);
    if (!unit) table = QualityTable(state, QualityTableOfComponent(state, ci));
    MakeDivisorTable(table.data(), p.tables[ci]);
  }
}

}  // namespace

void OpenPreviewDecoder(PictureState& state) {
  state.LowColorWriter.reset();
  state.PreviewDecoder.reset();
  auto owner = std::make_unique<PreviewDecoderObject>();
  PreviewDecoderObject& d = *owner;
  d.cinfo.err = InitJpegErrorManager(d.error, state);
  PictureState* s = &state;
  RunGuarded(d.error, [&] {
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    AttachStreamSource(&d.cinfo, *s, SourceBinding::Master);
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.buffered_image = TRUE;
    d.cinfo.quantize_colors = s->ScreenBits <= 8 ? TRUE : FALSE;
    jpeg_start_decompress(&d.cinfo);
    // Reading the coefficient arrays before the input is absorbed would give zeros.
    int status = JPEG_SUSPENDED;
    do {
      status = jpeg_consume_input(&d.cinfo);
    } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
    d.decoder_arrays = jpeg_read_coefficients(&d.cinfo);
  });
  d.components = d.cinfo.num_components;
  d.interleaved = d.components > 1;
  for (int ci = 0; ci < d.components; ++ci) {
    const jpeg_component_info& comp = d.cinfo.comp_info[ci];
    ComponentLayout& c = d.layout[ci];
    c.width_in_blocks = comp.width_in_blocks;
    c.height_in_blocks = comp.height_in_blocks;
    c.h = d.interleaved ? comp.h_samp_factor : 1;
    c.v = d.interleaved ? comp.v_samp_factor : 1;
  }
  if (d.interleaved) {
    const JDIMENSION mcu_w = static_cast<JDIMENSION>(d.cinfo.max_h_samp_factor * DCTSIZE);
    const JDIMENSION mcu_h = static_cast<JDIMENSION>(d.cinfo.max_v_samp_factor * DCTSIZE);
    d.mcus_per_row = (d.cinfo.image_width + mcu_w - 1) / mcu_w;
    d.imcu_rows = (d.cinfo.image_height + mcu_h - 1) / mcu_h;
  } else {
    d.mcus_per_row = d.layout[0].width_in_blocks;
    d.imcu_rows = d.layout[0].height_in_blocks;
  }
  for (int ci = 0; ci < d.components; ++ci) {
    const ComponentLayout& c = d.layout[ci];
    d.pristine[ci].resize(std::size_t{c.width_in_blocks} * c.height_in_blocks * DCTSIZE2);
  }
  RunGuarded(d.error, [&] {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
    for (int ci = 0; ci < d.components; ++ci) {
      const jpeg_component_info& comp = d.cinfo.comp_info[ci];
      const ComponentLayout& c = d.layout[ci];
      const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
      const JDIMENSION h = static_cast<JDIMENSION>(comp.h_samp_factor);
      d.output_arrays[ci] = (*d.cinfo.mem->request_virt_barray)(
          common, JPOOL_IMAGE, TRUE, (c.width_in_blocks + h - 1) / h * h,
          (c.height_in_blocks + v - 1) / v * v, v);
      for (JDIMENSION row = 0; row < c.height_in_blocks; row += v) {
        JBLOCKARRAY rows =
            (*d.cinfo.mem->access_virt_barray)(common, d.decoder_arrays[ci], row, v, FALSE);
        for (JDIMENSION yi = 0; yi < v && row + yi < c.height_in_blocks; ++yi)
          std::memcpy(&d.pristine[ci][std::size_t{row + yi} * c.width_in_blocks * DCTSIZE2], rows[yi],
                      sizeof(JBLOCK) * c.width_in_blocks);
      }
    }
    d.row_buffer = (*d.cinfo.mem->alloc_sarray)(
        common, JPOOL_IMAGE, d.cinfo.output_width * d.cinfo.output_components, 1);
    (*d.cinfo.mem->realize_virt_arrays)(common);
  });
  state.PictureWidth = static_cast<int>(d.cinfo.output_width);
  state.PictureHeight = static_cast<int>(d.cinfo.output_height);
  state.PreviewDecoder = std::move(owner);
}

PreviewGeometry PreviewDecoderGeometry(const PictureState& state) {
  PreviewGeometry g;
  if (state.PreviewDecoder)
    g.components =
        static_cast<const PreviewDecoderObject*>(state.PreviewDecoder.get())->cinfo.num_components;
  return g;
}

j_decompress_ptr PreviewDecompressor(PictureState& state) { return &Decoder(state).cinfo; }

jvirt_barray_ptr* OutputCoefficientArrays(PictureState& state) {
  return Decoder(state).output_arrays;
}

MemoryStream& PreviewImage(PictureState& state) { return Decoder(state).image; }

void PreparePreviewPass(PictureState& state, const OutputCounting& counting) {
  PreviewDecoderObject& d = Decoder(state);
  auto settings = std::make_unique<PassSettings>();
  PassSettings& p = *settings;
  for (int ci = 0; ci < d.components && ci < 4; ++ci) {
    p.dc_table[ci] = counting.dc_table[ci];
    p.ac_table[ci] = counting.ac_table[ci];
  }
  p.requantize = !state.NoRequantize;
  p.threshold = !state.NoRequantize;
  const bool low_color = d.cinfo.quantize_colors != FALSE;
  if (low_color && !state.LowColorWriter) {
    auto writer = std::make_unique<LowColorWriter>();
    LowColorWriter* w = writer.get();
    RunGuarded(d.error, [&] {
      CreateLowColorWriter(*w, &d.cinfo);
      (*d.cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&d.cinfo));
    });
    state.LowColorWriter = std::move(writer);
  }
  PictureState* s = &state;
  if (low_color && !d.palette_built) {
    // The palette is built once per decoder, inside its first output pass, from
    // the master at divisor 1; every later pass maps to the same colours.
    PassSettings& prime = *settings;
    SetPassTables(state, prime, true);
    prime.requantize = false;
    prime.write_output = false;
    prime.statistics = nullptr;
    RunGuarded(d.error, [&] {
      RequantizeAllBlocks(*s, d, prime);
      jpeg_start_output(&d.cinfo, d.cinfo.input_scan_number);
    });
    d.palette_built = true;
    p.requantize = !state.NoRequantize;
    p.write_output = true;
    p.statistics = counting.statistics;
    SetPassTables(state, p, false);
    RunGuarded(d.error, [&] { RequantizeAllBlocks(*s, d, p); });
    return;
  }
  p.statistics = counting.statistics;
  SetPassTables(state, p, false);
  RunGuarded(d.error, [&] {
    RequantizeAllBlocks(*s, d, p);
    jpeg_start_output(&d.cinfo, d.cinfo.input_scan_number);
  });
}

std::int64_t RenderTrueColorPreview(PictureState& state, MemoryStream& bmp) {
  PreviewDecoderObject& d = Decoder(state);
  const std::int64_t width = d.cinfo.output_width;
  const std::int64_t height = d.cinfo.output_height;
  const std::int64_t stride = WorkingBitmapStride(width);
  const std::int64_t size = kWorkingBitmapHeaderSize + stride * height;
  bmp.SetSize(size);
  bmp.Seek(0);
  std::uint8_t* out = bmp.Data();
  const auto header = WorkingBitmapHeader(width, height);
  out[0] = 'B';
  out[1] = 'M';
  std::memcpy(out + kBitmapHeaderOffset, header.data(), header.size());
  const bool gray = d.cinfo.output_components == 1;
  RunGuarded(d.error, [&] {
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      const std::int64_t y = d.cinfo.output_scanline;
      jpeg_read_scanlines(&d.cinfo, d.row_buffer, 1);
      const JSAMPLE* in = d.row_buffer[0];
      std::uint8_t* row = out + kWorkingBitmapHeaderSize + stride * (height - 1 - y);
      if (gray) {
        for (std::int64_t x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
      } else {
        for (std::int64_t x = 0; x < width; ++x) {
          row[3 * x] = in[3 * x + 2];
          row[3 * x + 1] = in[3 * x + 1];
          row[3 * x + 2] = in[3 * x];
        }
      }
      for (std::int64_t i = 3 * width; i < stride; ++i) row[i] = 0;
    }
    jpeg_finish_output(&d.cinfo);
  });
  return gray ? size / 3 + 818 : size + 50;
}

std::int64_t RenderLowColorPreview(PictureState& state, MemoryStream& bmp) {
  PreviewDecoderObject& d = Decoder(state);
  LowColorWriter& w = *static_cast<LowColorWriter*>(state.LowColorWriter.get());
  RunGuarded(d.error, [&] {
    StartImage(w);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      const JDIMENSION count = jpeg_read_scanlines(&d.cinfo, w.row_buffer, 1);
      PutRows(w, count);
    }
    jpeg_finish_output(&d.cinfo);
  });
  bmp.Seek(0);
  const std::int64_t size = ReserveLowColorImage(w, bmp);
  bmp.SetSize(size);
  RunGuarded(d.error, [&] { FinishImage(w, bmp); });
  bmp.Seek(0);
  return d.cinfo.out_color_components == 1 ? size + 50 : size * 3 - 2404;
}

std::string CompressedCaption(std::int64_t output_size, std::int64_t reference_size) {
  // 64-bit: a 32-bit product would wrap for outputs above 21 MB.
  const std::int64_t percent = reference_size > 0 ? output_size * 100 / reference_size : 0;
  return std::to_string(percent) + "% " + std::to_string(output_size) + " Bytes";
}

void ShowCompressedSize(PictureState& state, std::int64_t output_size,
                        std::int64_t reference_size) {
  state.shell->EnsureView(ViewKind::Compressed)
      .SetCaption(CompressedCaption(output_size, reference_size));
}

}  // namespace zentrik
