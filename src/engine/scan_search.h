// Scan scripts for the smallest progressive file. A script is put together from one
// variant per group of scans: the DC scans of all components, and the AC scans of
// each component. The groups code disjoint coefficient bands, so each group's
// successive approximation stands on its own, and every progressive scan carries
// its own optimised Huffman tables: the file's size is its headers plus the sum of
// the groups' costs. One trial file per variant index measures every group at once
// (ScanCosts splits a file into its scans); the cheapest variant of each group
// makes the final script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace zentrik {

struct ScanScript {
  std::vector<jpeg_scan_info> scans;
  std::vector<int> group_of_scan;  // 0 the DC group, 1 + c component c's AC group
};

// Whether the search handles this colour layout (one component, or YCbCr);
// other files keep the standard script.
bool ScanSearchApplies(int components, J_COLOR_SPACE color_space);
// The number of groups (1 + components) and of trial files.
int ScanGroupCount(int components);
int ScanTrialCount();
// The variants of a group; a trial index past the last one takes the last.
int ScanVariantCount(int components, int group);
// The script with variant[g] for each group g. All variants 0 give the library's
// standard progression script, scan for scan.
ScanScript BuildScanScript(int components, const std::vector<int>& variant);
// The bytes each scan of a JPEG file costs, in file order: its SOS segment, its
// entropy-coded data and the table segments written just before it. Empty when
// the file is cut short.
std::vector<std::int64_t> ScanCosts(const std::uint8_t* jpeg, std::size_t size);

}  // namespace zentrik
