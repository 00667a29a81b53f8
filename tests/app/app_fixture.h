// Shared set-up of the window tests: a main window whose dialogs are scripted,
// whose engine calls are counted, and a way to open a picture made in the test.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <memory>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/spinner.h"
#include "engine/pipeline.h"

namespace zentrik::test {

struct ShownBox {
  QString caption;
  QString text;
  MessageIcon icon;
};

// The open dialog answered from a queue filled by the test; an empty queue
// cancels. Every request is recorded.
class ScriptedOpenDialog : public Dialogs {
 public:
  std::optional<OpenAnswer> Open(QWidget*, const OpenRequest& request) override {
    open_requests.push_back(request);
    if (open_answers.empty()) return std::nullopt;
    auto answer = open_answers.front();
    open_answers.pop_front();
    return answer;
  }

  std::deque<std::optional<OpenAnswer>> open_answers;
  std::vector<OpenRequest> open_requests;
};

// Answers queued by the test; every message box is recorded instead of shown.
class ScriptedDialogs : public ScriptedOpenDialog {
 public:
  std::optional<QString> Save(QWidget*, const SaveRequest&) override { return std::nullopt; }
  BatchAnswer AskBatch(QWidget*, const QString&, const QString&) override {
    return BatchAnswer::Cancel;
  }
  void Message(QWidget*, const QString& caption, const QString& text, MessageIcon icon) override {
    boxes.push_back({caption, text, icon});
  }

  std::vector<ShownBox> boxes;
};

// A smooth colour picture, so that every quality gives a different output.
inline QImage TestPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y,
                     qRgb((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1),
                          ((x * 7 + y * 13) % 64) * 4));
    }
  }
  return image;
}

// The window's control with the given design name (its objectName); a missing
// one ends the run with the name, as no test can go on without it.
template <class T>
T* Child(const QObject& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (!child) qFatal("No %s named %s", T::staticMetaObject.className(), name);
  return child;
}

class AppFixture {
 public:
  AppFixture() {
    // The window reads its settings at start and stores them when it closes:
    // every fixture starts from an empty settings folder of its own.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    form = std::make_unique<MainWindow>(dialogs);
    PipelineCalls& calls = form->pipeline();
    calls.Recompress = [this](PictureState& state, int quality) {
      ++passes;
      return zentrik::Recompress(state, quality);
    };
    calls.BuildMaster = [this](PictureState& state, const PassSettings& settings) {
      ++builds;
      const PassResult result = zentrik::BuildMaster(state, settings);
      build_modes.push_back(state.ColorMode);
      return result;
    };
    form->show();
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
  }

  // Writes a JPEG picture of the given size and opens it with File > Open.
  QString OpenPicture(int width, int height, const QString& name = "picture.jpg") {
    const QString path = dir.filePath(name);
    TestPicture(width, height).save(path, "JPG", 95);
    dialogs.open_answers.push_back(OpenAnswer{{path}, 2});
    Child<QAction>(*form, "FileOpenItem")->trigger();
    passes = 0;
    builds = 0;
    build_modes.clear();
    return path;
  }

  PictureState& picture() { return form->picture(); }
  PictureWindow* source() { return form->findView(ViewKind::Source); }
  PictureWindow* compressed() { return form->findView(ViewKind::Compressed); }
  int Columns() { return picture().PictureWidth / 8 + 1; }
  int Cell(int x, int y) { return picture().Levels.BlockLevelGrid.at(y * Columns() + x); }
  // The cells of the block grid with a level, as column and row.
  std::vector<QPoint> PaintedCells() {
    std::vector<QPoint> cells;
    const int columns = Columns();
    const auto& grid = picture().Levels.BlockLevelGrid;
    for (int i = 0; i < static_cast<int>(grid.size()); ++i) {
      if (grid[i] != 0) cells.emplace_back(i % columns, i / columns);
    }
    return cells;
  }
  // A menu item of the window by its objectName.
  QAction* Item(const char* name) { return Child<QAction>(*form, name); }

  QTemporaryDir config;
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> form;
  int passes = 0;
  int builds = 0;
  std::vector<ColorModeValue> build_modes;
};

}  // namespace zentrik::test

// Every window test runs offscreen on a true-colour display unless it says otherwise.
#define ZENTRIK_APP_TEST_MAIN(TestClass)                  \
  int main(int argc, char** argv) {                       \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) { \
      qputenv("QT_QPA_PLATFORM", "offscreen");            \
    }                                                     \
    qputenv("ZENTRIK_SCREEN_BITS", "24");                 \
    Q_INIT_RESOURCE(zentrik);                             \
    QApplication app(argc, argv);                         \
    TestClass test;                                       \
    return QTest::qExec(&test, argc, argv);               \
  }
