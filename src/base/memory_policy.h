// How the process hands memory back to the system.
#pragma once

namespace zentrik {

// Picture-sized buffers (above 1 MiB) go back to the system as soon as they are
// freed. The C library's default raises that limit to the size of the largest
// buffer freed so far, after which a freed picture stays with the process and
// the next one is taken from new pages beside it.
void ReturnLargeBuffersToTheSystem();

}  // namespace zentrik
