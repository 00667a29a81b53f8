// HelpViewer: the program's help, HTML pages in the folder "help" beside the
// executable (the build folder) or in <prefix>/share/zentrik/help (installed), shown in an in-app
// browser window. ShowTopic opens the contents page, scrolled to an anchor when one is given (for
// example "IDH_batch_mode").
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
  // The contents page: <folder of the executable>/help/index.html, else
  // <folder of the executable>/../share/zentrik/help/index.html; the first
  // when neither exists (its name is then what the error message gives).
  static QString ContentsPath();
  static QString ContentsPath(const QString& program_dir);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace zentrik
