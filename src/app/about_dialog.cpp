/*
 * Lays out a small modal box once, in the constructor: an icon beside the product name and
 * version, above a single OK button that closes it. Every widget ends up owned by the dialog.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace zentrik {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About %1").arg(kProductName));
  setModal(true);
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(":/icons/zentrik.svg").pixmap(48, 48));
  auto* text = new QLabel(this);
  text->setText(tr("<b>%1</b><br>Version %2<br><br>Makes JPEG files small.")
                    .arg(kProductName, kProductVersion));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // Comes last because the size hint counts only what the layouts already hold; from here the user
  // can't resize the box.
  setFixedSize(sizeHint());
}

}  // namespace zentrik
