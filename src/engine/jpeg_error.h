// Moved to base/jpeg_error.h.
#pragma once
#include "base/jpeg_error.h"
