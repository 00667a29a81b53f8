// Views below 100 %: every view pixel is the average of the picture pixels that
// fall in it, made from the view's bitmap, 24-bit or through its palette.
#include "app/view_scaling.h"

#include <QAction>
#include <array>
#include <cstdint>
#include <vector>

#include "app/zoom.h"
#include "app_fixture.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

using Rgb = std::array<int, 3>;

// A bitmap whose pixel (x, y) has the colour colour(x, y); an 8-bit one gets a
// palette entry per pixel (at most 256), in reverse order so that no index is
// its colour.
template <class Colour>
Bitmap MakeBitmap(int width, int height, int bits, Colour colour) {
  Bitmap bitmap;
  bitmap.Reset(width, height, bits);
  std::vector<PaletteEntry> palette(bits == 8 ? 256 : 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.TopDownRow(y);
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      const auto red = static_cast<std::uint8_t>(c[0]);
      const auto green = static_cast<std::uint8_t>(c[1]);
      const auto blue = static_cast<std::uint8_t>(c[2]);
      if (bits == 24) {
        row[3 * x] = blue;
        row[3 * x + 1] = green;
        row[3 * x + 2] = red;
      } else {
        const int index = 255 - (y * width + x);
        row[x] = static_cast<std::uint8_t>(index);
        palette[index] = PaletteEntry{blue, green, red, 0};
      }
    }
  }
  if (bits == 8) bitmap.SetPalette(palette);
  return bitmap;
}

Rgb Shown(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return {qRed(c), qGreen(c), qBlue(c)};
}

// The rounded average of the pixels of the bitmap in columns [x0, x1), rows [y0, y1).
Rgb BoxAverage(const Bitmap& bitmap, int x0, int x1, int y0, int y1) {
  std::array<int, 3> sum{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto c = bitmap.PixelRgb(x, y);
      for (int i = 0; i < 3; ++i) sum[i] += c[i];
    }
  const int count = (x1 - x0) * (y1 - y0);
  Rgb average;
  for (int i = 0; i < 3; ++i) average[i] = (2 * sum[i] + count) / (2 * count);
  return average;
}

// The view pixel a picture position belongs to; the positions past the view's
// last pixel belong to it.
int BoxOf(int position, int view_length, double zoom) {
  return std::min(ViewCoordinate(position, zoom), view_length - 1);
}

}  // namespace

class ViewScalingTest : public QObject {
  Q_OBJECT

 private slots:
  // Boxes worked out by hand: what each view pixel averages.
  void KnownAverages() {
    const auto ramp = [](int x, int y) { return Rgb{10 * x + y, 200 - 5 * x, 7 * y}; };
    struct Case {
      const char* name;
      int width, height, bits;
      double zoom;
      QSize view;
      std::vector<std::pair<QPoint, Rgb>> expected;
    };
    const std::vector<Case> cases = {
        // Columns 0-1 and 2-3, rows 0-1 and 2-3.
        {"4x4 at 50 %",
         4,
         4,
         24,
         0.5,
         {2, 2},
         {{{0, 0}, {6, 198, 4}}, {{1, 0}, {26, 188, 4}}, {{1, 1}, {28, 188, 18}}}},
        // The fifth column and the third row are past the view: the last box
        // averages columns 2-4 and rows 0-2, which it covers.
        {"5x3 at 50 %", 5, 3, 24, 0.5, {2, 1}, {{{0, 0}, {6, 198, 7}}, {{1, 0}, {31, 185, 7}}}},
        // Columns 0-3 and 4-9 (the last box takes the rest), rows 0-6.
        {"10x7 at 25 %",
         10,
         7,
         24,
         0.25,
         {2, 1},
         {{{0, 0}, {18, 193, 21}}, {{1, 0}, {68, 168, 21}}}},
        {"10x7 at 25 % through a palette",
         10,
         7,
         8,
         0.25,
         {2, 1},
         {{{0, 0}, {18, 193, 21}}, {{1, 0}, {68, 168, 21}}}},
        // Less than a view pixel across: one pixel averages the whole picture.
        {"3x2 at 25 %", 3, 2, 24, 0.25, {1, 1}, {{{0, 0}, {11, 195, 4}}}},
    };
    for (const Case& c : cases) {
      const Bitmap bitmap = MakeBitmap(c.width, c.height, c.bits, ramp);
      const QSize view = ViewSize(QSize(c.width, c.height), c.zoom);
      QCOMPARE(view, c.view);
      QImage image;
      BoxScaleBitmap(bitmap, view, c.zoom, image);
      QCOMPARE(image.size(), view);
      for (const auto& [at, rgb] : c.expected)
        QVERIFY2(Shown(image, at.x(), at.y()) == rgb, c.name);
    }
  }

