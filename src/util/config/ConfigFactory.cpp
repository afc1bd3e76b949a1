/*
 * Builds a ConfigImpl around the caller's loader and saver and fills it once, from a file or from
 * text, before handing it over.
 */
#include "util/config/ConfigFactory.h"

#include "util/config/ConfigImpl.h"

namespace util {
namespace config {

std::unique_ptr<Config> ConfigFactoryImpl::createFromFile(const std::string& filename,
                                                          const io::file::FileLoader& loader,
                                                          const io::file::FileSaver& saver) const {
    std::unique_ptr<Config> config(new ConfigImpl(loader, saver));
    // The unique_ptr already owns the object, so a throw from load destroys it.
    config->load(filename);
    return config;
}

std::unique_ptr<Config> ConfigFactoryImpl::createFromText(const std::string& text,
                                                          const io::file::FileLoader& loader,
                                                          const io::file::FileSaver& saver) const {
    std::unique_ptr<Config> config(new ConfigImpl(loader, saver));
    // Only load remembers a file name, so a later save must be given one.
    config->parse(text);
    return config;
}

}  // namespace config
}  // namespace util
