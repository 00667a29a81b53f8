// zentrik-bench [--optimize-size] [FILE | --generate WxH]
//
// With --optimize-size it also times the size-optimising pass at each quality on
// the pool's threads and gives its file size against the rounding pass's.
//
// What one change costs: BuildMaster, Recompress at qualities 30, 70 and 90 (and at
// 70 with regions at levels 1-3 over half the picture), and the route other tools
// take for each change (encode the pixels with optimised Huffman tables, decode the
// result for display), all in this process on the same picture, as milliseconds
// per megapixel, each the median of several runs; once on the pass pool's threads
// (ZENTRIK_THREADS, else the machine's cores) and once on one thread. The last two
// lines compare the pass with the re-encode route over the cases.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "base/bitmap.h"
#include "engine/color_mode_name.h"
#include "engine/display_image.h"
#include "engine/headless.h"
#include "engine/jpeg_reporting.h"
#include "engine/memory_jpeg.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"
#include "engine/worker_pool.h"
#include "engine/butteraugli_distance.h"
#include "engine/metrics.h"
#include "engine/ssimulacra2.h"
#include "engine/picture_import.h"
#include "base/memory_stream.h"
#include "import/report_error.h"
#include "base/working_bitmap.h"
#include "base/mix_hash.h"

namespace zentrik::bench {
namespace {

constexpr int kRuns = 7;
constexpr int kQualities[] = {30, 70, 90};

std::uint32_t Hash(std::uint32_t x) { return MixHash(x); }

// Value noise: a coarse random lattice, smoothly interpolated.
class ValueNoise {
 public:
  ValueNoise(int cell, std::uint32_t seed) : cell_(cell), seed_(seed) {}
  double At(int x, int y) const {
    const int cx = x / cell_;
    const int cy = y / cell_;
    const double fx = Smooth(static_cast<double>(x % cell_) / cell_);
    const double fy = Smooth(static_cast<double>(y % cell_) / cell_);
    const double top = Lerp(Lattice(cx, cy), Lattice(cx + 1, cy), fx);
    const double bottom = Lerp(Lattice(cx, cy + 1), Lattice(cx + 1, cy + 1), fx);
    return Lerp(top, bottom, fy);
  }

 private:
  static double Smooth(double t) { return t * t * (3 - 2 * t); }
  static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
  double Lattice(int x, int y) const {
    return (Hash(seed_ ^ Hash(x * 73856093U ^ y * 19349663U)) & 0xFFFF) / 65535.0 - 0.5;
  }
  int cell_;
  std::uint32_t seed_;
};

// A photograph-like picture as a 24-bit BMP file image: lit surfaces of several
// scales with soft colour casts, a few sharp-edged objects, fine texture and noise.
std::vector<std::uint8_t> GeneratePhotoBmp(int width, int height) {
  const std::int64_t stride = (std::int64_t{width} * 3 + 3) / 4 * 4;
  const std::int64_t size = 54 + stride * height;
  std::vector<std::uint8_t> bmp(static_cast<std::size_t>(size), 0);
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  le32(2, static_cast<std::uint32_t>(size));
  le32(10, 54);
  le32(14, 40);
  le32(18, static_cast<std::uint32_t>(width));
  le32(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  le32(34, static_cast<std::uint32_t>(stride * height));
  le32(38, 2835);
  le32(42, 2835);

  const double scale = std::max(width, height) / 1000.0 + 0.001;
  const ValueNoise large(std::max(8, static_cast<int>(220 * scale)), 1);
  const ValueNoise medium(std::max(4, static_cast<int>(40 * scale)), 2);
  const ValueNoise fine(3, 3);
  const ValueNoise tint(std::max(8, static_cast<int>(300 * scale)), 4);
  const int objects_cell = std::max(8, static_cast<int>(120 * scale));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bmp.data() + 54 + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      double luma = 120 + 150 * large.At(x, y) + 60 * medium.At(x, y) + 18 * fine.At(x, y);
      // Objects: discs on a lattice, each with its own brightness.
      const int ox = x / objects_cell;
      const int oy = y / objects_cell;
      const std::uint32_t h = Hash(ox * 7919U + oy * 104729U);
      double cast_r = 0, cast_b = 0;
      if (h % 3 == 0) {
        const double dx = x - (ox + 0.5) * objects_cell;
        const double dy = y - (oy + 0.5) * objects_cell;
        const double r = objects_cell * (0.2 + (h >> 8) % 25 / 100.0);
        if (dx * dx + dy * dy < r * r) {
          luma = 40 + (h >> 16) % 180 + 25 * medium.At(x + 977, y);
          cast_r = static_cast<int>((h >> 4) % 61) - 30;
          cast_b = static_cast<int>((h >> 10) % 61) - 30;
        }
      }
      const double t = tint.At(x, y);
      const double noise = static_cast<int>(Hash(x * 2654435761U + y * 40503U) % 13) - 6;
      const double r = luma + 60 * t + cast_r + noise;
      const double g = luma + 10 * t + noise;
      const double b = luma - 50 * t + cast_b + noise;
      row[3 * x] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
      row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
    }
  }
  return bmp;
}

double Milliseconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double MedianMilliseconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) times.push_back(Milliseconds(run));
  return Median(times);
}

