// The display's effective colour depth in bits per pixel. A value of 8 or less
// selects the low-colour path. ZENTRIK_SCREEN_BITS (a number) overrides the
// measurement, so the 256-colour path runs on any display.
#pragma once

namespace zentrik {

// The depth the screen reports, counted as effective colour bits: 32-bit
// pixels carry 24 colour bits; 16 stays 16 (Qt reports 15 for 5-5-5 itself).
int EffectiveScreenBits(int reported_depth);

// The override when set and numeric, else the primary screen's depth; 0 when
// there is no screen to ask.
int MeasureScreenBits();

}  // namespace zentrik
