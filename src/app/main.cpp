// The window program: the application object, the main window with its About
// dialog, the files named on the command line, and the message loop.
#include <QApplication>
#include <QIcon>

#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/handler_guard.h"
#include "app/main_window.h"
#include "base/memory_policy.h"
#include "engine/save_output.h"

int main(int argc, char* argv[]) {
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

  zentrik::StandardDialogs dialogs;
  zentrik::MainWindow window(dialogs);
  zentrik::StartWindow(window, QApplication::arguments());
  return QApplication::exec();
}
