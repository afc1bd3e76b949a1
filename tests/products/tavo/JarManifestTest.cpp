/*
 * Checks how a jar manifest that arrives in pieces is read: which attributes of its main section
 * come out, and with which message a bad one is refused. readManifest takes a
 * tavo::JarManifestReader through its calls in order, add for the bytes, finish at the end, then
 * mainAttributes, and folds the outcome into one string. The table test sends its manifests
 * through twice, in one piece and as single bytes, so a result may not depend on where the pieces
 * are cut. The last test goes on using a reader after a refusal.
 */
#include <gtest/gtest.h>

#include <string>

#include "products/tavo/JarManifest.h"

namespace {

// The main attributes of manifest as "name=value|" each, or the reason it
// is refused; read whole, or byte by byte when bytewise.
std::string readManifest(const std::string& manifest, bool bytewise) {
    tavo::JarManifestReader reader;
    std::string why;
    bool read = true;
    if (bytewise) {
        // Single bytes put cuts inside CR LF pairs, names and continuation lines, so the reader
        // has to carry its state from one add to the next. The loop stops at the first refusal,
        // with the reason in why. An empty manifest makes no add call here, but one without bytes
        // in the other branch.
        for (size_t i = 0; read && i < manifest.size(); ++i)
            read = reader.add(std::string_view(manifest).substr(i, 1), why);
    } else {
        read = reader.add(manifest, why);
    }
    // After a failed add, || skips finish, so the reason that add gave is the one returned.
    if (!read || !reader.finish(why)) return why;
    std::string out;
    // The expected strings rely on the order of mainAttributes, which goes by lower-case name and
    // not by place in the manifest: "Main-Class" followed by "B: 2" comes out as
    // b=2|main-class=...
    for (const auto& [name, value] : reader.mainAttributes()) out += name + "=" + value + "|";
    return out;
}

TEST(JarManifestTest, TheMainSectionIsReadAsJavaReadsIt) {
    // The name is 302 bytes long, but its three lines have 108, 101 and 101 bytes without their
    // line ends, so none of them comes near the limit of 511.
    const std::string longName = "Name: a/" + std::string(100, 'x') + "\r\n " +
                                 std::string(100, 'y') + "\r\n " + std::string(100, 'z') + "\r\n";
    // The 3 bytes of "A: " and 508 of value make 511, the longest line that is taken; one more v
    // gives the refused 512.
    const std::string line511 = "A: " + std::string(508, 'v');
    const struct {
        const char* what;
        std::string manifest;
        std::string read;  // the attributes, or the reason
    } cases[] = {
        {"plain", "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n",
         "main-class=a.B|manifest-version=1.0|"},
        {"names in any case, the last of duplicates wins",
         "Main-Class: a.A\r\nMAIN-CLASS: a.B\r\nmain-class: a.C\r\n", "main-class=a.C|"},
        {"line ends LF, CR, CR LF", "A: 1\nB: 2\rC: 3\r\nD: 4\n", "a=1|b=2|c=3|d=4|"},
        {"continuation lines", "Main-Class: com.ex\r\n ample.\r\n Main\r\nB: 2\r\n",
         "b=2|main-class=com.example.Main|"},
        {"a value that starts on the next line", "Main-Class: \r\n a.B\r\n", "main-class=a.B|"},
        {"blanks kept", "Main-Class:  a.B \t\r\n", "main-class= a.B \t|"},
        {"a last line without its line end is dropped", "A: 1\r\nMain-Class: a.B", "a=1|"},
        {"the main section ends at a blank line",
         "A: 1\r\n\r\nName: x\r\nMain-Class: c.D\r\n\r\n\r\nName: y\r\nE: 5\r\n", "a=1|"},
        {"a wrapped section name", "A: 1\r\n\r\n" + longName + "SHA-256-Digest: x\r\n\r\n", "a=1|"},
        {"a line of 511 bytes", line511 + "\r\n", "a=" + std::string(508, 'v') + "|"},
        {"a line of 512 bytes", "B: 2\r\n" + line511 + "v\r\n",
         "line 2 of its manifest is longer than 511 bytes, which Java refuses (\"line too "
         "long\")."},
        {"a long line in a later section", "A: 1\r\n\r\nName: x\r\nD: " + std::string(600, 'd'),
         "line 4 of its manifest is longer than 511 bytes, which Java refuses (\"line too "
         "long\")."},
        // Java's line buffer holds 512 bytes: a CR as the 512th ends the
        // line, and the LF after it is an empty line, the section's end.
        {"CR LF past the line buffer", line511 + "\r\nMain-Class: a.B\r\n",
         "line 3 of its manifest starts a section without \"Name: \", which Java refuses "
         "(\"invalid manifest format\")."},
        {"no colon", "Manifest-Version: 1.0\r\nMain-Class a.B\r\n",
         "line 2 of its manifest is not \"name: value\", which Java refuses (\"invalid header "
         "field\")."},
        {"no blank after the colon", "Main-Class:a.B\r\n",
         "line 1 of its manifest is not \"name: value\", which Java refuses (\"invalid header "
         "field\")."},
        {"a colon at the end", "Main-Class:\r\n",
         "line 1 of its manifest is not \"name: value\", which Java refuses (\"invalid header "
         "field\")."},
        {"a continuation of nothing", " a.B\r\n",
         "line 1 of its manifest continues no attribute, which Java refuses (\"misplaced "
         "continuation line\")."},
        {"a blank in the name", "A: 1\r\nMain Class: a.B\r\n",
         "line 2 of its manifest names the attribute \"Main Class\", which Java refuses "
         "(\"invalid header field name\"): a name is 1 to 70 letters, digits, - and _."},
        {"a name of 71 bytes", std::string(71, 'n') + ": v\r\n",
         "line 1 of its manifest names the attribute \"" + std::string(71, 'n') +
             "\", which Java refuses (\"invalid header field name\"): a name is 1 to 70 "
             "letters, digits, - and _."},
        {"a bad name in a later section", "A: 1\r\n\r\nName: x\r\nA.B: 1\r\n",
         "line 4 of its manifest names the attribute \"A.B\", which Java refuses (\"invalid "
         "header field name\"): a name is 1 to 70 letters, digits, - and _."},
        {"a section without Name", "A: 1\r\n\r\nFoo: bar\r\n",
         "line 3 of its manifest starts a section without \"Name: \", which Java refuses "
         "(\"invalid manifest format\")."},
        {"NAME in any case", "A: 1\r\n\r\nNAME: x\r\nB: 2\r\n", "a=1|"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read, readManifest(c.manifest, false)) << c.what;
        EXPECT_EQ(c.read, readManifest(c.manifest, true)) << c.what << ", byte by byte";
    }
}

// A refusal is final: neither X: 1 from the same piece nor the well-formed Y: 2 of a later one is
// taken, and finish fails as well.
TEST(JarManifestTest, AfterARefusalNothingMoreIsTaken) {
    tavo::JarManifestReader reader;
    std::string why;
    EXPECT_FALSE(reader.add("Main-Class a.B\r\nX: 1\r\n", why));
    EXPECT_FALSE(reader.add("Y: 2\r\n", why));
    EXPECT_FALSE(reader.finish(why));
    EXPECT_TRUE(reader.mainAttributes().empty());
}

}  // namespace
