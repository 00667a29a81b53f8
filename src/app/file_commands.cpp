#include "app/file_commands.h"

#include <QAction>

#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/window_shell.h"
#include "import/import_picture.h"

namespace zentrik {

QStringList OpenDialogFilters() {
  return {"Bitmap files (*.bmp)", "Jpeg files (*.jpg *.jpeg)",
          "Tiff files (*.tif) uncompressed (*.tif *.tiff)", "Targa files (*.tga)",
          "All files (*)"};
}

bool TMainForm::OpenPictureFile(const QString& path, int filter_index) {
  picture_.InputStream = MemoryStream::LoadFromFile(path.toStdString());
  return ImportPicture(picture_, static_cast<ImageFileType>(filter_index), path.toStdString());
}

void TMainForm::FileOpenItemClick() {
  Guard([this] {
    batch_active_ = false;
    OpenRequest request;
    request.caption = "Open";
    request.filters = OpenDialogFilters();
    request.filter_index = open_filter_index_;
    request.folder = open_file_name_;
    const auto answer = dialogs_.Open(this, request);
    if (answer) {
      open_filter_index_ = answer->filter_index;
      open_file_name_ = answer->files.last();
      if (OpenPictureFile(open_file_name_, open_filter_index_)) {
        pipeline_.NewPicture(picture_);
      } else {
        Close1Click();
      }
    }
    shell_->RestoreCursor();
  });
}

void TMainForm::Close1Click() {
  Guard([this] {
    pipeline_.ClearPicture(picture_);
    picture_.DisplayBitmap.reset();
    picture_.PictureLoaded = false;
    DisablePictureControls();
    CloseViews();
  });
}

}  // namespace zentrik
