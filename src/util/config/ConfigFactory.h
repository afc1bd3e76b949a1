#ifndef TAVO_UTIL_CONFIG_CONFIGFACTORY_H
#define TAVO_UTIL_CONFIG_CONFIGFACTORY_H

#include <memory>
#include <string>

#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "util/config/Config.h"

namespace util {
namespace config {

// Makes configurations. The caller owns what is returned; the loader and
// saver are borrowed by it and must outlive it.
class ConfigFactory {
public:
    virtual ~ConfigFactory() {}
    // Throws what loading or parsing the file throws; nothing is returned then.
    virtual std::unique_ptr<Config> createFromFile(const std::string& filename,
                                                   const io::file::FileLoader& loader,
                                                   const io::file::FileSaver& saver) const = 0;
    // Throws what parsing the text throws.
    virtual std::unique_ptr<Config> createFromText(const std::string& text,
                                                   const io::file::FileLoader& loader,
                                                   const io::file::FileSaver& saver) const = 0;
};

class ConfigFactoryImpl : public ConfigFactory {
public:
    ~ConfigFactoryImpl() override {}
    std::unique_ptr<Config> createFromFile(const std::string& filename,
                                           const io::file::FileLoader& loader,
                                           const io::file::FileSaver& saver) const override;
    std::unique_ptr<Config> createFromText(const std::string& text,
                                           const io::file::FileLoader& loader,
                                           const io::file::FileSaver& saver) const override;
};

}  // namespace config
}  // namespace util

#endif
