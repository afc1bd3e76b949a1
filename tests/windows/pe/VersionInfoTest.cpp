#include <gtest/gtest.h>

#include "windows/pe/PeImage.h"
#include "windows/pe/VersionInfo.h"

namespace {

TEST(VersionInfoTest, VersionResourceLayout) {
    windows::pe::VersionInfo info;
    info.version[0] = 2;
    info.version[1] = 1;
    info.version[3] = 7;
    info.strings = {{u"ProductName", u"Caf\u00e9"}};
    const std::string bytes = windows::pe::buildVersionResource(info);
    EXPECT_EQ(bytes.size(), windows::pe::readUint16(bytes, 0));
    EXPECT_EQ(52, windows::pe::readUint16(bytes, 2));
    // Key "VS_VERSION_INFO" and its zero take 32 bytes after the 6 of the
    // header: the fixed information starts on the next 4-byte boundary.
    EXPECT_EQ(0xFEEF04BDu, windows::pe::readUint32(bytes, 40));
    EXPECT_EQ(0x00020001u, windows::pe::readUint32(bytes, 48));  // 2.1
    EXPECT_EQ(0x00000007u, windows::pe::readUint32(bytes, 52));  // .0.7
    const std::string value("C\0a\0f\0\xE9\0\0\0", 10);
    EXPECT_NE(std::string::npos, bytes.find(value));
}

}  // namespace
