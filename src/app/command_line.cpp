/*
 * Turns program arguments into absolute paths and, once the window is shown, hands it those paths
 * unless there are none.
 */
#include "app/command_line.h"

#include <QFileInfo>
#include <QUrl>

#include "app/main_window.h"

namespace zentrik {

QStringList CommandLineFiles(const QStringList& arguments) {
  QStringList files;
  bool options_end = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!options_end && argument == "--") {
      options_end = true;
      continue;
    }
    // A lone "-" is only one character long, so it counts as a file; after "--" even "-x.bmp" is
    // taken.
    if (!options_end && argument.startsWith('-') && argument.size() > 1) continue;
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    files << QFileInfo(path).absoluteFilePath();
  }
  return files;
}

void StartWindow(MainWindow& window, const QStringList& arguments) {
  window.show();
  const QStringList files = CommandLineFiles(arguments);
  if (!files.isEmpty()) window.openFiles(files);
}

}  // namespace zentrik
