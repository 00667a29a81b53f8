// PictureState: the one record of the open picture. It owns every buffer of the
// picture (streams, the low-colour display bitmap, level grids and their history)
// and the master with its library objects. Field names follow the engine's
// vocabulary verbatim. There is one instance per program (owned by the main window
// or the command-line tool); tests make their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/ports.h"
#include "base/bitmap.h"
#include "engine/color_mode.h"
#include "engine/master.h"
#include "engine/output_markers.h"
#include "engine/quality_tables.h"
#include "import/colour_profile.h"
#include "import/import_context.h"
#include "base/memory_stream.h"
#include "regions/level_grid_set.h"

namespace zentrik {

struct PictureState;
// The table set of the state's passes: Tables, or when unset the perceptual tables
// for Optimise for Size and the standard ones otherwise.
QuantTableSet PassTableSet(const PictureState& state);

struct PictureState {
  // The picture windows (or their headless stand-ins) this picture is shown in,
  // and the sink of the messages that are not failures; not owned.
  PictureViews* views = nullptr;

  int PictureWidth = 0;
  int PictureHeight = 0;
  // The master's colour mode, set by BuildMaster from its settings.
  ColorModeValue ColorMode = ColorModeValue::Standard;
  // The quality of the last pass started (every pass sets it from its input);
  // the window keeps the quality its controls show here between passes.
  int Quality = 70;
  // With OptimizeSize: how far the pass's tables lie from Quality's towards those
  // of Quality + 1 (0..1; 0 = the quality's own tables). A target search sets it;
  // the front end sets it back to 0 for a quality of its own.
  double QualityFraction = 0;
  // The display depth the picture was imported for.
  int ScreenBits = 24;

  bool NoRequantize = true;
  bool PictureLoaded = false;
  bool LowColorFirstPass = false;
  bool GrayscaleSource = false;
  // Passes choose their blocks by the rate-distortion search (smaller files at
  // about the same look) instead of rounding; set by the front end.
  bool OptimizeSize = false;
  // The table set the passes quantize with; unset: the perceptual tables with
  // OptimizeSize, else the standard ones (see PassTableSet).
  std::optional<QuantTableSet> Tables;
  // For a front end that shows no pixels while its passes run (the command-line
  // tool, which decodes a preview from the output when it needs one). SkipPreview:
  // the decoder opened for the master decodes no preview (on a display of 24
  // bits; the compressed view's bitmap is not even sized), while the output, the
  // ReferenceSize and the captions stay what a decoding pass gives; a pass run
  // with it cleared opens a decoder that decodes again. DropSourcePixels: once the
  // master is encoded, the source view's bitmap is emptied (nothing compares it).
  bool SkipPreview = false;
  bool DropSourcePixels = false;
  // Whether a master encoded in bands is also joined into MasterStream. A front
  // end that keeps the source pixels may clear it: a decoder opened again (after
  // a failed pass) then encodes the master from the source anew, and the joined
  // stream (a quarter of the raw picture's size, or more) is never held.
  bool KeepMasterStream = true;
  // Passes with a true-colour preview on more than one thread run band by band:
  // the sweep only counts, and each band's blocks are made again in a band-sized
  // decoder of its thread, its stripe coded and its rows rendered from there. No
  // set of the pass's blocks of the picture's size is then held, for one more
  // sweep of the blocks per pass. The output and the preview are the same either way.
  bool PassesInBands = false;

  // What the source carried beside its pixels, as the import read it: its colour
  // profile (ICC bytes) and its EXIF and XMP packets (APP1 payloads); empty when
  // absent. Which of them the output carries is the front end's choice. The
  // source view shows the pixels through a gray or RGB SourceProfile (a CMYK
  // source's pixels are sRGB already); OutputProfiles holds the profile for each
  // kind of output, made from it by the import.
  std::vector<std::uint8_t> SourceProfile;
  OutputProfileSet OutputProfiles;
  std::vector<std::uint8_t> SourceExif;
  std::vector<std::uint8_t> SourceXmp;
  // The orientation the source was stored in; its pixels here are upright.
  int SourceOrientation = 1;
  OutputMetadata KeepInOutput;

  // Pictures with more pixels than this are refused before any buffer is sized.
  std::int64_t MaxMegapixels = kDefaultMaxMegapixels;
  // Picture files larger than this are refused before they are read.
  std::int64_t MaxFileMegabytes = kDefaultMaxFileMegabytes;

  // Bytes 2..53 of the working bitmap, see UpdateBitmapHeader.
  std::array<std::uint8_t, 52> BitmapHeader{};

  StreamPtr WorkStream;
  StreamPtr InputStream;
  StreamPtr SaveStream;

  std::unique_ptr<Bitmap> DisplayBitmap;

  // Region levels: one byte per 8 x 8 block, one per 16 x 16 square, and their history.
  LevelGrids Levels;

  // The displayed preview's byte count with its fixed correction: the base of the
  // compressed view's percentage. Set by every pass.
  std::int64_t ReferenceSize = 0;
  // The colours of the low-colour preview on show: its rows index the first
  // PreviewColours entries of its palette (0 for a true-colour preview). Set by
  // every pass that renders.
  int PreviewColours = 0;

  // MasterStream and the library objects kept between passes.
  zentrik::Master Master;
};

}  // namespace zentrik
