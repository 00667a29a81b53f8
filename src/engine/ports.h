// Moved to base/ports.h.
#pragma once
#include "base/ports.h"
