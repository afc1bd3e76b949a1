// A jar's manifest read as Java reads it for java -jar (java.util.jar's
// Manifest and Attributes), piece by piece as it is inflated: lines end in
// CR LF, LF or CR; a line that starts with a blank continues the one before;
// attribute names are case-insensitive and the last of duplicates wins;
// sections after the main one start with "Name: ". Only the main section's
// attributes are kept, so a manifest of any length (one line per entry, as
// jarsigner writes them) costs the memory of its main section.
#ifndef TAVO_PRODUCTS_TAVO_JARMANIFEST_H
#define TAVO_PRODUCTS_TAVO_JARMANIFEST_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tavo {

// The longest manifest line Java reads, without its line end.
const size_t manifestLineLimit = 511;

class JarManifestReader {
public:
    // Takes the manifest's next bytes. False, with why set (a sentence about
    // the manifest, naming the line, as Java would refuse it: a line longer
    // than manifestLineLimit bytes, a line with no "name: value", a
    // continuation line with nothing to continue, an attribute name Java
    // does not take, a section that does not start with "Name: "), at the
    // first line Java refuses; the reader then takes nothing more.
    bool add(std::string_view bytes, std::string& why);
    // After the last bytes: what remains of a line without its line end is
    // dropped, as Java drops it. False, with why set, as add.
    bool finish(std::string& why);

    // The main section's attributes, by their names in lower case; values
    // as Java gives them (continuation lines joined, nothing trimmed).
    const std::map<std::string, std::string>& mainAttributes() const { return _main; }

private:
    bool takeLine(bool nextIsBlank, std::string& why);
    bool takeAttribute(std::string_view line, bool nextIsBlank, std::string& why);
    bool fail(const std::string& what, std::string& why);

    enum class Place { mainSection, betweenSections, sectionName, section };
    Place _place = Place::mainSection;
    std::string _line;        // the line being read, its line end included once read
    bool _lineEnded = false;  // _line holds a whole line, to be taken at the next byte
    size_t _lineNumber = 0;
    bool _failed = false;
    std::string _name;    // of the attribute being continued (lower case)
    std::string _value;   // what it holds so far
    bool _named = false;  // an attribute came before in this section
    std::map<std::string, std::string> _main;
};

}  // namespace tavo

#endif
