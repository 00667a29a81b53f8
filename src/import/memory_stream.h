// Moved to base/memory_stream.h.
#pragma once
#include "base/memory_stream.h"
