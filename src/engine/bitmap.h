// Moved to base/bitmap.h.
#pragma once
#include "base/bitmap.h"
