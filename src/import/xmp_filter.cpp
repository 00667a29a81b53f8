// XmpForOutput: the XMP packet without its GPS properties. expat reads the
// packet (namespaces resolved, every byte checked); the properties found are cut
// out of the packet's own bytes, so everything else stays as it was written and
// what is left is well-formed XML still: an element goes from its start tag to
// its end tag, an attribute with the white space before it.
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

#include "import/source_metadata.h"

namespace zentrik {
namespace {

// expat gives a name in a namespace as its URI, this character and its local name.
constexpr char kNamespaceSeparator = '\x01';

bool IsGpsName(std::string_view local) {
  return local.size() >= 3 && std::tolower(static_cast<unsigned char>(local[0])) == 'g' &&
         std::tolower(static_cast<unsigned char>(local[1])) == 'p' &&
         std::tolower(static_cast<unsigned char>(local[2])) == 's';
}

// The local part of a name as expat gives it (a URI and separator before it, or none).
std::string_view LocalOfExpanded(const char* name) {
  const std::string_view full(name);
  const auto at = full.rfind(kNamespaceSeparator);
  return at == std::string_view::npos ? full : full.substr(at + 1);
}

// The local part of a name as written (prefix:local or local).
std::string_view LocalOfWritten(std::string_view name) {
  const auto at = name.find(':');
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The spans of the GPS attributes in a start tag well-formed by expat's check
// (tag holds it from its '<'); offsets from the tag's start. Namespace
// declarations stay whatever their prefix.
void GpsAttributeSpans(std::string_view tag, std::vector<Span>& spans, std::size_t offset) {
  std::size_t at = 1;
  while (at < tag.size() && !IsXmlSpace(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
  for (;;) {
    const std::size_t space = at;
    while (at < tag.size() && IsXmlSpace(tag[at])) ++at;
    if (at >= tag.size() || tag[at] == '/' || tag[at] == '>') return;
    const std::size_t name_begin = at;
    while (at < tag.size() && tag[at] != '=' && !IsXmlSpace(tag[at])) ++at;
    const std::string_view name = tag.substr(name_begin, at - name_begin);
    while (at < tag.size() && tag[at] != '"' && tag[at] != '\'') ++at;
    if (at >= tag.size()) return;
    const char quote = tag[at];
    const auto close = tag.find(quote, at + 1);
    if (close == std::string_view::npos) return;
    at = close + 1;
    const bool declaration = name == "xmlns" || name.starts_with("xmlns:");
    if (!declaration && IsGpsName(LocalOfWritten(name))) {
      spans.push_back({offset + space, offset + at});
    }
  }
}

struct Filter {
  XML_Parser parser = nullptr;
  std::string_view text;
  std::vector<Span> cut;
  // Start tags of the open elements: where each begins and how long it is.
  std::vector<Span> open;
  // The depth of open elements at which the element being cut began; 0 when none.
  std::size_t cutting_depth = 0;
  bool failed = false;

  void Fail() {
    failed = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) noexcept {
  Filter& f = *static_cast<Filter*>(data);
  try {
    const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(f.parser));
    const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(f.parser));
    if (begin + count > f.text.size()) return f.Fail();
    f.open.push_back({begin, begin + count});
    if (f.cutting_depth != 0) return;
    if (IsGpsName(LocalOfExpanded(name))) {
      f.cutting_depth = f.open.size();
      return;
    }
    bool gps_attribute = false;
    for (const XML_Char** a = attributes; *a; a += 2) gps_attribute |= IsGpsName(LocalOfExpanded(*a));
    if (gps_attribute) GpsAttributeSpans(f.text.substr(begin, count), f.cut, begin);
  } catch (...) {
    f.Fail();
  }
}

void XMLCALL EndElement(void* data, const XML_Char* /*name*/) noexcept {
  Filter& f = *static_cast<Filter*>(data);
  try {
    if (f.open.empty()) return f.Fail();
    const Span start = f.open.back();
    const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(f.parser));
    const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(f.parser));
    // An empty-element tag ends where it starts: its one tag is the whole element.
    const std::size_t end = begin == start.begin ? start.end : begin + count;
    if (end > f.text.size()) return f.Fail();
    if (f.cutting_depth == f.open.size()) {
      f.cut.push_back({start.begin, end});
      f.cutting_depth = 0;
    }
    f.open.pop_back();
  } catch (...) {
    f.Fail();
  }
}

// XMP allows no document type: no entity of its own can hide a name or text.
void XMLCALL RefuseDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                           int) noexcept {
  static_cast<Filter*>(data)->Fail();
}

bool MayHoldGps(std::string_view text) {
  // A NUL byte may be another encoding's ASCII; such a packet is read whole.
  if (text.find('\0') != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    if (IsGpsName(text.substr(i, 3))) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> XmpForOutput(std::span<const std::uint8_t> xmp_payload, bool keep_gps) {
  if (!IsXmpPayload(xmp_payload)) return {};
  const auto whole = [xmp_payload] {
    return std::vector<std::uint8_t>(xmp_payload.begin(), xmp_payload.end());
  };
  std::string_view text(reinterpret_cast<const char*>(xmp_payload.data()) + kXmpHeaderSize,
                        xmp_payload.size() - kXmpHeaderSize);
  if (keep_gps || !MayHoldGps(text)) return whole();
  // Some writers end the packet with NUL bytes, which no XML holds.
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);

  Filter f;
  f.text = text;
  f.parser = XML_ParserCreateNS("UTF-8", kNamespaceSeparator);
  if (!f.parser) return {};
  XML_SetUserData(f.parser, &f);
  XML_SetElementHandler(f.parser, StartElement, EndElement);
  XML_SetStartDoctypeDeclHandler(f.parser, RefuseDoctype);
  const XML_Status status = XML_Parse(f.parser, text.data(), static_cast<int>(text.size()), 1);
  XML_ParserFree(f.parser);
  if (status != XML_STATUS_OK || f.failed || !f.open.empty()) return {};
  if (f.cut.empty()) return whole();

  std::sort(f.cut.begin(), f.cut.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<std::uint8_t> out(xmp_payload.begin(), xmp_payload.begin() + kXmpHeaderSize);
  std::size_t at = 0;
  for (const Span& span : f.cut) {
    if (span.begin < at) continue;  // inside a span already cut
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
               text.begin() + static_cast<std::ptrdiff_t>(span.begin));
    at = span.end;
  }
  out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(at), text.end());
  return out;
}

}  // namespace zentrik
