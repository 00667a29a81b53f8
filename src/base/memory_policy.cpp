#include "base/memory_policy.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zentrik {

void ReturnLargeBuffersToTheSystem() {
#if defined(__GLIBC__)
  // Setting the limit also stops it from moving.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace zentrik
