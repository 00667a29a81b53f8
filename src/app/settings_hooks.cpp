// The settings calls of start-up and shut-down. The settings store fills these
// in; until then the program starts with the design defaults every time.
#include "app/main_form.h"

namespace zentrik {

void TMainForm::LoadSettings() {}

void TMainForm::StoreSettings() {}

void TMainForm::StoreCautionShown() { caution_shown_ = 1; }

}  // namespace zentrik
