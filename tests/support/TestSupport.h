#ifndef TAVO_TESTS_SUPPORT_TESTSUPPORT_H
#define TAVO_TESTS_SUPPORT_TESTSUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"

namespace testing_support {

// Files in memory for code that reads and writes through FileLoader and
// FileSaver. Records every save; failLoads / failSaves make it throw the
// file exceptions with a recognisable message.
class InMemoryFiles : public io::file::FileLoader, public io::file::FileSaver {
public:
    struct Save {
        std::string filename;
        std::string data;
        std::ios_base::openmode flags;
    };

    std::map<std::string, std::string> files;
    std::vector<Save> saves;
    std::vector<std::string> loads;
    bool failLoads = false;
    bool failSaves = false;

    std::string load(const std::string& filename, uint32_t count) const override;
    void save(const std::string& filename, const std::string& data,
              std::ios_base::openmode extraFlags) const override;
};

// A fresh directory that is the current directory while the object lives.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _previous;
    std::filesystem::path _path;
};

// Everything written to std::cout while the object lives.
class CapturedStdout {
public:
    CapturedStdout() : _previous(std::cout.rdbuf(_buffer.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf(_previous); }
    std::string text() const { return _buffer.str(); }

private:
    std::ostringstream _buffer;
    std::streambuf* _previous;
};

// The message of what call throws as Thrown; fails the test when it throws
// nothing.
template <class Thrown, class Call>
std::string messageOf(Call call) {
    try {
        call();
    } catch (const Thrown& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// The lines of the assertion reports in a captured text, one entry a report:
// its message, file and line.
struct AssertionReport {
    std::string message;
    std::string file;
    std::string line;
};
std::vector<AssertionReport> assertionReports(const std::string& output);

}  // namespace testing_support

#endif
