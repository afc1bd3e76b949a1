#ifndef TAVO_UTIL_CONFIG_CONFIGIMPL_H
#define TAVO_UTIL_CONFIG_CONFIGIMPL_H

#include <map>
#include <string>

#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "util/config/Config.h"

namespace util {
namespace config {

// Borrows the loader and the saver: they must outlive the object. Invariant:
// _entries is always what parsing _configText yields.
class ConfigImpl : public Config {
public:
    ConfigImpl(const io::file::FileLoader& loader, const io::file::FileSaver& saver);
    ~ConfigImpl() override;

    void parse(const std::string& text) override;
    void load(const std::string& filename) override;
    void reload() override;
    void save(const std::string& filename) override;

    int32_t getInt(const std::string& key) override;
    bool getBool(const std::string& key) override;
    std::string getString(const std::string& key) override;
    bool hasKey(const std::string& key) override;

    void setBool(const std::string& key, bool value) override;
    void setInt(const std::string& key, int32_t value) override;
    void setString(const std::string& key, const std::string& value) override;
    void commentKey(const std::string& key) override;
    void uncommentKey(const std::string& key) override;

    uint32_t getKeyCount() override;
    const std::string& getText() override;

private:
    ConfigImpl(const ConfigImpl&) = delete;
    ConfigImpl& operator=(const ConfigImpl&) = delete;

    // The block every configuration error carries: the file name and text of
    // the last successful load and parse.
    std::string errorDetails() const;
    // The first occurrence of pattern that starts a line, or npos.
    std::string::size_type findKeyLine(const std::string& pattern) const;
    // The line of an active key; throws KeyDoesNotExistException when the
    // line cannot be located.
    std::string::size_type findActiveKeyLine(const std::string& key) const;

    std::string _filename;
    std::string _configText;
    const io::file::FileLoader& _loader;
    const io::file::FileSaver& _saver;
    std::map<std::string, std::string> _entries;
};

}  // namespace config
}  // namespace util

#endif
