// Options > Keep Colour Profile and Keep Metadata: what the output carries of
// the source's colour profile, EXIF and XMP. The items are the front end's
// choice; the engine takes them as plain values in the picture state.
#include <QAction>

#include "app/hints.h"
#include "app/main_window.h"

namespace zentrik {

void MainWindow::createOutputMetadataItems() {
  metadata_separator_ = new QAction(this);
  metadata_separator_->setSeparator(true);
  keep_profile_action_ = new QAction(tr("Keep Colour &Profile"), this);
  keep_profile_action_->setObjectName("KeepColourProfile");
  keep_profile_action_->setCheckable(true);
  keep_profile_action_->setChecked(true);
  SetHint(keep_profile_action_,
          tr("Keep the colour profile|The output carries the source's colour profile, so "
             "its colours look the same."));
  keep_metadata_action_ = new QAction(tr("&Keep Metadata"), this);
  keep_metadata_action_->setObjectName("KeepMetadata");
  keep_metadata_action_->setCheckable(true);
  SetHint(keep_metadata_action_,
          tr("Keep EXIF and XMP|The output carries the source's EXIF and XMP data, "
             "without the GPS position."));
  applyOutputMetadata();
  for (QAction* item : {keep_profile_action_, keep_metadata_action_})
    connect(item, &QAction::toggled, this, [this] { applyOutputMetadata(); });
}

void MainWindow::applyOutputMetadata() {
  const bool profile = keep_profile_action_->isChecked();
  const bool metadata = keep_metadata_action_->isChecked();
  OutputMetadata& keep = picture_.KeepInOutput;
  if (keep.profile == profile && keep.metadata == metadata) return;
  keep.profile = profile;
  keep.metadata = metadata;
  // The compressed view's caption counts the output's bytes, segments included.
  if (picture_.PictureLoaded) guard([this] { runRecompress(); });
}

}  // namespace zentrik
