// The launcher's text coming in and going out: UTF-8 both ways,
// environment variables and decimal numbers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/Text.h"

using namespace launcher;

namespace {

// Checks the launcher's text conversions in both directions: numbers to decimal, UTF-8 and code
// pages to and from wide text, output to a handle, and environment variables. Expected bytes are
// written as escapes, so they do not depend on how the source file is encoded.
TEST(TextTest, AppendsDecimalNumbers) {
    const struct {
        long long value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0"},
        {7, L"7"},
        {-1, L"-1"},
        {2147483647, L"2147483647"},
        {-2147483647 - 1, L"-2147483648"},
        {-1073741819, L"-1073741819"},  // 0xC0000005 as an int exit code
        {4294967295LL, L"4294967295"},  // the largest DWORD
        {32767, L"32767"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L"n=" + std::wstring(c.text), str(Text(L"n=").appendNumber(c.value))) << c.value;
}

// Decoding is strict and all or nothing: a single bad sequence makes the result false and the text
// empty, even after good characters such as the ab in the last row.
TEST(TextTest, DecodesUtf8AndRefusesWhatIsNot) {
    const struct {
        std::string bytes;
        bool valid;
        const wchar_t* text;
    } cases[] = {
        {"", true, L""},
        {"plain", true, L"plain"},
        {"Caf\xC3\xA9 \xCE\xA9", true, L"Caf\u00e9 \u03a9"},
        {"\xF0\x9F\x98\x80", true, L"\xD83D\xDE00"},  // beyond 16 bits: a surrogate pair
        {"Caf\xE9", false, L""},                      // Latin-1
        {"\xED\xA0\x80", false, L""},                 // an encoded surrogate
        {"\xC0\xAF", false, L""},                     // an overlong slash
        {"ab\xF0\x9F", false, L""},                   // cut short
    };
    for (const auto& c : cases) {
        // The old content must be gone after success and failure alike.
        Text text(L"left over");
        EXPECT_EQ(c.valid, decodeUtf8(c.bytes.data(), c.bytes.size(), text)) << c.bytes;
        EXPECT_EQ(std::wstring(c.text), str(text)) << c.bytes;
    }
}

TEST(TextTest, EncodesAndDecodesCodePages) {
    const struct {
        const wchar_t* text;
        UINT codePage;
        std::string bytes;
    } cases[] = {
        {L"M\u00fcnchen", 1252, "M\xFCnchen"},
        {L"\u041c\u043e\u0441\u043a\u0432\u0430", 1251, "\xCC\xEE\xF1\xEA\xE2\xE0"},
        // Windows' "Beta: UTF-8" setting makes UTF-8 the ANSI code page, which
        // takes no best-fit flag.
        {L"Caf\u00e9 \u03a9", CP_UTF8, "Caf\xC3\xA9 \xCE\xA9"},
        {L"", 1252, ""},
    };
    for (const auto& c : cases) {
        char* encoded = encodeCodePage(Text(c.text), c.codePage);
        EXPECT_EQ(c.bytes, std::string(encoded)) << c.codePage;
        // The caller owns the encoded buffer and releases it with free.
        free(encoded);
        Text decoded(L"left over");
        decodeCodePage(c.bytes.data(), c.bytes.size(), c.codePage, decoded);
        EXPECT_EQ(std::wstring(c.text), str(decoded)) << c.codePage;
    }
    // No look-alike: a character the code page lacks is its default character.
    char* encoded = encodeCodePage(Text(L"\u03a9\u0101"), 1252);
    EXPECT_EQ("??", std::string(encoded));
    free(encoded);
}

// What writeUtf8 puts into a pipe.
std::string writtenUtf8(const Text& text) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // Nothing reads while writeUtf8 runs, so the text has to fit the pipe's buffer or the write
    // would wait forever.
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 4096)) return "no pipe";
    const OwnedHandle reader(readEnd);
    {
        // The write end must be closed before the loop below. While it is open, ReadFile waits for
        // more bytes instead of reporting the end, and an empty text would hang at once.
        const OwnedHandle writer(writeEnd);
        writeUtf8(writer.get(), text);
    }
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

TEST(TextTest, WritesUtf8ToAHandle) {
    const struct {
        const wchar_t* text;
        std::string bytes;
    } cases[] = {
        {L"tavo launcher: plain\r\n", "tavo launcher: plain\r\n"},
        {L"Caf\u00e9 \u03a9", "Caf\xC3\xA9 \xCE\xA9"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {L"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, writtenUtf8(Text(c.text))) << c.bytes;
}

TEST(TextTest, ReadsEnvironmentVariables) {
    // Far longer than MAX_PATH, so a value cut to a buffer of that size would show.
    const std::wstring longValue(5000, L'v');
    const struct {
        const wchar_t* name;
        const wchar_t* value;  // nullptr: not set
    } cases[] = {
        {L"TAVO_TEXT_PLAIN", L"C:\\Program Files\\Java"},
        {L"TAVO_TEXT_WIDE", L"Caf\u00e9 \u03a9 \xD83D\xDE00"},
        {L"TAVO_TEXT_LONG", longValue.c_str()},
        {L"TAVO_TEXT_UNSET", nullptr},
    };
    for (const auto& c : cases) {
        // Deleting a variable that is not there may fail, which is fine for the row that wants it
        // unset.
        ASSERT_TRUE(SetEnvironmentVariableW(c.name, c.value) || !c.value) << c.name;
        // Starts as the opposite of what is expected, so the check fails if environmentVariable
        // leaves the flag alone.
        bool set = !c.value;
        const Text value = environmentVariable(c.name, &set);
        EXPECT_EQ(c.value != nullptr, set) << c.name;
        EXPECT_EQ(std::wstring(c.value ? c.value : L""), str(value)) << c.name;
        // The flag is optional, and leaving it out must not change the value.
        EXPECT_EQ(str(value), str(environmentVariable(c.name))) << c.name;
    }
}

}  // namespace
