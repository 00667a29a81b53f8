// Moved to base/working_bitmap.h.
#pragma once
#include "base/working_bitmap.h"
