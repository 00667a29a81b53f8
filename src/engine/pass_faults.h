// Faults a compression pass can be made to meet, so the tests can show that a
// failed pass leaves the picture ready for the next one. The pass looks at the
// installed set only when one is installed: nothing is installed in the program.
// Halves: 0 is the preview half (the calling thread), 1 the output half.
#pragma once

namespace zentrik {

struct PassFaults {
  bool thread_start = false;            // the pass's worker thread cannot be started
  int bad_alloc_in_half = -1;           // the half throws std::bad_alloc as it starts
  int library_error_in_half = -1;       // the library fails in the middle of the half
  bool unexpected_idct_tables = false;  // the decoder's IDCT tables are not as the pass expects
  // The same for the preview's band decoder of this index only.
  int unexpected_idct_tables_in_band = -1;
};

namespace detail {
inline const PassFaults* installed_pass_faults = nullptr;
}

// The faults in force (nullptr: none). Install while no pass runs.
inline const PassFaults* InstalledPassFaults() { return detail::installed_pass_faults; }
inline void InstallPassFaults(const PassFaults* faults) { detail::installed_pass_faults = faults; }

// True when the installed faults name this half for the fault selected by member.
inline bool PassFaultIn(int PassFaults::*member, int half) {
  const PassFaults* faults = detail::installed_pass_faults;
  return faults && faults->*member == half;
}

}  // namespace zentrik
