/*
 * Keeps settings as their original text plus a key map derived from it. Lookups read the map,
 * while each setter edits a copy of the text and hands it to parse, which rebuilds the map and
 * replaces both together. Comments, key order and line ends therefore survive a change and reach
 * the saver untouched. Loading adds an encoding check before parse and records the file name after
 * it.
 */
#include "util/config/ConfigImpl.h"

#include "exceptions/NumberFormatException.h"
#include "io/file/FileHelper.h"
#include "util/Assertion.h"
#include "util/Helpers.h"
#include "util/config/ConfigExceptions.h"
#include "util/parser/StringTokenizerImpl.h"

using std::string;

namespace util {
namespace config {

ConfigImpl::ConfigImpl(const io::file::FileLoader& loader, const io::file::FileSaver& saver)
    : _loader(loader), _saver(saver) {}

ConfigImpl::~ConfigImpl() {}

// Going through c_str() ends the name and the text at their first NUL byte. While parse is
// failing, the text shown is still the previous one, not the one being refused.
string ConfigImpl::errorDetails() const {
    return string("Error details:\nProblems in the configuration file loader (ConfigImpl).\n"
                  "Filename: ") +
           _filename.c_str() + "\n" + "Configuration text:\n" + _configText.c_str() + "\n";
}

// Fills a local map first, so a throw on a bad line leaves the members alone.
void ConfigImpl::parse(const string& text) {
    std::map<string, string> entries;
    // Editors such as Notepad start UTF-8 text with a byte order mark; it is
    // no part of the first line. It stays in the text that is saved.
    const bool byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    parser::StringTokenizerImpl lines(byteOrderMark ? text.substr(3) : text, "\r\n");
    uint32_t lineNumber = 0;
    while (lines.hasMoreTokens()) {
        const string line = lines.nextToken();
        ++lineNumber;
        ASSERT(line.size());
        if (line.empty() || line[0] == '#') continue;

        parser::StringTokenizerImpl parts(line, "=");
        if (parts.countTokens() < 2) {
            throw ParseException("Parse error. The line is not a valid key=value line. " +
                                 errorDetails() + " Line: " + line +
                                 " LineNumber: " + toString(lineNumber));
        }
        const string key = parts.nextToken();
        if (entries.count(key) != 0) {
            throw ParseException("Duplicate key found while parsing. " + errorDetails() +
                                 " Line: " + line + " LineNumber: " + toString(lineNumber));
        }
        // The value is cut from the line rather than taken as a token, so it may hold further
        // equals signs: "a=b=c" gives key "a" and value "b=c".
        entries[key] = line.substr(line.find('=') + 1);
    }
    // The copy may throw for lack of memory, the swap does not; in this order text and map cannot
    // come apart.
    _configText = text;
    _entries.swap(entries);
}

namespace {

// UTF-16 text starts with its byte order mark, or, without one, has a zero
// byte beside its first character.
bool looksLikeUtf16(const string& text) {
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) return true;
    // True when exactly one of the two bytes is zero: "k" is 6B 00 in little-endian UTF-16 and 00
    // 6B in big-endian.
    return text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0');
}

}  // namespace

void ConfigImpl::load(const string& filename) {
    const string text = _loader.load(filename, 0);
    // Checked before parse so that the user is told about the encoding rather than about a
    // malformed line.
    if (looksLikeUtf16(text)) {
        throw ParseException("The configuration file " + filename +
                             " is UTF-16 text (\"Unicode\" in Notepad). Save it as UTF-8 "
                             "and run again.");
    }
    parse(text);
    _filename = filename;
}

void ConfigImpl::reload() {
    // The argument refers to _filename itself, so load ends by assigning the string to itself,
    // which is harmless.
    load(_filename);
}

void ConfigImpl::save(const string& filename) {
    _saver.save(filename.empty() ? _filename : filename, _configText, io::file::noExtraFlags);
}

string ConfigImpl::getString(const string& key) {
    auto entry = _entries.find(key);
    if (entry == _entries.end())
        throw KeyDoesNotExistException("The key does not exist. " + errorDetails() +
                                       " Key: " + key);
    return entry->second;
}

bool ConfigImpl::hasKey(const string& key) {
    return _entries.count(key) != 0;
}

int32_t ConfigImpl::getInt(const string& key) {
    const string value = getString(key);
    if (value.empty())
        throw exceptions::NumberFormatException("The empty string cannot be parsed into an integer");
    // Zero has to return here, because the check after the digit loop refuses a magnitude of 0.
    if (value == "0") return 0;

    const exceptions::NumberFormatException notAnInteger("Error parsing the string [" + value +
                                                         "] to an integer");
    string::size_type i = 0;
    while (i < value.size() &&
           (value[i] == ' ' || value[i] == '\t' || value[i] == '\v' || value[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';

    // Digits beyond the 32-bit range are refused rather than wrapped.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (value[i] - '0');
        // Testing after each digit keeps magnitude far inside 64 bits. "2147483648" exceeds the
        // limit and throws, while "-2147483648" just meets its own and passes.
        if (magnitude > limit) throw notAnInteger;
    }
    // Reached with 0 when no digit followed the blanks and sign, as in "abc" or "-".
    if (magnitude == 0) throw notAnInteger;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

bool ConfigImpl::getBool(const string& key) {
    const string value = getString(key);
    // The spellings are matched exactly; "True" or " 1" throws.
    if (value == "true" || value == "TRUE" || value == "1") return true;
    if (value == "false" || value == "FALSE" || value == "0") return false;
    throw exceptions::NumberFormatException("The value, " + value +
                                            ", could not be converted into a boolean. " +
                                            errorDetails());
}

uint32_t ConfigImpl::getKeyCount() {
    return static_cast<uint32_t>(_entries.size());
}

const string& ConfigImpl::getText() {
    return _configText;
}

string::size_type ConfigImpl::findKeyLine(const string& pattern) const {
    string::size_type pos = 0;
    for (;;) {
        pos = _configText.find(pattern, pos);
        if (pos == string::npos) return pos;
        // A match inside a line does not count: looking for "port=" passes over "#port=80" and
        // "support=1".
        if (pos == 0 || _configText[pos - 1] == '\r' || _configText[pos - 1] == '\n') return pos;
        ++pos;
        // Holds for a pattern of two or more characters, since the match just rejected reaches
        // past the new pos.
        ASSERT(pos < _configText.size());
    }
}

string::size_type ConfigImpl::findActiveKeyLine(const string& key) const {
    const string::size_type pos = findKeyLine(key + "=");
    ASSERT(pos != string::npos);
    if (pos == string::npos)
        throw KeyDoesNotExistException("The line of the key was not found. " + errorDetails() +
                                       " Key: " + key);
    return pos;
}

void ConfigImpl::setString(const string& key, const string& value) {
    const string old = getString(key);
    const string::size_type pos = findActiveKeyLine(key);
    string text = _configText;
    // The old value runs from behind the first equals sign to the line's end, so its length is
    // exactly what must go. With "port=80" at pos 0, two characters are replaced from offset 5.
    text.replace(pos + key.size() + 1, old.size(), value);
    parse(text);
}

void ConfigImpl::setInt(const string& key, int32_t value) {
    setString(key, toString(value));
}

void ConfigImpl::setBool(const string& key, bool value) {
    // Written as digits so that getInt can read the setting as well as getBool.
    setString(key, value ? "1" : "0");
}

void ConfigImpl::commentKey(const string& key) {
    // Called only for its throw when the key is not active.
    getString(key);
    const string::size_type pos = findActiveKeyLine(key);
    string text = _configText;
    text.insert(pos, "#");
    parse(text);
}

void ConfigImpl::uncommentKey(const string& key) {
    const string::size_type pos = findKeyLine("#" + key + "=");
    if (pos == string::npos)
        throw KeyDoesNotExistException("Could not find the commented key. " + errorDetails() +
                                       " Key: " + key);
    string text = _configText;
    text.erase(pos, 1);
    // If the key is also active on another line, parse finds it twice and throws, and the line
    // stays commented.
    parse(text);
}

}  // namespace config
}  // namespace util
