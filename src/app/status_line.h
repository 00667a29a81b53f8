// The left part of the status bar: the caption of the active picture window,
// or in its place a hint (the long part of a control's hint) or a note (what a
// command has just done, such as a save). The hint and the note take all the
// room the figures at the right leave them and are cut short with "..." there;
// the figures themselves are never cut.
#pragma once

#include <QLabel>
#include <QObject>
#include <QLocale>
#include <QString>
#include <cstdint>

class QStatusBar;

namespace zentrik {

// A one-line label that shows as much of its text as fits, ending in "...";
// text() stays the whole text. It asks for no width of its own.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // The text as painted at the label's width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class StatusLine : public QObject {
  Q_OBJECT

 public:
  // caption: the label that shows the active window's caption, already in bar.
  StatusLine(QStatusBar& bar, QLabel& caption);

  // A hint, or none (an empty text) when the pointer leaves the control.
  void showHint(const QString& text);
  // A note stays until the next one or clearNote.
  void showNote(const QString& text);
  void clearNote();
  ElidedLabel* messageLabel() const { return message_; }

 private:
  void refresh();

  QLabel& caption_;
  ElidedLabel* message_;
  QString hint_;
  QString note_;
};

// "a.bmp 1,822,100 Bytes": the byte counts of a caption with thousands separators.
QString GroupedCaption(const QString& caption);
// "Saved out/photo.jpg, 369,122 bytes".
QString SavedNote(const QString& shown_path, std::int64_t bytes);
// A path as the status bar names it: relative to the working folder when
// inside it, else whole.
QString ShownPath(const QString& path);
// The numbers of the status bar follow the user's locale; the C locale (no
// language chosen) shows them the English way.
QLocale StatusLocale();
// 1234567 as "1,234,567" ("1.234.567" in German).
QString GroupedNumber(std::int64_t value);
// 12.3456 with two decimals as "12.35" ("12,35" in German).
QString LocaleFigure(double value, int decimals);
// "25 %": a zoom as a whole percentage ("12.5 %" below 20 %, where whole steps are coarse).
QString ZoomText(double zoom);

}  // namespace zentrik
