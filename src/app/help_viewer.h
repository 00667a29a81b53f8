// HelpViewer: the program's help, HTML pages installed in the folder "help"
// beside the executable, shown in an in-app browser window. ShowTopic opens the
// contents page, scrolled to an anchor when one is given (for example
// "IDH_batch_mode").
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace zentrik {

class HelpViewer : public QDialog {
  Q_OBJECT

 public:
  explicit HelpViewer(QWidget* parent = nullptr);

  void ShowTopic(const QString& anchor);
  // The contents page: <folder of the executable>/help/index.html.
  static QString ContentsPath();
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace zentrik