  // Halves round up, below them down; every channel on its own.
  void Rounding() {
    const int red[2][2] = {{1, 1}, {0, 0}};
    const int green[2][2] = {{0, 0}, {0, 1}};
    const int blue[2][2] = {{3, 3}, {3, 2}};
    const Bitmap bitmap = MakeBitmap(2, 2, 24, [&](int x, int y) {
      return Rgb{red[y][x], green[y][x], blue[y][x]};
    });
    QImage image;
    BoxScaleBitmap(bitmap, QSize(1, 1), 0.5, image);
    QVERIFY(Shown(image, 0, 0) == (Rgb{1, 0, 3}));
  }

  // A larger picture of odd size at Fit-like zooms: each view pixel is the
  // average of the picture pixels whose view coordinate it is.
  void EveryPixelIsItsBoxAverage() {
    const auto noise = [](int x, int y) {
      const unsigned h = (x * 2654435761U) ^ (y * 40503U + 17);
      return Rgb{static_cast<int>(h % 256), static_cast<int>((h >> 8) % 256),
                 static_cast<int>((h >> 16) % 256)};
    };
    for (const double zoom : {0.5, 0.25, 1.0 / 3, 0.157}) {
      const Bitmap bitmap = MakeBitmap(101, 67, 24, noise);
      const QSize view = ViewSize(QSize(101, 67), zoom);
      QImage image;
      BoxScaleBitmap(bitmap, view, zoom, image);
      std::vector<int> x0(view.width(), -1), x1(view.width()), y0(view.height(), -1),
          y1(view.height());
      for (int x = 0; x < 101; ++x) {
        const int v = BoxOf(x, view.width(), zoom);
        if (x0[v] < 0) x0[v] = x;
        x1[v] = x + 1;
      }
      for (int y = 0; y < 67; ++y) {
        const int v = BoxOf(y, view.height(), zoom);
        if (y0[v] < 0) y0[v] = y;
        y1[v] = y + 1;
      }
      for (int vy = 0; vy < view.height(); ++vy)
        for (int vx = 0; vx < view.width(); ++vx)
          QVERIFY(Shown(image, vx, vy) == BoxAverage(bitmap, x0[vx], x1[vx], y0[vy], y1[vy]));
    }
  }

  // The window shows those averages of its bitmap below 100 %.
  void WindowShowsTheBoxAverages() {
    AppFixture app;
    app.OpenPicture(45, 27);
    struct Case {
      const char* item;
      double zoom;
    };
    for (const Case& c : {Case{"ViewZoom50", 0.5}, Case{"ViewZoom25", 0.25}}) {
      Child<QAction>(*app.form, c.item)->trigger();
      for (PictureWindow* view : {app.source(), app.compressed()}) {
        const QImage shown = view->rendered();
        const Bitmap& bitmap = view->ViewBitmap();
        QCOMPARE(shown.size(), ViewSize(QSize(45, 27), c.zoom));
        const int w = shown.width();
        const int h = shown.height();
        for (const QPoint p : {QPoint(0, 0), QPoint(w / 2, h / 2), QPoint(w - 1, h - 1)}) {
          const int x0 = static_cast<int>(p.x() / c.zoom);
          const int y0 = static_cast<int>(p.y() / c.zoom);
          const int x1 = p.x() == w - 1 ? 45 : static_cast<int>((p.x() + 1) / c.zoom);
          const int y1 = p.y() == h - 1 ? 27 : static_cast<int>((p.y() + 1) / c.zoom);
          QVERIFY2(Shown(shown, p.x(), p.y()) == BoxAverage(bitmap, x0, x1, y0, y1), c.item);
        }
      }
    }
  }
};

ZENTRIK_APP_TEST_MAIN(ViewScalingTest)
#include "view_scaling_test.moc"
