// The XMP an output keeps: without its GPS properties, written as attributes or
// as elements, under any prefix, and otherwise byte for byte the source's packet,
// well-formed XML still; a packet that cannot be read for them is left out.
#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/source_metadata.h"

namespace zentrik {
namespace {

// The NUL is appended as a char because a string built from a literal alone would stop at it; it
// therefore counts in size() and is compared along with the rest of the header.
const std::string kHeader = std::string("http://ns.adobe.com/xap/1.0/") + '\0';

// Copies by iterator range, so NUL bytes inside or after the XML reach the payload.
std::vector<std::uint8_t> Packet(const std::string& xml) {
  const std::string payload = kHeader + xml;
  return {payload.begin(), payload.end()};
}

// The XML of a payload; "(none)" for an empty one.
std::string XmlOf(const std::vector<std::uint8_t>& payload) {
  // The marker keeps a packet that was left out distinct from one holding only the header, which
  // would give an empty string.
  if (payload.empty()) return "(none)";
  EXPECT_GE(payload.size(), kHeader.size());
  EXPECT_EQ(std::string(payload.begin(), payload.begin() + kHeader.size()), kHeader);
  return {payload.begin() + kHeader.size(), payload.end()};
}

const std::string kExif = "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"";

// Cutting an attribute also takes the white space before it, even a line break, while cutting an
// element leaves the white space around it: two elements on their own lines leave "\n \n \n".
// Broken XML without GPS passes unchanged, but with GPS the whole packet goes.
TEST(XmpForOutput, CutsEveryGpsPropertyAndNothingElse) {
  struct Case {
    const char* name;
    std::string xml;
    std::string expected;
  } cases[] = {
      {"attributes",
       "<d " + kExif + " exif:GPSLatitude=\"47,30.1N\" exif:Make=\"Z\"\n  exif:GPSLongitude='8,32E'/>",
       "<d " + kExif + " exif:Make=\"Z\"/>"},
      {"elements",
       "<d " + kExif + "><exif:GPSLatitude>47,30.1N</exif:GPSLatitude><exif:Make>Z</exif:Make></d>",
       "<d " + kExif + "><exif:Make>Z</exif:Make></d>"},
      {"empty elements and structures",
       "<d " + kExif + ">\n <exif:GPSTimeStamp/>\n <exif:GPSVersionID><s><li>2</li></s></exif:GPSVersionID>\n</d>",
       "<d " + kExif + ">\n \n \n</d>"},
      {"another prefix, declared on the element",
       "<d><e:GPSAltitude xmlns:e=\"http://ns.adobe.com/exif/1.0/\">412</e:GPSAltitude></d>", "<d></d>"},
      {"inside a location structure",
       "<d " + kExif + "><loc><exif:GPSLatitude>1N</exif:GPSLatitude><City>Z</City></loc></d>",
       "<d " + kExif + "><loc><City>Z</City></loc></d>"},
      {"values that look like tags",
       "<d " + kExif + " a=\"x > y\" exif:GPSAreaInformation=\"a > b /> c\" b='GPS'/>",
       "<d " + kExif + " a=\"x > y\" b='GPS'/>"},
      {"GPS in text and values only", "<d " + kExif + " t=\"GPS\">GPS off</d>",
       "<d " + kExif + " t=\"GPS\">GPS off</d>"},
      {"a prefix named gps", "<d xmlns:gps=\"urn:x\"><gps:Make>Z</gps:Make></d>",
       "<d xmlns:gps=\"urn:x\"><gps:Make>Z</gps:Make></d>"},
      {"no GPS, not even well-formed", "<d><e></d>", "<d><e></d>"},
      {"GPS, not well-formed", "<d " + kExif + "><exif:GPSLatitude>1</d>", "(none)"},
      {"GPS and a document type",
       "<!DOCTYPE d [<!ENTITY x \"1\">]><d " + kExif + " exif:GPSLatitude=\"&x;\"/>", "(none)"},
      {"trailing NUL bytes", "<d " + kExif + " exif:GPSLatitude=\"1\"/>" + std::string(3, '\0'),
       "<d " + kExif + "/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Header and XML are checked separately here; the check below compares whole payloads, so it
    // also covers the trailing NULs and the rows that give "(none)" here.
    EXPECT_EQ(XmlOf(XmpForOutput(Packet(c.xml), false)), c.expected);
    // Asked to keep GPS, the packet goes as it is.
    EXPECT_EQ(XmpForOutput(Packet(c.xml), true), Packet(c.xml));
  }
  EXPECT_TRUE(XmpForOutput({}, false).empty());
}

// Element and attribute local names of a well-formed document; reading fails otherwise.
struct Names {
  // In document order, each element followed by its attributes, repeats kept; after a failed parse
  // it may hold the names read before the error.
  std::vector<std::string> names;
  bool well_formed = false;
};
std::string LocalName(const char* name) {
  const std::string full(name);
  const auto bar = full.rfind('|');
  return bar == std::string::npos ? full : full.substr(bar + 1);
}
Names NamesIn(const std::string& xml) {
  Names result;
  // With namespace processing an undeclared prefix is an error, so a cut that lost a needed xmlns
  // declaration would fail the parse. The declarations themselves are not reported as attributes.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
  XML_SetUserData(parser, &result.names);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** atts) {
    auto& names = *static_cast<std::vector<std::string>*>(data);
    names.push_back(LocalName(name));
    // The array alternates names and values and ends with a null pointer, so steps of two skip the
    // values.
    for (; *atts; atts += 2) names.push_back(LocalName(*atts));
  });
  // The final 1 marks the end of input, which makes an unclosed element an error.
  result.well_formed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return result;
}

TEST(XmpForOutput, ACameraPacketStaysWellFormedWithoutItsPosition) {
  const std::string xml =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\" " + kExif + "\n"
      "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    exif:GPSLatitude=\"47,30.1234N\" exif:DateTimeOriginal=\"2024-05-01T10:00:00\"\n"
      "    exif:GPSLongitude=\"8,32.5E\" dc:format=\"image/jpeg\">\n"
      "   <exif:GPSAltitude>412/1</exif:GPSAltitude>\n"
      "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">GPS &gt; off</rdf:li></rdf:Alt>"
      "</dc:description>\n"
      "   <exif:GPSVersionID><rdf:Seq><rdf:li>2</rdf:li></rdf:Seq></exif:GPSVersionID>\n"
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n" +
      std::string(200, ' ') + "\n<?xpacket end=\"w\"?>";
  const Names before = NamesIn(xml);
  // Without this, a mistake in the sample itself could pass for damage done by the filter.
  ASSERT_TRUE(before.well_formed);
  const std::string kept = XmlOf(XmpForOutput(Packet(xml), false));
  const Names after = NamesIn(kept);
  ASSERT_TRUE(after.well_formed) << kept;
  // Six of the 16 must go: two attributes, GPSAltitude, and GPSVersionID with its nested Seq and
  // li. The other li, under description, stays, leaving the ten names below.
  EXPECT_EQ(before.names.size(), 16u);
  const std::vector<std::string> expected = {"xmpmeta", "RDF", "Description", "about",
                                             "DateTimeOriginal", "format", "description", "Alt",
                                             "li", "lang"};
  EXPECT_EQ(after.names, expected);
  // Searched in the raw text because the name list shows neither character data nor processing
  // instructions; a decoded "&gt;" or a lost trailer would go unnoticed there.
  EXPECT_NE(kept.find("GPS &gt; off"), std::string::npos);
  EXPECT_NE(kept.find("<?xpacket end=\"w\"?>"), std::string::npos);
}

}  // namespace
}  // namespace zentrik
