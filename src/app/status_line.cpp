/*
 * Shows either the caption label or one message in the status bar, and formats the numbers, paths
 * and zooms named there. showHint and showNote each store their text and leave it to refresh to
 * pick the one shown. The formatting functions keep no state; grouped and decimal figures take
 * their separators from StatusLocale.
 */
#include "app/status_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <cmath>

namespace zentrik {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }
QSize ElidedLabel::sizeHint() const { return QSize(0, QLabel::sizeHint().height()); }

QString ElidedLabel::shownText() const {
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room.width()));
}

// The base class's painting is not called, so a frame or pixmap set on the label would not appear.
// The flags leave out Qt::TextShowMnemonic, so an ampersand in a file name is drawn as it is.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                        shownText(), foregroundRole());
}

StatusLine::StatusLine(QStatusBar& bar, QLabel& caption)
    : QObject(&bar), caption_(caption), message_(new ElidedLabel(&bar)) {
  message_->setObjectName("StatusMessageL");
  bar.addWidget(message_, 1);
  message_->hide();
}

void StatusLine::showHint(const QString& text) {
  hint_ = text;
  refresh();
}

void StatusLine::showNote(const QString& text) {
  note_ = text;
  refresh();
}

void StatusLine::clearNote() { showNote(QString()); }

void StatusLine::refresh() {
  // A hint covers the note without erasing it: once the hint is empty again the note returns, and
  // with both empty the caption does.
  const QString& text = hint_.isEmpty() ? note_ : hint_;
  message_->setText(text);
  message_->setToolTip(text);
  message_->setVisible(!text.isEmpty());
  caption_.setVisible(text.isEmpty());
}

QLocale StatusLocale() {
  const QLocale locale;
  return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

QString GroupedNumber(std::int64_t value) {
  return StatusLocale().toString(static_cast<qlonglong>(value));
}

QString LocaleFigure(double value, int decimals) {
  return StatusLocale().toString(value, 'f', decimals);
}

QString GroupedCaption(const QString& caption) {
  static const QRegularExpression count("(\\d{4,}) Bytes\\b");
  QString out;
  qsizetype from = 0;
  for (auto it = count.globalMatch(caption); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += caption.mid(from, match.capturedStart(1) - from);
    out += GroupedNumber(match.captured(1).toLongLong());
    from = match.capturedEnd(1);
  }
  return out + caption.mid(from);
}

QString SavedNote(const QString& shown_path, std::int64_t bytes) {
  // The two-argument arg() fills both places in one pass, so a %2 inside the path is not replaced.
  return QCoreApplication::translate("zentrik::StatusLine", "Saved %1, %2 bytes")
      .arg(shown_path, GroupedNumber(bytes));
}

QString ShownPath(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString relative = QDir::current().relativeFilePath(absolute);
  // A relative path starting with two dots leads out of the working folder: from /work,
  // /data/a.jpg gives ../data/a.jpg and is shown whole.
  return QDir::toNativeSeparators(relative.startsWith("..") ? absolute : relative);
}

QString ZoomText(double zoom) {
  const double percent = 100.0 * zoom;
  // 12.5 keeps its decimal, but 12.04 would round to 12.0 and is shown as 12.
  if (percent < 20 && std::abs(percent - std::round(percent)) > 0.05) {
    return LocaleFigure(std::round(percent * 10) / 10, 1) + " %";
  }
  return QString::number(static_cast<long long>(std::llround(percent))) + " %";
}

}  // namespace zentrik
