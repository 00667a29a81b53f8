/*
 * Shrinks a bitmap to a view by averaging boxes of picture pixels. BoxStarts turns the zoom into
 * box borders for the columns and for the rows. BoxScaleBitmapPart then cuts the rows into bands
 * for a worker pool: each band sums the picture rows of a box per column with AddRow, joins the
 * columns of the box, and rounds with Average. BoxScaleBitmap runs the same path over a whole
 * image. The pool is shared, so its mutex is held until a run is over.
 */
#include "app/view_scaling.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "app/zoom.h"
#include "engine/worker_pool.h"

namespace zentrik {
namespace {

// The views scale on threads of their own: a pass may be running on the pass
// pool from another thread while a view paints.
WorkerPool& ViewPool() {
  // Built at the first call and then kept, so the thread count is settled once.
  static WorkerPool pool(PassThreadsFromEnvironment());
  return pool;
}

std::mutex& ViewPoolMutex() {
  static std::mutex mutex;
  return mutex;
}

// Adds one picture row to the per-column channel sums (blue, green, red).
void AddRow(const std::uint8_t* in, int width, int bits,
            const std::array<std::uint32_t, 256>& colours, std::uint32_t* sums) {
  // 24-bit bytes already lie in the order of the sums, so they are added without a lookup.
  if (bits == 24) {
    for (int i = 0; i < 3 * width; ++i) sums[i] += in[i];
    return;
  }
  for (int x = 0; x < width; ++x) {
    // The entries are QRgb values with blue in the low byte; taking that first gives the same
    // channel order as the 24-bit branch.
    const std::uint32_t c = colours[in[x]];
    sums[3 * x] += c & 0xFF;
    sums[3 * x + 1] += (c >> 8) & 0xFF;
    sums[3 * x + 2] += (c >> 16) & 0xFF;
  }
}

// Adding half the count rounds to nearest: sum 5 over count 2 gives (5 + 1) / 2 = 3. The count
// must not be zero.
int Average(std::uint64_t sum, std::uint64_t count) {
  return static_cast<int>((sum + count / 2) / count);
}

}  // namespace

// Example: length 10, view length 3 and zoom 1/3 give 0, 3, 6, 10. Position 9 maps to view
// position 3, which does not exist, so it stays in the last box.
std::vector<int> BoxStarts(int picture_length, int view_length, double zoom) {
  // Filling with the picture length closes the last box and leaves boxes that no position reaches
  // empty.
  std::vector<int> starts(static_cast<std::size_t>(std::max(view_length, 0)) + 1, picture_length);
  if (view_length <= 0) return starts;
  starts[0] = 0;
  int v = 0;
  for (int p = 0; p < picture_length && v + 1 < view_length; ++p) {
    const int at = std::min(ViewCoordinate(p, zoom), view_length - 1);
    while (v < at) starts[++v] = p;
  }
  return starts;
}

bool BoxScalable(QSize picture, QSize view) {
  return !view.isEmpty() && view.width() <= picture.width() && view.height() <= picture.height();
}

void BoxScaleBitmap(const Bitmap& bitmap, QSize view, double zoom, QImage& image) {
  if (image.size() != view || image.format() != QImage::Format_RGB32) {
    image = QImage(view, QImage::Format_RGB32);
  }
  // QImage is null for an empty view or when its memory can't be had; there are no rows to write
  // then.
  if (image.isNull()) return;
  BoxScaleBitmapPart(bitmap, view, zoom, image.rect(), image.bits(), image.bytesPerLine());
}

void BoxScaleBitmapPart(const Bitmap& bitmap, QSize view, double zoom, const QRect& part,
                        std::uint8_t* out, qsizetype line) {
  if (part.isEmpty() || bitmap.Empty()) return;
  const std::vector<int> xs = BoxStarts(bitmap.Width(), view.width(), zoom);
  const std::vector<int> ys = BoxStarts(bitmap.Height(), view.height(), zoom);
  // Zero-filled, so an index past the end of a short palette counts as black.
  std::array<std::uint32_t, 256> colours{};
  if (bitmap.BitsPerPixel() != 24) {
    const auto& palette = bitmap.Palette();
    for (std::size_t i = 0; i < palette.size() && i < colours.size(); ++i)
      colours[i] = qRgb(palette[i].red, palette[i].green, palette[i].blue);
  }
  // The picture columns under the part's columns.
  const int first = xs[part.left()];
  // right() is the last column inside the part, so the entry after it ends the last box. It exists
  // even at the view's edge, as xs has one entry more than the view has columns.
  const int columns = xs[part.right() + 1] - first;
  const int bytes = bitmap.BitsPerPixel() / 8;
  const int rows = part.height();

  std::lock_guard<std::mutex> lock(ViewPoolMutex());
  WorkerPool& pool = ViewPool();
  // No more bands than rows, so each band has a row to make.
  const int bands = std::min(rows, 4 * pool.Threads());
  pool.Run(bands, pool.Threads(), [&](int band, int) {
    // The rows of a box are first added up per picture column, then the
    // columns of each box.
    std::vector<std::uint32_t> sums(3 * static_cast<std::size_t>(columns));
    // Neighbouring bands share their border, so no row is lost or made twice: 10 rows in 4 bands
    // start at 0, 2, 5 and 7.
    for (int i = rows * band / bands; i < rows * (band + 1) / bands; ++i) {
      const int vy = part.top() + i;
      std::fill(sums.begin(), sums.end(), 0);
      for (int y = ys[vy]; y < ys[vy + 1]; ++y) {
        AddRow(bitmap.TopDownRow(y) + std::ptrdiff_t{bytes} * first, columns, bitmap.BitsPerPixel(),
               colours, sums.data());
      }
      // An empty box counts as one pixel high, which keeps the divisor above zero.
      const std::uint64_t height = static_cast<std::uint64_t>(std::max(1, ys[vy + 1] - ys[vy]));
      // out starts at the part's own corner, so rows and columns are counted from there, not from
      // the view's.
      auto* row = reinterpret_cast<QRgb*>(out + i * line);
      for (int v = part.left(); v <= part.right(); ++v) {
        std::uint64_t blue = 0, green = 0, red = 0;
        for (int x = xs[v] - first; x < xs[v + 1] - first; ++x) {
          blue += sums[3 * x];
          green += sums[3 * x + 1];
          red += sums[3 * x + 2];
        }
        const std::uint64_t count =
            height * static_cast<std::uint64_t>(std::max(1, xs[v + 1] - xs[v]));
        row[v - part.left()] =
            qRgb(Average(red, count), Average(green, count), Average(blue, count));
      }
    }
  });
}

}  // namespace zentrik
