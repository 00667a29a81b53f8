/*
 * Shows the local help page in a non-modal dialog that can be opened again and again. ShowTopic
 * looks for the page on each call and throws before touching the browser when it is missing.
 */
#include "app/help_viewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

namespace zentrik {

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setWindowTitle(tr("Zentrik Help"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->setOpenExternalLinks(true);
  resize(640, 560);
  // Esc closes the window wherever its focus is.
  auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close_key->setContext(Qt::WindowShortcut);
  // Closing only hides the dialog, as WA_DeleteOnClose is not set here, so a later ShowTopic can
  // show it again.
  connect(close_key, &QShortcut::activated, this, &QWidget::close);
}

QString HelpViewer::ContentsPath() { return ContentsPath(QCoreApplication::applicationDirPath()); }

QString HelpViewer::ContentsPath(const QString& program_dir) {
  // Beside the program in the build folder; under share/zentrik once installed.
  const QString beside = program_dir + "/help/index.html";
  if (QFileInfo::exists(beside)) return beside;
  // For a program in /usr/bin this is the page under /usr/share/zentrik/help.
  const QString installed =
      QFileInfo(program_dir + "/../share/zentrik/help/index.html").absoluteFilePath();
  if (QFileInfo::exists(installed)) return installed;
  return beside;
}

void HelpViewer::ShowTopic(const QString& anchor) {
  const QString path = ContentsPath();
  if (!QFileInfo::exists(path)) {
    throw std::runtime_error(("Cannot open the help file " + path).toStdString());
  }
  // fromLocalFile keeps a '#' in a folder name as part of the path; only setFragment adds an
  // anchor.
  QUrl url = QUrl::fromLocalFile(path);
  if (!anchor.isEmpty()) url.setFragment(anchor);
  browser_->setSource(url);
  if (!anchor.isEmpty()) browser_->scrollToAnchor(anchor);
  show();
  // show() does not lift a window already open behind others.
  raise();
  activateWindow();
}

}  // namespace zentrik
