// zentrik-window-bench [WxH]: what the window takes to show a change of a large
// picture (6000x4000 unless given). It opens a generated photograph-like picture in
// the main window on an offscreen 1920x1080 screen and times, as the median of
// several runs in milliseconds and milliseconds per megapixel:
//   - a quality change (one pass) with the views at 100 % and at Fit, from the
//     Enter in the quality box until the compressed view has painted;
//   - the zoom changes Fit -> 50 % -> 100 % -> Fit until both views have painted;
// and the window's peak memory for the picture: the peak resident size from just
// before the picture opens to the end, less the size then, as a multiple of the
// raw picture (width x height x 3 bytes).
// Not part of the test suite: nothing here passes or fails on a time.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "base/memory_policy.h"
#include "base/mix_hash.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

constexpr int kRuns = 7;

std::uint32_t Hash(std::uint32_t x) { return MixHash(x); }

// Smooth lighting over the whole picture, a coarser colour cast, soft blobs and
// per-pixel noise: enough detail that a pass and a downscale do real work.
QImage PhotoLike(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const double fy = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width;
      const std::uint32_t cell = Hash((x / 97) * 7919U + (y / 89) * 104729U);
      const double blob = (cell & 0xFF) / 255.0 * 60 - 30;
      const int noise = static_cast<int>(Hash(x * 2654435761U + y * 40503U) % 25) - 12;
      const double light = 70 + 120 * (1 - (fx - 0.4) * (fx - 0.4) - (fy - 0.6) * (fy - 0.6));
      const int r = static_cast<int>(light + 50 * fx + blob) + noise;
      const int g = static_cast<int>(light + 20 * fy + blob / 2) + noise;
      const int b = static_cast<int>(light - 40 * fx + 30 * fy - blob) + noise;
      row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    }
  }
  return image;
}

// Counts the paint events of the views' canvases.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
  std::map<QObject*, int> paints;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The texts of the status bar, where the pass's comparison shows.
QStringList StatusTexts(const QMainWindow& window) {
  QStringList texts;
  for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when unknown.
std::int64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1) * 1024;
  }
  return 0;
}

// Starts the peak resident size afresh from the current one (Linux: clear_refs 5).
bool ResetPeakResidentSize() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

}  // namespace

