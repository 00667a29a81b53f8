// ViewContent: what the window shows of the picture beyond the two picture
// windows themselves, owned by the main window:
//   view_modes.cpp      the View items Split Compare, Show Difference and Show
//                       Regions, and the size of the output in the status bar
//   split_compare.cpp   the split window (SplitCompareView)
//   difference_view.cpp the heat map of the compressed picture's differences
//   region_tint.cpp     the tint of the marked cells
//   recent_files.cpp    File > Open Recent and its list in the settings
//   workspace_hint.cpp  the hint shown in the empty workspace
// It attaches itself to every picture window the area gets; nothing of it is
// ever drawn into a view's bitmap or the output.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "app/picture_window.h"

class QAction;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace zentrik {

class DifferenceLegend;
class MainWindow;
class SettingsStore;
class SplitCompareView;
class SplitCompareWindow;

inline constexpr int kRecentFileCount = 8;

// "412,303 bytes (-71 % vs file)": the output size with thousands separators and
// its change against the source file's size; without a file size only the bytes.
// A progressive output says so: "382,616 bytes progressive (-72 % vs file)".
QString OutputSizeText(std::int64_t output_bytes, std::optional<std::int64_t> file_bytes,
                       bool progressive = false);
// The byte count at the end of a caption ("a.bmp 822 Bytes", "12% 3456 Bytes").
std::optional<std::int64_t> CaptionBytes(const QString& caption);
// The list with path first, each path once, at most kRecentFileCount entries.
QStringList WithRecentFile(QStringList list, const QString& path);

class ViewContent : public QObject {
  Q_OBJECT

 public:
  explicit ViewContent(MainWindow& window);
  ~ViewContent() override;

  QAction* splitAction() const { return split_action_; }
  QAction* differenceAction() const { return difference_action_; }
  QAction* regionsAction() const { return regions_action_; }
  // Whether Show Regions tints the view of that kind.
  bool tinted(ViewKind kind) const;
  SplitCompareView* splitView() const;
  // The split window's scrolled area while it is shown.
  SplitCompareWindow* splitWindow() const;
  QLabel* sizeLabel() const { return size_label_; }
  // The caption and scale of the difference view in the status bar.
  DifferenceLegend* differenceLegend() const { return difference_legend_; }
  QLabel* hintLabel() const { return hint_label_; }
  QMenu* recentMenu() const { return recent_menu_; }
  const QStringList& recentFiles() const { return recent_files_; }

  // The split window takes the place of the two views again (after a tiling).
  void placeSplit();
  // A file was opened: it heads the recent list and its size is the base of the
  // output size's change.
  void pictureFileOpened(const QString& path);
  // Reads and writes the recent list and the Show Regions choice.
  void loadSettings(const SettingsStore& store);
  void storeSettings(SettingsStore& store) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void attachView(PictureWindow& view);
  void viewGone();
  // Split window shown with both views hidden, or the two views shown.
  void applyLayout();
  void closeSplit();
  void updateSplitCaption();
  void updateDifference();
  void updateDifferenceLegend();
  void refreshTint();
  void updateSizeLabel();

  void createRecentMenu();
  void rebuildRecentMenu();
  void openRecent(const QString& path);

  void createHint();
  void updateHint();

  MainWindow& window_;
  QAction* split_action_ = nullptr;
  QAction* difference_action_ = nullptr;
  QAction* regions_action_ = nullptr;
  QAction* compressed_tint_action_ = nullptr;
  // The user chose Show Regions or the compressed view's tint: both are kept.
  bool regions_chosen_ = false;
  QPointer<QMdiSubWindow> split_frame_;
  QLabel* size_label_ = nullptr;
  DifferenceLegend* difference_legend_ = nullptr;
  QLabel* hint_label_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  QStringList recent_files_;
  // The source caption of the file last opened, and that file's size.
  QString file_caption_;
  std::int64_t file_bytes_ = 0;
  bool layout_queued_ = false;
  // With Progressive ticked the label gives the size of the progressive file
  // Save writes, measured once per pass after the pass, never during it.
  void measureProgressive();
  QTimer* progressive_timer_ = nullptr;
  std::optional<std::int64_t> progressive_bytes_;  // of the output on show
};

}  // namespace zentrik
