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
    batch_.BatchActive = false;
    batch_.BatchState = BatchStateValue::Undecided;
    OpenRequest request;
    request.caption = "Open";
    request.filters = OpenDialogFilters();
    request.filter_index = file_dialogs_.FilterIndex;
    request.folder = OpenFileName();
    const auto answer = dialogs_.Open(this, request);
    if (answer) {
      file_dialogs_.FilterIndex = answer->filter_index;
      SetOpenFileName(answer->files.last());
      if (OpenPictureFile(OpenFileName(), file_dialogs_.FilterIndex)) {
        RunNewPicture();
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