int main(int argc, char** argv) {
  // As the window program does.
  zentrik::ReturnLargeBuffersToTheSystem();
  int width = 6000;
  int height = 4000;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: zentrik-window-bench [WIDTHxHEIGHT]\n");
    return 2;
  }
  QTemporaryDir screens;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = screens.filePath("screens.json");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,
                  "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      file.close();
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  }
  qputenv("ZENTRIK_SCREEN_BITS", "24");
  Q_INIT_RESOURCE(zentrik);
  QApplication application(argc, argv);

  AppFixture app;
  app.form->resize(1900, 1040);
  const QString path = app.dir.filePath("photo.jpg");
  if (!PhotoLike(width, height).save(path, "JPG", 95)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  Settle();
  const bool peak_reset = ResetPeakResidentSize();
  const std::int64_t before_open = StatusBytes("VmRSS");
  app.dialogs.open_answers.push_back(OpenAnswer{{path}, 2});
  Child<QAction>(*app.form, "FileOpenItem")->trigger();
  Settle();
  PictureWindow* source = app.source();
  PictureWindow* compressed = app.compressed();
  if (!source || !compressed || !app.picture().PictureLoaded) {
    std::fprintf(stderr, "the picture did not open\n");
    return 1;
  }
  PaintCounter counter;
  source->canvas()->installEventFilter(&counter);
  compressed->canvas()->installEventFilter(&counter);
  const double megapixels = static_cast<double>(width) * height / 1e6;
  std::printf("%dx%d (%.1f MP), %d runs each, median\n", width, height, megapixels, kRuns);

  // Runs the step kRuns times after a warm-up; a step whose views did not paint
  // is reported, as its time would not be the time to see it.
  const auto time = [&](const char* name, const std::function<void(int run)>& prepare,
                        const std::function<void(int run)>& step,
                        std::vector<PictureWindow*> painted, const std::function<void()>& after) {
    std::vector<double> ms;
    for (int run = -1; run < kRuns; ++run) {
      prepare(run);
      Settle();
      counter.paints.clear();
      QElapsedTimer timer;
      timer.start();
      step(run);
      Settle();
      const double elapsed = timer.nsecsElapsed() / 1e6;
      for (PictureWindow* view : painted) {
        if (counter.paints[view->canvas()] == 0)
          std::printf("  (%s: a view did not paint)\n", name);
      }
      if (run >= 0) ms.push_back(elapsed);
      after();
    }
    const double median = Median(ms);
    std::printf("%-28s %8.1f ms  %6.2f ms/MP\n", name, median, median / megapixels);
  };

  QLineEdit* quality = Child<QLineEdit>(*app.form, "Qual");
  QStringList metrics;
  // When the new size is in the caption (and painted): from the key to the
  // caption, while the preview may still be under way.
  QElapsedTimer key_timer;
  std::vector<double> caption_ms;
  QObject::connect(compressed, &PictureWindow::captionSet, [&] {
    if (key_timer.isValid() && caption_ms.size() < static_cast<std::size_t>(kRuns) + 1)
      caption_ms.push_back(key_timer.nsecsElapsed() / 1e6);
    key_timer.invalidate();
  });
  const auto pass_at = [&](const char* name, const char* zoom_item) {
    Child<QAction>(*app.form, zoom_item)->trigger();
    Settle();
    std::printf("  %s: views %dx%d at %.4f\n", zoom_item, compressed->canvas()->width(),
                compressed->canvas()->height(), compressed->zoom());
    time(
        name,
        [&](int run) {
          quality->setFocus();
          quality->setText(QString::number(run % 2 == 0 ? 70 : 71));
        },
        [&](int) {
          metrics = StatusTexts(*app.form);
          key_timer.start();
          QTest::keyClick(quality, Qt::Key_Return);
        },
        {compressed},
        [&] {
          // The pass's comparison runs on a thread of its own; the next run
          // waits for it so that it does not compete.
          for (int i = 0; i < 500 && StatusTexts(*app.form) == metrics; ++i) QTest::qWait(10);
        });
  };
  const auto size_shown = [&](const char* name) {
    if (!caption_ms.empty()) caption_ms.erase(caption_ms.begin());  // the warm-up
    if (caption_ms.empty()) {
      std::printf("  %-26s no caption came\n", name);
      return;
    }
    const double median = Median(caption_ms);
    std::printf("  %-26s %8.1f ms  %6.2f ms/MP\n", name, median, median / megapixels);
    caption_ms.clear();
  };
  pass_at("pass at 100 %", "ViewZoom100");
  size_shown("size in the caption after");
  pass_at("pass at Fit", "ViewFit");
  size_shown("size in the caption after");

  struct ZoomStep {
    const char* name;
    const char* from;
    const char* to;
  };
  const ZoomStep zooms[] = {{"zoom Fit -> 50 %", "ViewFit", "ViewZoom50"},
                            {"zoom 50 % -> 100 %", "ViewZoom50", "ViewZoom100"},
                            {"zoom 100 % -> Fit", "ViewZoom100", "ViewFit"}};
  for (const ZoomStep& z : zooms) {
    time(
        z.name, [&](int) { Child<QAction>(*app.form, z.from)->trigger(); },
        [&](int) { Child<QAction>(*app.form, z.to)->trigger(); }, {source, compressed}, [] {});
  }
  const double raw = 3.0 * width * height;
  const std::int64_t peak = StatusBytes("VmHWM") - (peak_reset ? before_open : 0);
  const std::int64_t held = StatusBytes("VmRSS") - before_open;
  std::printf("window peak memory for the picture %8.1f MB  %6.2f x raw (%.1f MB)%s\n", peak / 1e6,
              peak / raw, raw / 1e6,
              peak_reset ? "" : " (peak of the whole process: it could not be reset)");
  std::printf("window memory held at the end      %8.1f MB  %6.2f x raw\n", held / 1e6, held / raw);
  return 0;
}
