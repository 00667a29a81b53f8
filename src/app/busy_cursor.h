// The hourglass over the window while the core works: every engine operation
// the window runs shows it, and restoring ends every hourglass at once (calls
// are not counted).
#pragma once

namespace zentrik {

void ShowBusyCursor();
void RestoreCursor();

// Shows the hourglass for the scope and restores the cursor however it ends.
class BusyCursor {
 public:
  BusyCursor() { ShowBusyCursor(); }
  ~BusyCursor() { RestoreCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace zentrik
