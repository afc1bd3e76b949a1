/*
 * Checks that an icon file is read into its images, that these become program resources, and that
 * a damaged file is refused with a message that says what is wrong. The helpers build the bytes:
 * le16() and le32() write numbers, pngImage() and bitmapImage() make single images, and iconFile()
 * puts a header and an entry list before them. The tests compare results with these same bytes, so
 * a change to a helper also shifts the sizes and offsets quoted in the messages.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "support/TestSupport.h"
#include "windows/pe/IconFile.h"

namespace {

using windows::pe::IconImage;

std::string le16(unsigned v) {
    // The low byte comes first: 0x0102 gives 02 01. The value must fit in 16 bits, as the cast
    // drops higher bits.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string le32(unsigned v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// The smallest images an icon may hold: a PNG's signature and header chunk,
// and a bitmap's 40-byte header (16 x 16, the height counting the mask).
std::string pngImage(const std::string& rest = std::string()) {
    // The length 16 is given because the literal contains zero bytes. With the 13 bytes of header
    // data the image is 29 bytes long.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(13, '\0') + rest;
}

std::string bitmapImage(unsigned bits = 32) {
    return le32(40) + le32(16) + le32(32) + le16(1) + le16(bits) + std::string(24, '\0');
}

// An icon file of the given images, each entry pointing at its image.
std::string iconFile(const std::vector<std::string>& images) {
    std::string out = le16(0) + le16(1) + le16(static_cast<unsigned>(images.size()));
    // The first image follows the 6-byte header and the 16-byte entries, so with two images it is
    // at 6 + 32 = 38.
    size_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        // Width and height in the entry differ from image to image, 16 and then 32, so that
        // mixed-up entries show. They need not match the image itself.
        const char size = static_cast<char>(16 * (i + 1));
        out += std::string{size, size, 0, 0} + le16(1) + le16(32) +
               le32(static_cast<unsigned>(images[i].size())) + le32(static_cast<unsigned>(offset));
        offset += images[i].size();
    }
    for (const std::string& image : images) out += image;
    return out;
}

TEST(IconFileTest, ReadsEveryImageAndBuildsTheGroup) {
    const std::string png = pngImage(" and more");
    const std::vector<IconImage> images =
        windows::pe::readIconFile("app.ico", iconFile({bitmapImage(), png}));
    ASSERT_EQ(2u, images.size());
    EXPECT_EQ(bitmapImage(), images[0].data);
    EXPECT_EQ(png, images[1].data);

    // The images are numbered upwards from 5, the group gets number 1, and all share the language
    // 1033. The group comes last, after the icons it refers to.
    const auto resources = windows::pe::iconResources(images, 5, 1, 1033);
    ASSERT_EQ(3u, resources.size());
    EXPECT_EQ(3, resources[0].type.id);
    EXPECT_EQ(5, resources[0].name.id);
    EXPECT_EQ(6, resources[1].name.id);
    EXPECT_EQ(png, resources[1].data);
    const windows::pe::Resource& group = resources[2];
    EXPECT_EQ(14, group.type.id);
    EXPECT_EQ(1, group.name.id);
    // The entries start at bytes 6 and 22 of the file. Their first 12 bytes are kept, and the
    // 4-byte file offset that follows gives way to a 2-byte resource number, 5 or 6.
    EXPECT_EQ(1033, group.language);
    // Header, then per image the file's 12 entry bytes and the resource number.
    const std::string file = iconFile({bitmapImage(), png});
    EXPECT_EQ(
        le16(0) + le16(1) + le16(2) + file.substr(6, 12) + le16(5) + file.substr(22, 12) + le16(6),
        group.data);
}

TEST(IconFileTest, BadIconsAreNamedWithWhatIsWrong) {
    std::string pastEnd = iconFile({bitmapImage(), pngImage()});
    // The second image starts at 38 + 40 = 78 and needs 29 bytes, to byte 107. One byte less
    // leaves 106, as the message says.
    pastEnd.resize(pastEnd.size() - 1);
    // The text is 44 bytes, more than a 40-byte bitmap header, so it has to be refused for its
    // content and not for its length.
    std::string notAnImage = iconFile({pngImage(), "just text that is long enough to be a header"});
    std::string oddBitmap = bitmapImage(7);
    // The list cut short claims 3 images, which take 6 + 48 = 54 bytes, but the file has only 26.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"a PNG file", "\x89PNG\r\n\x1a\n",
         "is not a Windows icon: an .ico file was expected, which starts with the bytes 00 00 01 "
         "00."},
        {"a cursor", le16(0) + le16(2) + le16(1),
         "is not a Windows icon: an .ico file was expected, which starts with the bytes 00 00 01 "
         "00."},
        {"too short", std::string("\0\0\1", 3),
         "is not a Windows icon: an .ico file was expected, which starts with the bytes 00 00 01 "
         "00."},
        {"no images", le16(0) + le16(1) + le16(0), "holds no images."},
        {"list cut short", le16(0) + le16(1) + le16(3) + std::string(20, '\0'),
         "is cut short: its list of 3 images runs past the end of the file."},
        {"image past the end", pastEnd,
         "is damaged: image 2 of 2 (29 bytes at offset 78) lies past the end of the file (106 "
         "bytes)."},
        {"empty image", iconFile({""}), "is damaged: image 1 of 1 is empty."},
        {"text for an image", notAnImage,
         "is damaged: image 2 of 2 is neither a PNG image nor a bitmap with a usual header."},
        {"seven bits a pixel", iconFile({oddBitmap}),
         "is damaged: image 1 of 1 is neither a PNG image nor a bitmap with a usual header."},
        {"a PNG without its header chunk", iconFile({std::string("\x89PNG\r\n\x1a\n", 8)}),
         "is damaged: image 1 of 1 is neither a PNG image nor a bitmap with a usual header."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ("The icon file my.ico " + c.message,
                  testing_support::messageOf<exceptions::IllegalArgumentException>(
                      [&] { windows::pe::readIconFile("my.ico", c.bytes); }))
            << c.what;
    }
}

}  // namespace
