// The window program: the application object, the main window with its About
// dialog, the files named on the command line, and the message loop. --help and
// --version, and the word that no display is there, come before the application
// object, which would need a display to start.
#include <QApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <cstdio>

#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/handler_guard.h"
#include "app/main_window.h"
#include "app/translations.h"
#include "base/memory_policy.h"
#include "engine/save_output.h"

namespace {

// The text on the stream; false when it could not be written out.
bool Print(const QString& text, std::FILE* stream) {
  return std::fputs(text.toLocal8Bit().constData(), stream) >= 0 && std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  switch (zentrik::EarlyRequestOf(arguments)) {
    case zentrik::EarlyRequest::Help:
      return Print(zentrik::UsageText(), stdout) ? 0 : 1;
    case zentrik::EarlyRequest::Version:
      return Print(zentrik::VersionText(), stdout) ? 0 : 1;
    case zentrik::EarlyRequest::Window:
      break;
  }
  const QString no_display = zentrik::MissingDisplayReason(
      arguments, QProcessEnvironment::systemEnvironment().toStringList());
  if (!no_display.isEmpty()) {
    Print(no_display, stderr);
    return 1;
  }
  Q_INIT_RESOURCE(zentrik);
  zentrik::ReturnLargeBuffersToTheSystem();
  zentrik::RemoveSaveTempFileOnSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(zentrik::kApplicationTitle);
  // Desktops match the window to its menu entry by this name (Wayland's app id)
  // and, on X11, by the window class, which is the application name above and
  // the entry's StartupWMClass.
  QGuiApplication::setDesktopFileName("org.telvane.Zentrik");
  QApplication::setWindowIcon(QIcon(":/icons/zentrik.svg"));
  // The window speaks the user's language where there is a catalogue for it;
  // zentrik-cli stays in English and the C locale.
  zentrik::InstallTranslations(app);

  zentrik::StandardDialogs dialogs;
  zentrik::MainWindow window(dialogs);
  zentrik::StartWindow(window, QApplication::arguments());
  return QApplication::exec();
}
