/*
 * Turns the argument list into decisions for the start of the program: print the help or the
 * version, give up for want of a display, or open files in the window. EarlyRequestOf and
 * MissingDisplayReason only report, and leave printing and exiting to their caller. Each scan of
 * the arguments takes entry 0 as the program's name and "--" as the end of the options.
 * StartWindow shows the window first and then hands it what CommandLineFiles found.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>
#include <cstring>

#include "app/about_dialog.h"
#include "app/main_window.h"

namespace zentrik {

EarlyRequest EarlyRequestOf(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-stylesheet" is one option, never -s -t -y ... with an h among them.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{"h", "help", "?"});
  const QCommandLineOption version(QStringList{"v", "version"});
  parser.addOption(help);
  parser.addOption(version);
  // Unknown options are the toolkit's or ignored, as before; parse() reports
  // them without stopping at them.
  parser.parse(arguments);
  // Help wins when both options are given.
  if (parser.isSet(help)) return EarlyRequest::Help;
  if (parser.isSet(version)) return EarlyRequest::Version;
  return EarlyRequest::Window;
}

QString UsageText() {
  return QStringLiteral(
             "Usage: zentrik [OPTION] [FILE...]\n"
             "Opens the window of %1; the files named open as the Open dialog's selection\n"
             "of them would (several start a batch). Paths and file: URLs are taken;\n"
             "everything after \"--\" is a file.\n"
             "\n"
             "  -h, --help     print this text and exit\n"
             "  -v, --version  print the version and exit\n"
             "\n"
             "The window needs a display (DISPLAY or WAYLAND_DISPLAY); without one, run it\n"
             "under xvfb-run. The command-line tool is zentrik-cli.\n")
      .arg(QString::fromUtf8(kProductName));
}

QString VersionText() {
  return QStringLiteral("zentrik %1\n").arg(QString::fromUtf8(kProductVersion));
}

QString MissingDisplayReason(const QStringList& arguments, const QStringList& environment) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
    for (const QString& variable : environment) {
      // A variable set to nothing does not count: "DISPLAY=" is no longer than the name looked
      // for, while "DISPLAY=:0" is and ends the search.
      if (variable.startsWith(QLatin1String(name)) &&
          variable.size() > qsizetype(std::strlen(name)))
        return QString();
    }
  }
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    // What follows "--" is a file, even if it reads "-platform".
    if (arguments[i] == "--") break;
    if (arguments[i] == "-platform" || arguments[i] == "--platform" ||
        arguments[i].startsWith("-platform=") || arguments[i].startsWith("--platform="))
      return QString();
  }
  return QStringLiteral(
      "zentrik: no display: set DISPLAY or run under xvfb-run (xvfb-run zentrik FILE...);\n"
      "zentrik-cli compresses files without one.\n");
#else
  (void)arguments;
  (void)environment;
  return QString();
#endif
}

QStringList CommandLineFiles(const QStringList& arguments) {
  QStringList files;
  bool options_end = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // Only the first "--" is dropped; a second one is taken as a file name.
    if (!options_end && argument == "--") {
      options_end = true;
      continue;
    }
    // A lone "-" is one character long and so counts as a file.
    if (!options_end && argument.startsWith('-') && argument.size() > 1) continue;
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    // Relative names are resolved against the current directory; whether the file exists is not
    // checked here.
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
