#include "import/stream_access.h"

#include "engine/picture_state.h"

namespace zentrik {
namespace {

void WriteTo(StreamPtr& stream, const void* buffer, std::size_t n) {
  if (!stream) throw StreamError("Stream write error");
  stream->Write(buffer, n);
}

}  // namespace

int ReadInputByte(PictureState& state) {
  std::uint8_t byte;
  if (!state.InputStream || state.InputStream->Read(&byte, 1) != 1) return -1;
  return byte;
}

std::int64_t UnreadInputByte(PictureState& state) {
  if (!state.InputStream || state.InputStream->Position() <= 0) return -1;
  state.InputStream->Seek(state.InputStream->Position() - 1);
  return state.InputStream->Position();
}

bool ReadInputExact(PictureState& state, void* buffer, std::size_t n) {
  return ReadInput(state, buffer, n) == n;
}

std::size_t ReadInput(PictureState& state, void* buffer, std::size_t n) {
  return state.InputStream ? state.InputStream->Read(buffer, n) : 0;
}

std::size_t ReadMaster(PictureState& state, void* buffer, std::size_t n) {
  return state.MasterStream ? state.MasterStream->Read(buffer, n) : 0;
}

void WriteWork(PictureState& state, const void* buffer, std::size_t n) {
  WriteTo(state.WorkStream, buffer, n);
}
void WriteSave(PictureState& state, const void* buffer, std::size_t n) {
  WriteTo(state.SaveStream, buffer, n);
}
void WriteMaster(PictureState& state, const void* buffer, std::size_t n) {
  WriteTo(state.MasterStream, buffer, n);
}

std::int64_t InputRemaining(const PictureState& state) {
  if (!state.InputStream) return 0;
  const std::int64_t left = state.InputStream->Size() - state.InputStream->Position();
  return left > 0 ? left : 0;
}

}  // namespace zentrik
