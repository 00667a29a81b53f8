/*
 * Runs a 37 by 23 picture through the engine and checks the output stream, preview width and
 * decoded size, three bytes a pixel.
 */
#include <gtest/gtest.h>

#include "engine/block_requantizer.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

TEST(Smoke, Standard) {
  EngineFixture f;
  f.Load(37, 23);
  NewPicture(f.state);
  ASSERT_TRUE(f.state.WorkStream);
  EXPECT_GT(f.Output().size(), 100u);
  EXPECT_EQ(f.Preview().Width(), 37);
  std::printf("%s\n", f.shell.Compressed()->caption.c_str());
  auto px = DecodePixels(f.Output());
  EXPECT_EQ(px.size(), 37u * 23 * 3);
}

}  // namespace
}  // namespace zentrik::test