// The picture as top-down RGB rows, the input of the re-encode route.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<JSAMPLE> rgb;
};

Pixels PixelsOf(const Bitmap& bitmap) {
  Pixels p;
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* in = bitmap.TopDownRow(y);
    JSAMPLE* out = &p.rgb[static_cast<std::size_t>(y) * p.width * 3];
    for (int x = 0; x < p.width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return p;
}

// The re-encode route's file buffer, kept from run to run as the pass keeps its own.
struct KeptBuffer {
  unsigned char* data = nullptr;
  unsigned long capacity = 0;
  ~KeptBuffer() { std::free(data); }
};

// Encode with optimised Huffman tables, then decode for display. Returns the file size.
unsigned long ReencodeAndDecode(PictureState& state, const Pixels& pixels, ColorModeValue mode,
                                int quality, std::vector<JSAMPLE>& display, KeptBuffer& kept) {
  MemoryCompressor out(state);
  jpeg_compress_struct& c = out.cinfo;
  unsigned char* const given = kept.data;
  out.buffer = given;
  out.size = kept.capacity;
  kept.data = nullptr;
  RunGuarded(out.errors, [&] {
    jpeg_mem_dest(&c, &out.buffer, &out.size);
    c.image_width = static_cast<JDIMENSION>(pixels.width);
    c.image_height = static_cast<JDIMENSION>(pixels.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (mode == ColorModeValue::Grayscale) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    if (mode == ColorModeValue::ExtraColor) {
      c.comp_info[0].h_samp_factor = 1;
      c.comp_info[0].v_samp_factor = 1;
    }
    jpeg_set_quality(&c, quality, TRUE);
    c.optimize_coding = TRUE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(
          &pixels.rgb[static_cast<std::size_t>(c.next_scanline) * pixels.width * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
  });
  // When the file outgrows the given buffer the library writes it into one of its
  // own and leaves the given one to the caller.
  if (out.buffer != given) std::free(given);
  kept.data = out.buffer;
  kept.capacity = out.buffer != given ? out.size : std::max(kept.capacity, out.size);
  out.buffer = nullptr;
  Decompressor in(state);
  jpeg_decompress_struct& d = in.dinfo;
  RunGuarded(in.errors, [&] {
    jpeg_mem_src(&d, kept.data, out.size);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &display[static_cast<std::size_t>(d.output_scanline) * d.output_width * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  });
  return out.size;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zentrik-bench [--optimize-size | --metrics] [FILE | --generate WxH]\n");
  return 2;
}

int Run(int argc, char** argv) {
  const bool optimize_size = argc > 1 && std::string(argv[1]) == "--optimize-size";
  const bool metrics = argc > 1 && std::string(argv[1]) == "--metrics";
  if (optimize_size || metrics) {
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) return Usage();
  HeadlessShell shell;
  shell.echo = stderr;
  PictureState state;
  state.views = &shell;
  state.MaxMegapixels = MaxMegapixelsFromEnvironment();
  PassSettings settings;

  std::string name;
  const std::string first = argv[1];
  if (first == "--generate") {
    if (argc != 3) return Usage();
    int width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(argv[2], "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 || height <= 0) {
      return Usage();
    }
    if (std::int64_t{width} * height > state.MaxMegapixels * 1000000) {
      std::fprintf(stderr, "zentrik-bench: %dx%d is above the pixel limit\n", width, height);
      return 1;
    }
    name = "generated";
    // A generated picture needs no reader: it reaches the source view the way an
    // imported one does.
    MemoryStream image(GeneratePhotoBmp(width, height));
    state.ScreenBits = 24;
    state.PictureWidth = width;
    state.PictureHeight = height;
    UpdateBitmapHeader(state);
    PictureView& view = shell.EnsureView(ViewKind::Source);
    view.Prepare(width, height);
    view.LoadBitmap(image);
  } else {
    if (argc != 2) return Usage();
    name = first;
    try {
      state.InputStream = MemoryStream::LoadFromFile(first);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zentrik-bench: %s: %s\n", first.c_str(), e.what());
      return 1;
    }
    ImportRequest request;
    request.name = name;
    request.open_file_name = name;
    const ImportResult imported = ImportPicture(state, request);
    if (!imported) {
      std::fprintf(stderr, "%s: %s\n", imported.failure->caption.c_str(), imported.failure->what());
      return 1;
    }
    // The window's Open ticks Grayscale for a one-component source.
    if (imported.one_component) settings.mode = ColorModeValue::Grayscale;
  }

  NewPicture(state, settings);
  const double megapixels = double{1.0} * state.PictureWidth * state.PictureHeight / 1e6;
  const int threads = PassPool().Threads();
  std::printf("picture: %s, %dx%d, %.2f megapixels, mode %s, %d runs each (median)\n", name.c_str(),
              state.PictureWidth, state.PictureHeight, megapixels, ColorModeName(state.ColorMode),
              kRuns);
  if (metrics) {
    // What the status bar waits for after a pass: PSNR and SSIM, then the
    // perceptual metrics, of a pass at quality 70, each on all the threads.
    Recompress(state, 70);
    const Bitmap& source = shell.FindView(ViewKind::Source)->ViewBitmap();
    const Bitmap& preview = shell.Compressed()->ViewBitmap();
    const double psnr = MedianMilliseconds([&] { ComparePictures(source, preview); });
    double score = 0;
    const double ssimulacra2 =
        MedianMilliseconds([&] { score = Ssimulacra2(source, preview)->whole; });
    ButteraugliMetrics distances;
    const double butteraugli =
        MedianMilliseconds([&] { distances = Butteraugli(source, preview); });
    std::printf("metrics on %d threads, quality 70:\n", threads);
    std::printf("  PSNR and SSIM: %8.2f ms/MP\n", psnr / megapixels);
    std::printf("  SSIMULACRA2:   %8.2f ms/MP (%.2f)\n", ssimulacra2 / megapixels, score);
    std::printf("  Butteraugli:   %8.2f ms/MP (max %.3f, 3-norm %.3f)\n",
                butteraugli / megapixels, distances.whole.max, distances.whole.norm3);
    std::printf("  all of them:   %8.2f ms for the picture\n", psnr + ssimulacra2 + butteraugli);
    return 0;
  }
  std::printf("pass threads: %d (ZENTRIK_THREADS overrides)\n", threads);

  const double master = MedianMilliseconds([&] { BuildMaster(state, settings); });
  std::printf("BuildMaster:                %8.2f ms/MP\n", master / megapixels);

  const Pixels pixels = PixelsOf(shell.Source()->ViewBitmap());
  std::vector<JSAMPLE> display(pixels.rgb.size());
  KeptBuffer kept;
  struct Case {
    int quality;
    bool regions;
  };
  const Case cases[] = {{30, false}, {70, false}, {90, false}, {70, true}};
  // Regions at levels 1-3 over the left half of the picture and then some.
  auto set_regions = [&](bool on) {
    std::vector<std::uint8_t>& grid = state.Levels.BlockLevelGrid;
    std::vector<std::uint8_t>& chroma = state.Levels.ChromaLevelGrid;
    const int stride = state.PictureWidth / 8 + 1;
    const int chroma_stride = state.PictureWidth / 16 + 1;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      const int x = static_cast<int>(i % stride);
      grid[i] = on && x < stride * 6 / 10 ? static_cast<std::uint8_t>(1 + (i / stride / 8) % 3) : 0;
    }
    for (std::size_t i = 0; i < chroma.size(); ++i) {
      const int x = static_cast<int>(i % chroma_stride);
      chroma[i] = on && x < chroma_stride * 6 / 10
                      ? static_cast<std::uint8_t>(1 + (i / chroma_stride / 4) % 3)
                      : 0;
    }
  };
  struct Figures {
    double pass_ms;
    long long pass_bytes;
    double reencode_ms;
    unsigned long reencode_bytes;
  };
  // The two routes alternate run by run, so that a change in the machine's load
  // during the measurement weighs on both alike.
  auto measure = [&](int pool_threads) {
    // The master's decoder splits its work by the pool it was opened with.
    ResetPassPool(pool_threads);
    BuildMaster(state, settings);
    std::vector<Figures> figures;
    for (const Case& c : cases) {
      set_regions(c.regions);
      Recompress(state, c.quality);  // warm both
      Figures f{};
      f.reencode_bytes =
          ReencodeAndDecode(state, pixels, state.ColorMode, c.quality, display, kept);
      std::vector<double> pass_times, reencode_times;
      for (int i = 0; i < kRuns; ++i) {
        pass_times.push_back(Milliseconds([&] { Recompress(state, c.quality); }));
        reencode_times.push_back(Milliseconds(
            [&] { ReencodeAndDecode(state, pixels, state.ColorMode, c.quality, display, kept); }));
      }
      f.pass_ms = Median(pass_times);
      f.pass_bytes = static_cast<long long>(state.WorkStream->Size());
      f.reencode_ms = Median(reencode_times);
      figures.push_back(f);
    }
    set_regions(false);
    return figures;
  };
  auto report = [&](const char* title, const std::vector<Figures>& figures) {
    std::printf("%s\n", title);
    double pass_total = 0, reencode_total = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
      const Figures& f = figures[i];
      pass_total += f.pass_ms;
      reencode_total += f.reencode_ms;
      const long long difference = f.pass_bytes - static_cast<long long>(f.reencode_bytes);
      std::printf(
          "  quality %3d%s: pass %6.2f ms/MP, re-encode+decode %6.2f ms/MP; pass file %lld bytes, "
          "direct encode %lu bytes (pass file %+.2f%% against the direct encode)\n",
          cases[i].quality, cases[i].regions ? " with regions" : "             ",
          f.pass_ms / megapixels, f.reencode_ms / megapixels, f.pass_bytes, f.reencode_bytes,
          100.0 * static_cast<double>(difference) / static_cast<double>(f.reencode_bytes));
    }
    const double saving = (reencode_total - pass_total) / static_cast<double>(figures.size());
    if (saving > 0) {
      std::printf("  break-even: %.1f changes (BuildMaster over the saving per change)\n",
                  master / saving);
    } else {
      std::printf("  break-even: never (the pass saves nothing per change)\n");
    }
    return reencode_total / pass_total;
  };
  const double all =
      report(("on " + std::to_string(threads) + " threads:").c_str(), measure(threads));
  // What the window waits for after a quality change: the pass, and the part of
  // the compressed view's bitmap a 1920 x 1080 screen shows at 100 % converted for
  // painting, as the window paints it (the views hold no picture-sized image).
  {
    const Bitmap& preview = shell.Compressed()->ViewBitmap();
    const int part_width = std::min(1920, state.PictureWidth);
    const int part_height = std::min(1080, state.PictureHeight);
    const int x = (state.PictureWidth - part_width) / 2;
    const int y = (state.PictureHeight - part_height) / 2;
    const std::ptrdiff_t line = std::ptrdiff_t{4} * part_width;
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(line) * part_height);
    int quality = 70;
    const double update = MedianMilliseconds([&] {
      quality = quality == 70 ? 71 : 70;
      Recompress(state, quality);
      FillDisplayImagePart(preview, x, y, part_width, part_height, shown.data(), line);
    });
    std::printf(
        "window update: %.2f ms/MP (pass and the part a 1920x1080 screen shows at 100 %%, "
        "quality 70 and 71 in turn)\n",
        update / megapixels);
  }
  const double one = report("on one thread:", measure(1));
  ResetPassPool(threads);
  std::printf("pass speed-up vs re-encode: %.2f\n", all);
  std::printf("pass speed-up on one thread: %.2f\n", one);
  if (optimize_size) {
    BuildMaster(state, settings);
    std::printf("Optimise for Size on %d threads:\n", threads);
    for (int quality : {40, 50, 60, 70, 80, 90, 95}) {
      double milliseconds[2];
      long long bytes[2];
      for (int on = 0; on < 2; ++on) {
        state.OptimizeSize = on != 0;
        Recompress(state, quality);
        milliseconds[on] = MedianMilliseconds([&] { Recompress(state, quality); });
        bytes[on] = static_cast<long long>(state.WorkStream->Size());
      }
      state.OptimizeSize = false;
      std::printf(
          "  quality %3d: pass %6.2f ms/MP (rounding %6.2f), file %lld bytes (rounding "
          "%lld, %+.2f%%)\n",
          quality, milliseconds[1] / megapixels, milliseconds[0] / megapixels, bytes[1], bytes[0],
          100.0 * static_cast<double>(bytes[1] - bytes[0]) / bytes[0]);
    }
  }
  return 0;
}

}  // namespace
}  // namespace zentrik::bench

int main(int argc, char** argv) {
  try {
    return zentrik::bench::Run(argc, argv);
  } catch (const zentrik::CoreError& e) {
    // The message box the window would show.
    std::fprintf(stderr, "%s: %s\n", e.caption.c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentrik-bench: %s\n", e.what());
    return 1;
  }
}
