// ReaderMessages: the add-on message table of the picture readers and the BMP
// writer, codes 1000 to 1023, attached to libjpeg error managers so that the
// readers' messages are formatted like the library's own.
#pragma once

namespace zentrik {

enum ReaderMessageCode : int {
  kReaderMessageFirst = 1000,
  JERR_BMP_BADCMAP = 1001,
  JERR_BMP_BADDEPTH = 1002,
  JERR_BMP_BADHEADER = 1003,
  JERR_BMP_BADPLANES = 1004,
  JERR_BMP_COLORSPACE = 1005,
  JERR_BMP_COMPRESSED = 1006,
  JERR_BMP_NOT = 1007,
  JTRC_BMP = 1008,
  JTRC_BMP_MAPPED = 1009,
  JTRC_BMP_OS2 = 1010,
  JTRC_BMP_OS2_MAPPED = 1011,
  JERR_TGA_BADCMAP = 1012,
  JERR_TGA_BADPARMS = 1013,
  JERR_TGA_COLORSPACE = 1014,
  JTRC_TGA = 1015,
  JTRC_TGA_GRAY = 1016,
  JTRC_TGA_MAPPED = 1017,
  JERR_BAD_CMAP_FILE = 1018,
  JERR_TOO_MANY_COLORS = 1019,
  JERR_UNGETC_FAILED = 1020,
  JERR_UNKNOWN_FORMAT = 1021,
  JERR_UNSUPPORTED_FORMAT = 1022,
  kReaderMessageLast = 1023,
};

// Indexed by code - 1000; entries 0 and 23 are null (codes without text).
extern const char* const kReaderMessages[];

}  // namespace zentrik
