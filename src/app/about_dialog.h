// AboutDialog: the modal box of Help > About with the product name, the version
// and an OK button.
#pragma once

#include <QDialog>

namespace zentrik {

inline constexpr const char* kProductName = "Zentrik";
inline constexpr const char* kProductVersion = "0.1.0";

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace zentrik
