#include "engine/scan_search.h"

namespace zentrik {
namespace {

// A component's AC variant: the last coefficient of the first band (0 for one
// band 1-63) and whether the bits come in successive approximation.
struct AcVariant {
  int split;
  bool successive;
};

constexpr AcVariant kLumaVariants[] = {{5, true},  {8, true},  {2, true},
                                       {5, false}, {8, false}, {2, false}};
constexpr AcVariant kChromaVariants[] = {{0, true},  {2, true},  {5, true},
                                         {0, false}, {2, false}, {5, false}};
constexpr int kVariantsPerAc = 6;

// The DC variant: all components in one scan or one scan each, and whether the
// lowest bit comes in a refinement scan.
struct DcVariant {
  bool together;
  bool successive;
};

constexpr DcVariant kDcVariants[] = {{true, true}, {false, true}, {true, false}, {false, false}};

// The first and the final point transform of a component's AC bits.
int FirstAl(int component, bool successive) {
  if (!successive) return 0;
  return component == 0 ? 2 : 1;
}

class ScriptWriter {
 public:
  explicit ScriptWriter(ScanScript& script) : script_(script) {}
  void Scan(int group, std::initializer_list<int> components, int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    for (int c : components) scan.component_index[scan.comps_in_scan++] = c;
    scan.Ss = ss;
    scan.Se = se;
    scan.Ah = ah;
    scan.Al = al;
    script_.scans.push_back(scan);
    script_.group_of_scan.push_back(group);
  }
  // The DC scans of the components at one point transform.
  void Dc(int components, bool together, int ah, int al) {
    if (together && components == 3) {
      Scan(0, {0, 1, 2}, 0, 0, ah, al);
    } else {
      for (int c = 0; c < components; ++c) Scan(0, {c}, 0, 0, ah, al);
    }
  }
  // The first pass of a component's AC bands; part 0 the band up to the split
  // (or all of 1-63), part 1 the rest.
  void AcFirst(int c, const AcVariant& v, int part) {
    const int al = FirstAl(c, v.successive);
    if (v.split == 0) {
      if (part == 0) Scan(1 + c, {c}, 1, 63, 0, al);
      return;
    }
    if (part == 0) Scan(1 + c, {c}, 1, v.split, 0, al);
    if (part == 1) Scan(1 + c, {c}, v.split + 1, 63, 0, al);
  }

 private:
  ScanScript& script_;
};

const AcVariant& AcVariantOf(int component, int variant) {
  return component == 0 ? kLumaVariants[variant] : kChromaVariants[variant];
}

}  // namespace

bool ScanSearchApplies(int components, J_COLOR_SPACE color_space) {
  return components == 1 || (components == 3 && color_space == JCS_YCbCr);
}

int ScanGroupCount(int components) { return 1 + components; }

int ScanTrialCount() { return kVariantsPerAc; }

int ScanVariantCount(int components, int group) {
  if (group == 0) return components == 3 ? 4 : 2;
  return kVariantsPerAc;
}

ScanScript BuildScanScript(int components, const std::vector<int>& variant) {
  ScanScript script;
  ScriptWriter w(script);
  // One component has only the bit-depth choice, so its variants are 0 and 2.
  const DcVariant& dc = kDcVariants[components == 3 ? variant[0] : variant[0] * 2];
  const AcVariant& luma = AcVariantOf(0, variant[1]);
  // The standard order: DC, the first luma band, the chroma components (Cr first),
  // the rest of luma; then the refinements, the last luma bit at the end.
  w.Dc(components, dc.together, 0, dc.successive ? 1 : 0);
  w.AcFirst(0, luma, 0);
  for (int c = components - 1; c >= 1; --c) {
    w.AcFirst(c, AcVariantOf(c, variant[1 + c]), 0);
    w.AcFirst(c, AcVariantOf(c, variant[1 + c]), 1);
  }
  w.AcFirst(0, luma, 1);
  if (luma.successive) w.Scan(1, {0}, 1, 63, 2, 1);
  if (dc.successive) w.Dc(components, dc.together, 1, 0);
  for (int c = components - 1; c >= 1; --c)
    if (AcVariantOf(c, variant[1 + c]).successive) w.Scan(1 + c, {c}, 1, 63, 1, 0);
  if (luma.successive) w.Scan(1, {0}, 1, 63, 1, 0);
  return script;
}

std::vector<std::int64_t> ScanCosts(const std::uint8_t* jpeg, std::size_t size) {
  std::vector<std::int64_t> costs;
  std::int64_t pending = 0;  // table segments since the last scan
  std::size_t i = 2;         // past SOI
  while (i + 2 <= size) {
    if (jpeg[i] != 0xFF) return {};
    const int code = jpeg[i + 1];
    if (code == 0xD9) return costs;
    if (i + 4 > size) return {};
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    const std::size_t start = i;
    i += 2 + length;
    if (i > size) return {};
    if (code == 0xC4) {
      pending += static_cast<std::int64_t>(2 + length);
      continue;
    }
    if (code != 0xDA) continue;
    // The entropy-coded data runs to the next marker that is neither a stuffed
    // zero nor a restart.
    while (i + 1 < size &&
           !(jpeg[i] == 0xFF && jpeg[i + 1] != 0 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)))
      ++i;
    if (i + 1 >= size) return {};
    costs.push_back(pending + static_cast<std::int64_t>(i - start));
    pending = 0;
  }
  return {};
}

}  // namespace zentrik
