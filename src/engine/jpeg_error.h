// Moved to base/jpeg_error.h; the engine's set-up from the picture state is in
// engine/jpeg_reporting.h.
#pragma once
#include "base/jpeg_error.h"
#include "engine/jpeg_reporting.h"
