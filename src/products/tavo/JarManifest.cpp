/*
 * Turns manifest bytes, cut into pieces at any point, into the main section's attributes. add
 * gathers one line at a time and holds a finished line until the next byte arrives, since that
 * byte tells whether a continuation follows. takeLine then drives a state machine over the
 * sections and passes attribute lines to takeAttribute, which joins continuations. finish must
 * come after the last add, or the line still held is lost.
 */
#include "products/tavo/JarManifest.h"

namespace tavo {

namespace {

// Java reads a manifest line into a buffer of this many bytes, its line end
// included.
const size_t lineBuffer = manifestLineLimit + 1;

// Changes A to Z only, whatever the locale, so the bytes of other characters stay as they are.
char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerCase(c);
    return lower;
}

// An attribute name as Java takes it: 1 to 70 letters, digits, - and _.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 70) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    }
    return true;
}

}  // namespace

// Latches _failed, so that later calls of add and finish return false and leave why alone. The
// result is false so that callers can return it directly.
bool JarManifestReader::fail(const std::string& what, std::string& why) {
    why = "line " + std::to_string(_lineNumber) + " of its manifest " + what;
    _failed = true;
    return false;
}

bool JarManifestReader::add(std::string_view bytes, std::string& why) {
    if (_failed) return false;
    for (const char c : bytes) {
        if (_lineEnded) {
            // A carriage return ends a line; a line feed right after it
            // belongs to it, if the line has room for it.
            const char last = _line.back();
            // With 511 bytes and the carriage return the buffer's 512 are taken: the line feed
            // then becomes an empty line of its own, which ends a section.
            if (last == '\r' && c == '\n' && _line.size() < lineBuffer) {
                _line += c;
                continue;
            }
            if (!takeLine(/*nextIsBlank=*/c == ' ', why)) return false;
            _line.clear();
            _lineEnded = false;
        }
        _line += c;
        if (c == '\n' || c == '\r') {
            _lineEnded = true;
        } else if (_line.size() == lineBuffer) {
            // takeLine, which counts the other lines, does not get this one, so it is counted here
            // for the message.
            ++_lineNumber;
            return fail("is longer than " + std::to_string(manifestLineLimit) +
                            " bytes, which Java refuses (\"line too long\").",
                        why);
        }
    }
    return true;
}

bool JarManifestReader::finish(std::string& why) {
    if (_failed) return false;
    // A last line without its line end is dropped.
    if (_lineEnded && !takeLine(/*nextIsBlank=*/false, why)) return false;
    _line.clear();
    _lineEnded = false;
    return true;
}

bool JarManifestReader::takeLine(bool nextIsBlank, std::string& why) {
    ++_lineNumber;
    std::string_view line(_line);
    // The last byte is the line end; a carriage return before it is left only from a CR LF pair.
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    switch (_place) {
        case Place::mainSection:
        case Place::section:
            if (line.empty()) {
                _place = Place::betweenSections;
                _named = false;
                return true;
            }
            return takeAttribute(line, nextIsBlank, why);
        case Place::betweenSections:
            if (line.empty()) return true;
            // The length comes first, as bytes 4 and 5 are read after it.
            if (line.size() < 6 || lowerCase(line.substr(0, 4)) != "name" || line[4] != ':' ||
                line[5] != ' ') {
                return fail(
                    "starts a section without \"Name: \", which Java refuses (\"invalid "
                    "manifest format\").",
                    why);
            }
            // The section's name is not kept; sectionName skips its continuation lines unparsed.
            _place = nextIsBlank ? Place::sectionName : Place::section;
            return true;
        case Place::sectionName:
            if (!nextIsBlank) _place = Place::section;
            return true;
    }
    return true;
}

bool JarManifestReader::takeAttribute(std::string_view line, bool nextIsBlank, std::string& why) {
    if (line[0] == ' ') {
        if (!_named) {
            return fail(
                "continues no attribute, which Java refuses (\"misplaced continuation "
                "line\").",
                why);
        }
        // "Main-Class: com.exa" followed by " mple.Main" gives com.example.Main.
        _value.append(line.substr(1));
    } else {
        // The first colon splits the line, so a value may hold others. "A: " has an empty value,
        // while "A:" is refused.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon + 1 >= line.size() || line[colon + 1] != ' ') {
            return fail("is not \"name: value\", which Java refuses (\"invalid header field\").",
                        why);
        }
        _named = true;
        _name = std::string(line.substr(0, colon));
        _value = std::string(line.substr(colon + 2));
    }
    if (nextIsBlank) return true;  // the value goes on on the next line
    if (!validName(_name)) {
        return fail("names the attribute \"" + _name +
                        "\", which Java refuses (\"invalid header field name\"): a name is 1 "
                        "to 70 letters, digits, - and _.",
                    why);
    }
    // Attributes of later sections pass the same checks but are not stored.
    if (_place == Place::mainSection) _main[lowerCase(_name)] = _value;
    return true;
}

}  // namespace tavo
