#include <gtest/gtest.h>

#include <algorithm>

#include "products/tavo/tavo.h"

namespace {

TEST(TavoTest, BannerHasThreeLines) {
    const std::string banner = tavo::banner();
    EXPECT_EQ(3, std::count(banner.begin(), banner.end(), '\n'));
    EXPECT_EQ(0u, banner.find("tavo "));
    EXPECT_EQ('\n', banner.back());
}

}  // namespace
