#include "app/file_commands.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/batch_host.h"
#include "app/busy_cursor.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/screen_bits.h"
#include "app/window_views.h"
#include "engine/picture_import.h"
#include "import/picture_input.h"
#include "import/report_error.h"
#include "regions/region_history.h"

namespace zentrik {

// Each filter is the name the dialog shows followed by the patterns it matches;
// the dialogs hide that last part ("*" is every file here, "*.*" only those
// with a dot).
QStringList OpenDialogFilters() {
  // The numbers of the first six stay as they were stored before PNG, WebP,
  // HEIC/AVIF and PNM had entries of their own (see CurrentFilterIndex).
  return {
      QCoreApplication::translate(
          "zentrik::FileDialogs",
          "All Pictures (*.bmp *.jpg *.jpeg *.jpe *.tif *.tiff *.tga *.png *.webp *.heic *.heif "
          "*.avif *.ppm *.pgm *.pbm *.pnm)"),
      QCoreApplication::translate("zentrik::FileDialogs", "Bitmap files (*.bmp) (*.bmp)"),
      QCoreApplication::translate("zentrik::FileDialogs",
                                  "JPEG files (*.jpg) (*.jpg *.jpeg *.jpe)"),
      QCoreApplication::translate("zentrik::FileDialogs", "TIFF files (*.tif) (*.tif *.tiff)"),
      QCoreApplication::translate("zentrik::FileDialogs", "Targa files (*.tga) (*.tga)"),
      QCoreApplication::translate("zentrik::FileDialogs", "PNG files (*.png) (*.png)"),
      QCoreApplication::translate("zentrik::FileDialogs", "WebP files (*.webp) (*.webp)"),
      QCoreApplication::translate("zentrik::FileDialogs",
                                  "HEIC and AVIF files (*.heic *.avif) (*.heic *.heif *.avif)"),
      QCoreApplication::translate("zentrik::FileDialogs",
                                  "PNM files (*.ppm *.pgm *.pbm) (*.ppm *.pgm *.pbm *.pnm)"),
      QCoreApplication::translate("zentrik::FileDialogs", "All files (*.*) (*)")};
}

QStringList SaveDialogFilters() {
  return {QCoreApplication::translate("zentrik::FileDialogs", "JPEG (*.jpg) (*.jpg)"),
          QCoreApplication::translate("zentrik::FileDialogs", "All files (*)")};
}

bool MainWindow::openPictureFile(const QString& path, int filter_index) {
  // A dropped folder would read as a file of absurd size and a named pipe would
  // wait for a writer with the window frozen: only plain files are read.
  std::error_code error;
  const auto type = std::filesystem::status(path.toStdString(), error).type();
  if (!error && type != std::filesystem::file_type::regular) {
    throw StreamError("Cannot open file \"" + path.toStdString() + "\"");
  }
  ImportRequest request;
  // The filter only narrowed the dialog's list: the reader follows the content.
  (void)filter_index;
  request.type = ImageFileType::AutoDetect;
  request.name = path.toStdString();
  request.open_file_name = openFileName().toStdString();
  // A file over the size limit, or whose header declares a picture over the
  // pixel limit, is refused as the import refuses it, before it is read whole.
  ImportContext bounds;
  bounds.max_megapixels = picture_.MaxMegapixels;
  bounds.caption = kImportErrorCaption + request.open_file_name;
  try {
    picture_.InputStream =
        LoadPictureFile(request.name, request.type, bounds, picture_.MaxFileMegabytes);
  } catch (const ImportAbort& refusal) {
    ImportResult refused;
    refused.failure = refusal;
    applyImport(refused, 0);
    closeUnlessKept();
    return false;
  }
  const std::int64_t file_size = picture_.InputStream->Size();
  request.screen_bits = MeasureScreenBits();
  // The hourglass stays on through the new picture's first pass.
  ShowBusyCursor();
  const bool imported = applyImport(ImportPicture(picture_, request), file_size);
  if (imported) {
    showPictureName(QFileInfo(path).fileName());
    showStatusNote(QString());
    emit pictureFileOpened(path);
  }
  if (!imported) closeUnlessKept();
  return imported;
}

bool MainWindow::importClipboardBitmap(StreamPtr bitmap_image) {
  const std::string open_name = file_dialogs_.OpenFileName;
  const int screen_bits = MeasureScreenBits();
  ShowBusyCursor();
  const bool imported = applyImport(
      ImportClipboardBitmap(picture_, std::move(bitmap_image), open_name, screen_bits), 0);
  if (imported) {
    file_dialogs_.OpenFileName = ClipboardFileName(open_name);
    showPictureName(QFileInfo(QString::fromStdString(file_dialogs_.OpenFileName)).fileName());
    showStatusNote(QString());
  }
  return imported;
}

bool MainWindow::applyImport(const ImportResult& result, std::int64_t file_size) {
  if (result.replaced) disablePictureControls();
  if (result.opened) {
    // For the status bar's "larger than the JPEG source"; a picture that fails to
    // open leaves the figures of the one kept on show.
    source_is_jpeg_ = file_size > 0 && result.type == ImageFileType::Jpeg;
    source_file_size_ = file_size;
  }
  if (result.opened && !batchActive()) setGrayscaleChecked(result.one_component);
  if (result.failure) {
    dialogs_.Message(this, QString::fromStdString(result.failure->caption),
                     QString::fromStdString(result.failure->what()), MessageIcon::Exclamation);
  }
  return result.opened;
}

void MainWindow::closeUnlessKept() {
  // A failed import keeps the picture on show; what is left of one it had
  // already taken down is closed.
  if (!picture_.PictureLoaded) closePicture();
}

void MainWindow::openFile() {
  guard([this] {
    WindowFileHost host(*this);
    OpenCommand(batch_, file_dialogs_, host);
  });
}

void MainWindow::closePicture() {
  guard([this] {
    pipeline_.ClearPicture(picture_);
    updateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
    picture_.DisplayBitmap.reset();
    picture_.PictureLoaded = false;
    // No figure of the picture closed stays, nor arrives late.
    stopMetrics();
    startMetrics();
    disablePictureControls();
    closeViews();
  });
}

void MainWindow::followSavedFile(const QString& path) {
  const QFileInfo saved(path);
  const QFileInfo opened(openFileName());
  if (!saved.exists() || !opened.exists() ||
      saved.canonicalFilePath() != opened.canonicalFilePath())
    return;
  // Saved over the file on show: the source caption gives the file's new size.
  if (PictureWindow* source = findView(ViewKind::Source)) {
    source->SetCaption(
        (saved.fileName() + " " + QString::number(saved.size()) + " Bytes").toStdString());
  }
}

namespace {

// Files dropped from the desktop: the window accepts drags that carry local
// files and hands the drop to openDroppedFiles. It only reads them, so a drag
// is taken as a copy, never as a move: a file manager that was offered a move
// would delete the dropped file. A drag that cannot be a copy is refused.
class DropTarget : public QObject {
 public:
  explicit DropTarget(MainWindow& window) : QObject(&window), window_(window) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      drag->setAccepted(TakeAsCopy(*drag));
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!TakeAsCopy(*drop)) {
        drop->ignore();
        return true;
      }
      drop->accept();
      const QStringList files = LocalFiles(drop->mimeData());
      window_.openDroppedFiles(files);
      return true;
    }
    return false;
  }

 private:
  // Sets the copy action on a drag of local files that allows one.
  static bool TakeAsCopy(QDropEvent& event) {
    if (!(event.possibleActions() & Qt::CopyAction) || LocalFiles(event.mimeData()).isEmpty())
      return false;
    event.setDropAction(Qt::CopyAction);
    return true;
  }
  static QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
    return files;
  }

  MainWindow& window_;
};

}  // namespace

