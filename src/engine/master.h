// Master: the master of the open picture (MasterJpeg in MasterStream) and the
// library objects opened on it and kept between passes, each with its own type.
// The preview decoder reads MasterStream, or EmptyBlockStream when the master's
// blocks came to it in bands; its low-colour writer lives in the
// decoder's pools; the table holder follows the decoder's component count. The
// threads of the passes belong to the process (PassPool). Members are destroyed in
// the reverse order of their declaration: the writer before its decoder, the
// decoder before the stream it reads.
#pragma once

#include <memory>

#include "base/memory_stream.h"

namespace zentrik {

struct PreviewDecoderObject;
struct LowColorWriter;
struct TableHolderObject;

class Master {
 public:
  Master();
  ~Master();
  Master(const Master&) = delete;
  Master& operator=(const Master&) = delete;

  // Destroys the preview decoder, forgets its low-colour writer, destroys the table
  // holder; the next pass needs a new decoder from BuildMaster.
  void Close();

  StreamPtr MasterStream;
  // The stream of empty blocks the preview decoder was opened on when the master's
  // blocks came to it in bands (a decoder opened again reads MasterStream).
  StreamPtr EmptyBlockStream;
  std::unique_ptr<PreviewDecoderObject> PreviewDecoder;
  std::unique_ptr<zentrik::LowColorWriter> LowColorWriter;
  std::unique_ptr<TableHolderObject> TableHolder;
  // A failed pass closed the preview decoder: the next pass opens it again.
  bool ReopenPreviewDecoder = false;
};

}  // namespace zentrik
