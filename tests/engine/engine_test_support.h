// Helpers for the engine tests: a picture loaded into a headless shell the way the
// import leaves it, and independent libjpeg decodes of the engine's outputs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "byte_builder.h"
#include "engine/color_mode_name.h"
#include "engine/headless.h"
#include "engine/pass_faults.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"

namespace zentrik::test {

// A photograph-like pattern: smooth gradients, an edge and some texture, so every
// mode and quality produces non-trivial coefficients.
inline std::uint32_t PhotoPixel(int x, int y) {
  const int r = (x * 7 + y * 3 + ((x * y) % 29) * 4) & 0xFF;
  const int g = (x < 9 ? 40 : 200) + ((x + 2 * y) % 13);
  const int b = (255 - y * 5 + ((x ^ y) & 15) * 3) & 0xFF;
  return static_cast<std::uint32_t>(r << 16 | (g & 0xFF) << 8 | b);
}

struct EngineFixture {
  HeadlessShell shell;
  PictureState state;
  // The colour mode the passes are made in (the window's option boxes).
  PassSettings settings;
  // What the window hands a new master: its mode and the quality kept in the state.
  PassSettings Settings() const {
    PassSettings current = settings;
    current.quality = state.Quality;
    return current;
  }

  // Puts a picture where the import's display step leaves it: in the source
  // view, or in DisplayBitmap (with the low-colour first pass due) on displays of
  // 8 bits or less.
  void Load(int width, int height, int screen_bits = 24,
            std::function<std::uint32_t(int, int)> pixel = PhotoPixel) {
    state.views = &shell;
    state.ScreenBits = screen_bits;
    MemoryStream bmp(MakeBmp24(width, height, pixel));
    state.PictureWidth = width;
    state.PictureHeight = height;
    state.DisplayBitmap.reset();
    if (screen_bits > 8) {
      shell.EnsureView(ViewKind::Source).LoadBitmap(bmp);
    } else {
      shell.EnsureView(ViewKind::Source);
      auto bitmap = std::make_unique<Bitmap>();
      bitmap->LoadFromStream(bmp);
      state.DisplayBitmap = std::move(bitmap);
      state.LowColorFirstPass = true;
    }
  }

  void SetMode(ColorModeValue mode) { settings.mode = mode; }

  // Load, in the mode, and NewPicture: the picture open after its first pass.
  void Open(int width, int height, ColorModeValue mode, int screen_bits = 24) {
    Load(width, height, screen_bits);
    SetMode(mode);
    NewPicture(state, Settings());
  }

  const std::vector<std::uint8_t>& Output() const { return state.WorkStream->Bytes(); }
  const Bitmap& Preview() { return shell.Compressed()->bitmap; }
};

// Whether two bitmaps hold the same picture byte for byte: size, depth, rows
// (pad bytes included) and palette.
inline bool SameBitmap(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() ||
      a.BitsPerPixel() != b.BitsPerPixel() || a.Pixels() != b.Pixels() ||
      a.Palette().size() != b.Palette().size())
    return false;
  return std::equal(a.Palette().begin(), a.Palette().end(), b.Palette().begin(),
                    [](const PaletteEntry& x, const PaletteEntry& y) {
                      return x.blue == y.blue && x.green == y.green && x.red == y.red &&
                             x.reserved == y.reserved;
                    });
}

// Installs a set of pass faults for the scope's life.
struct ScopedPassFaults {
  explicit ScopedPassFaults(const PassFaults& wanted) : faults(wanted) {
    InstallPassFaults(&faults);
  }
  ~ScopedPassFaults() { InstallPassFaults(nullptr); }
  ScopedPassFaults(const ScopedPassFaults&) = delete;
  ScopedPassFaults& operator=(const ScopedPassFaults&) = delete;
  PassFaults faults;
};

// Faults of each kind a pass can meet, by name.
struct PassFaultCase {
  const char* name;
  PassFaults faults;
  bool fails;  // the pass fails (a missing thread only costs it the second one)
};
inline const PassFaultCase kPassFaultCases[] = {
    {"no thread", {true, -1, -1}, false},
    {"no memory in the preview half", {false, 0, -1}, true},
    {"no memory in the output half", {false, 1, -1}, true},
    {"library error in the preview half", {false, -1, 0}, true},
    {"library error in the output half", {false, -1, 1}, true},
    {"library error in the preview half, no thread", {true, -1, 0}, true},
    {"library error in the output half, no thread", {true, -1, 1}, true},
};

// What each colour mode makes of a file: its components, the luma sampling byte
// of the frame header, and how many quantization and Huffman tables it writes.
struct ModeLayout {
  ColorModeValue mode;
  int components;
  int y_sampling;
  int dqt, dht;
};
inline constexpr ModeLayout kModeLayouts[] = {{ColorModeValue::Grayscale, 1, 0x11, 1, 2},
                                              {ColorModeValue::ExtraColor, 3, 0x11, 2, 4},
                                              {ColorModeValue::Standard, 3, 0x22, 2, 4}};

