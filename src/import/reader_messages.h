// Moved to base/reader_messages.h.
#pragma once
#include "base/reader_messages.h"
