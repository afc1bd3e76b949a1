#ifndef TAVO_UTIL_CONFIG_CONFIGEXCEPTIONS_H
#define TAVO_UTIL_CONFIG_CONFIGEXCEPTIONS_H

#include "exceptions/Exception.h"

namespace util {
namespace config {

// Gathers every configuration parse and lookup failure.
class ConfigException : public exceptions::Exception {
public:
    ~ConfigException() override {}
    const std::string& getMessage() const override = 0;
};

// A line is not a key=value line, or a key occurs twice.
class ParseException : public ConfigException {
public:
    explicit ParseException(const std::string& message) : _message(message) {}
    ~ParseException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

// A requested key, or a commented key to restore, does not exist.
class KeyDoesNotExistException : public ConfigException {
public:
    explicit KeyDoesNotExistException(const std::string& message) : _message(message) {}
    ~KeyDoesNotExistException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

}  // namespace config
}  // namespace util

#endif
