#ifndef TAVO_TESTS_UTIL_CONFIG_CONFIGTESTSUPPORT_H
#define TAVO_TESTS_UTIL_CONFIG_CONFIGTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "exceptions/Exception.h"
#include "support/TestSupport.h"
#include "util/config/ConfigImpl.h"

// A configuration over in-memory files, and helpers that turn a failing
// call into its message.
class ConfigTest : public ::testing::Test {
protected:
    testing_support::InMemoryFiles files;
    util::config::ConfigImpl config{files, files};

    static std::string details(const std::string& filename, const std::string& text) {
        return "Error details:\nProblems in the configuration file loader (ConfigImpl).\n"
               "Filename: " +
               filename + "\nConfiguration text:\n" + text + "\n";
    }

    template <class Thrown>
    static std::string messageOf(const std::function<void()>& call) {
        return testing_support::messageOf<Thrown>(call);
    }

    // Checks that the object still holds text with keyCount entries.
    void expectUnchanged(const std::string& text, uint32_t keyCount) {
        EXPECT_EQ(text, config.getText());
        EXPECT_EQ(keyCount, config.getKeyCount());
    }
};

#endif