StreamPtr BitmapImageOf(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_BGR888);
  if (rgb.isNull()) throw std::bad_alloc();
  const std::int64_t width = rgb.width();
  const std::int64_t height = rgb.height();
  const std::int64_t stride = (width * 3 + 3) / 4 * 4;
  const std::int64_t image_size = stride * height;
  auto stream = std::make_unique<MemoryStream>();
  stream->SetSize(54 + image_size);
  std::uint8_t* bytes = stream->Data();
  auto put16 = [&](int at, std::uint32_t v) {
    bytes[at] = v & 0xff;
    bytes[at + 1] = (v >> 8) & 0xff;
  };
  auto put32 = [&](int at, std::uint32_t v) {
    put16(at, v & 0xffff);
    put16(at + 2, v >> 16);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(54 + image_size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));  // positive: bottom-up rows
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<std::uint32_t>(image_size));
  put32(38, 2835);
  put32(42, 2835);
  for (std::int64_t y = 0; y < height; ++y) {
    std::memcpy(bytes + 54 + (height - 1 - y) * stride, rgb.constScanLine(static_cast<int>(y)),
                static_cast<std::size_t>(width * 3));
  }
  return stream;
}

void MainWindow::pasteFromClipboard() {
  guard([this] {
    batch_.BatchActive = false;
    WindowFileHost(*this).EndBatchProgress();
    const QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull()) return;
    PictureState& state = picture_;
    // Refused before a second picture-sized buffer is made; the message is the
    // one an import gives for the same picture.
    const std::int64_t limit = state.MaxMegapixels * 1000000;
    if (static_cast<std::int64_t>(picture.width()) > limit / std::max(1, picture.height())) {
      views_->ShowMessage(kImportErrorCaption + ClipboardFileName(file_dialogs_.OpenFileName),
                          "Picture too large: " + std::to_string(picture.width()) + " x " +
                              std::to_string(picture.height()) + " pixels (limit " +
                              std::to_string(state.MaxMegapixels) + " megapixels)",
                          MessageIcon::Exclamation);
      return;
    }
    StreamPtr image;
    try {
      image = BitmapImageOf(picture);
    } catch (const std::exception&) {
      return;  // the picture could not be converted: nothing happens
    }
    if (importClipboardBitmap(std::move(image)))
      runNewPicture();
    else
      closeUnlessKept();
    RestoreCursor();
  });
}

void MainWindow::saveFile() {
  guard([this] {
    // What a save writes is the answer of the target on show.
    finishTargetSearch();
    WindowFileHost host(*this);
    SaveCommand(batch_, file_dialogs_, host);
  });
}

void MainWindow::openDroppedFiles(const QStringList& files) {
  guard([this, &files] {
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    WindowFileHost host(*this);
    DropCommand(batch_, file_dialogs_, host, paths);
  });
}

void MainWindow::openFiles(const QStringList& files) {
  guard([this, &files] {
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    WindowFileHost host(*this);
    OpenFilesCommand(batch_, file_dialogs_, host, paths);
  });
}

void MainWindow::connectFileCommands() {
  connect(paste_button_, &QToolButton::clicked, this, [this] { pasteFromClipboard(); });
  connect(paste_action_, &QAction::triggered, this, [this] { pasteFromClipboard(); });
  connect(save_button_, &QToolButton::clicked, this, [this] { saveFile(); });
  // Save As is the same command as Save.
  connect(save_as_action_, &QAction::triggered, this, [this] { saveFile(); });
  new DropTarget(*this);
  WindowFileHost::CreateProgressWidgets(*this);
}

}  // namespace zentrik