// Owner of a decompressor reading a memory buffer.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  // The files decoded here are the engine's own; a library error is a broken file.
  static void Fail(j_common_ptr c) {
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    std::fprintf(stderr, "independent decode failed: %s\n", text);
    std::abort();
  }
  explicit Decoder(const std::vector<std::uint8_t>& bytes) {
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = Fail;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// A standard decode to R, G, B (or gray) rows, top row first.
inline std::vector<std::uint8_t> DecodePixels(const std::vector<std::uint8_t>& jpeg,
                                              int* components = nullptr) {
  Decoder d(jpeg);
  jpeg_start_decompress(&d.cinfo);
  const std::size_t row = std::size_t{d.cinfo.output_width} * d.cinfo.output_components;
  std::vector<std::uint8_t> pixels(row * d.cinfo.output_height);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW p = pixels.data() + row * d.cinfo.output_scanline;
    jpeg_read_scanlines(&d.cinfo, &p, 1);
  }
  if (components) *components = d.cinfo.output_components;
  jpeg_finish_decompress(&d.cinfo);
  return pixels;
}

// All coefficient blocks per component, real blocks only, row by row.
struct Coefficients {
  std::vector<std::vector<JCOEF>> blocks;  // per component, 64 per block
  std::vector<int> width_in_blocks, height_in_blocks;
  std::vector<std::vector<std::uint16_t>> tables;  // per component
  std::vector<int> table_numbers;
};

inline Coefficients ReadCoefficients(const std::vector<std::uint8_t>& jpeg) {
  Decoder d(jpeg);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  Coefficients c;
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    jpeg_component_info& comp = d.cinfo.comp_info[ci];
    c.width_in_blocks.push_back(static_cast<int>(comp.width_in_blocks));
    c.height_in_blocks.push_back(static_cast<int>(comp.height_in_blocks));
    c.table_numbers.push_back(comp.quant_tbl_no);
    std::vector<std::uint16_t> table(64);
    for (int k = 0; k < 64; ++k) table[k] = comp.quant_table->quantval[k];
    c.tables.push_back(table);
    std::vector<JCOEF> all;
    for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
      JBLOCKARRAY rows = (*d.cinfo.mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(&d.cinfo), arrays[ci], y, 1, FALSE);
      for (JDIMENSION x = 0; x < comp.width_in_blocks; ++x)
        all.insert(all.end(), rows[0][x], rows[0][x] + 64);
    }
    c.blocks.push_back(std::move(all));
  }
  jpeg_finish_decompress(&d.cinfo);
  return c;
}

// The library's transcode of the decoder's coefficient arrays into a new file with
// the same parameters and tables; Huffman tables from its two-sweep optimiser when
// optimize is set, else the standard ones. adjust may change the compressor's
// settings (a scan script, say) before the file is written.
inline std::vector<std::uint8_t> TranscodeCoefficients(
    Decoder& d, jvirt_barray_ptr* arrays, bool optimize,
    const std::function<void(jpeg_compress_struct&)>& adjust = {}) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = Decoder::Fail;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  jpeg_copy_critical_parameters(&d.cinfo, &cinfo);
  cinfo.optimize_coding = optimize ? TRUE : FALSE;
  if (adjust) adjust(cinfo);
  jpeg_write_coefficients(&cinfo, arrays);
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// The library's own optimised transcode of a baseline file (same coefficients,
// same tables, Huffman tables from its two-sweep optimiser).
inline std::vector<std::uint8_t> LibraryOptimisedCopy(const std::vector<std::uint8_t>& jpeg) {
  Decoder d(jpeg);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  std::vector<std::uint8_t> out = TranscodeCoefficients(d, arrays, true);
  jpeg_finish_decompress(&d.cinfo);
  return out;
}

// The marker codes of a JPEG file in order, up to and including EOI.
inline std::vector<int> Markers(const std::vector<std::uint8_t>& jpeg) {
  std::vector<int> markers;
  std::size_t i = 0;
  while (i + 1 < jpeg.size()) {
    if (jpeg[i] != 0xFF) throw std::runtime_error("not at a marker");
    const int code = jpeg[i + 1];
    markers.push_back(code);
    if (code == 0xD8) {
      i += 2;
      continue;
    }
    if (code == 0xD9) break;
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    i += 2 + length;
    if (code == 0xDA) {  // skip the entropy-coded data
      while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] != 0 &&
                                      !(jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)))
        ++i;
    }
  }
  return markers;
}

inline int CountMarkers(const std::vector<int>& markers, int code) {
  return static_cast<int>(std::count(markers.begin(), markers.end(), code));
}

// The payloads of every marker with the code (without the length bytes).
inline std::vector<std::vector<std::uint8_t>> Segments(const std::vector<std::uint8_t>& jpeg,
                                                       int wanted) {
  std::vector<std::vector<std::uint8_t>> found;
  std::size_t i = 2;
  while (i + 3 < jpeg.size()) {
    const int code = jpeg[i + 1];
    if (code == 0xD9) break;
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    if (code == wanted) found.emplace_back(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length);
    i += 2 + length;
    if (code == 0xDA) {
      while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] != 0 &&
                                      !(jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)))
        ++i;
    }
  }
  return found;
}

}  // namespace zentrik::test
