/*
 * Gives the tests replaceable files, a throwaway working directory and a reader for assertion
 * output. InMemoryFiles keeps contents in a map and logs calls, so a test fills the map, runs the
 * code and then inspects the log. ScratchDirectory moves the whole process into a new directory,
 * so relative file names land there until its destructor moves back. assertionReports cuts text
 * caught by CapturedStdout into the fields that tests compare.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <random>
#include <fstream>

#include "io/file/FileExceptions.h"

namespace testing_support {

std::string InMemoryFiles::load(const std::string& filename, uint32_t count) const {
    // Logged before the lookup, so failed loads are recorded too. The cast is needed because load
    // is const in the interface.
    const_cast<InMemoryFiles*>(this)->loads.push_back(filename);
    auto file = files.find(filename);
    if (failLoads || file == files.end())
        throw io::file::CouldNotLoadFileException("in-memory load failed: " + filename);
    // A count of 0 means the whole file; a count beyond the end just gives what is there.
    return count == 0 ? file->second : file->second.substr(0, count);
}

void InMemoryFiles::save(const std::string& filename, const std::string& data,
                         std::ios_base::openmode extraFlags) const {
    // Throwing first leaves both the log and the stored contents as they were.
    if (failSaves) throw io::file::CouldNotSaveFileException("in-memory save failed: " + filename);
    auto* self = const_cast<InMemoryFiles*>(this);
    self->saves.push_back(Save{filename, data, extraFlags});
    self->files[filename] = data;
}

ScratchDirectory::ScratchDirectory() : _previous(std::filesystem::current_path()) {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        _path = base / ("tavo-test-" + std::to_string(std::random_device{}()) + "-" +
                        std::to_string(counter++));
        // Returns false when the directory already exists, and then the loop tries another name;
        // other errors throw.
        if (std::filesystem::create_directory(_path)) break;
    }
    std::filesystem::current_path(_path);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Leave the directory before deleting it, as some platforms refuse to remove the current one.
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::current_path(_previous, ignored);
    std::filesystem::remove_all(_path, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<AssertionReport> assertionReports(const std::string& output) {
    std::vector<AssertionReport> reports;
    std::istringstream lines(output);
    std::string line;
    const std::string messagePrefix = "Assertion failed. Message: ";
    while (std::getline(lines, line)) {
        // The message line starts a report; the two lines after it must be the File and Line
        // lines, whose prefixes are cut off by length.
        if (line.compare(0, messagePrefix.size(), messagePrefix) != 0) continue;
        AssertionReport report;
        report.message = line.substr(messagePrefix.size());
        std::getline(lines, line);
        report.file = line.substr(std::string("File: ").size());
        std::getline(lines, line);
        report.line = line.substr(std::string("Line: ").size());
        reports.push_back(report);
    }
    return reports;
}

}  // namespace testing_support
