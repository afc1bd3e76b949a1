#ifndef TAVO_UTIL_CONFIG_CONFIG_H
#define TAVO_UTIL_CONFIG_CONFIG_H

#include <cstdint>
#include <string>

namespace util {
namespace config {

// A set of key=value settings held as the text they were parsed from. Every
// change goes through parse, all or nothing: a failed operation leaves the
// settings, the text and the file name as they were.
class Config {
public:
    virtual ~Config() {}

    // Replaces the settings by those of text and stores text. Throws
    // ParseException on a line that is not key=value or a repeated key.
    virtual void parse(const std::string& text) = 0;
    // Loads the whole file through the loader and parses it; remembers the
    // name only on success.
    virtual void load(const std::string& filename) = 0;
    virtual void reload() = 0;
    // Writes the stored text through the saver, under filename or, when it
    // is empty, under the name of the last load.
    virtual void save(const std::string& filename) = 0;

    virtual int32_t getInt(const std::string& key) = 0;
    virtual bool getBool(const std::string& key) = 0;
    virtual std::string getString(const std::string& key) = 0;
    virtual bool hasKey(const std::string& key) = 0;

    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setInt(const std::string& key, int32_t value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    // Turns the key's line into a comment, and the first "#key=" line back.
    virtual void commentKey(const std::string& key) = 0;
    virtual void uncommentKey(const std::string& key) = 0;

    virtual uint32_t getKeyCount() = 0;
    // The stored text itself; always current while the object lives.
    virtual const std::string& getText() = 0;
};

}  // namespace config
}  // namespace util

#endif
