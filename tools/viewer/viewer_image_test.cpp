/*
 * Checks viewerImage() against the executable at VELLOX_VIEWER_FILE, read in binary mode: the file
 * must exist and be non-empty, and the image must match it in size and in every byte.
 */
#include "viewer_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace vellox {
namespace {

TEST(ViewerImage, IsTheBuiltViewerByteForByte) {
  std::ifstream file(VELLOX_VIEWER_FILE, std::ios::binary);
  ASSERT_TRUE(file) << VELLOX_VIEWER_FILE;
  const std::vector<unsigned char> built((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  const std::span<const unsigned char> image = viewerImage();
  ASSERT_FALSE(built.empty());
  ASSERT_EQ(image.size(), built.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), built.begin()));
}

}  // namespace
}  // namespace vellox
