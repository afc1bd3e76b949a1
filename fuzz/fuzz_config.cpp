// Configuration text from arbitrary bytes, then queries and edits on what
// parsed. Invariants: the entries are always what parsing the stored text
// yields; a failed edit changes nothing; save writes the stored text as it is.

#include <map>
#include <memory>

#include "FuzzSupport.h"
#include "exceptions/Exception.h"
#include "io/file/FileExceptions.h"
#include "util/config/ConfigFactory.h"

namespace {

class MemoryFiles : public io::file::FileLoader, public io::file::FileSaver {
public:
    mutable std::string lastSaved;
    std::string load(const std::string&, uint32_t) const override {
        throw io::file::CouldNotLoadFileException("no files while fuzzing");
    }
    void save(const std::string&, const std::string& data, std::ios_base::openmode) const override {
        lastSaved = data;
    }
};

// What a key=value text means, written independently of the parser: lines
// are runs of bytes other than CR and LF, "#" starts a comment, the key is
// the first run of bytes other than "=", the value all after the first "=".
// A UTF-8 byte order mark at the very start is no part of the first line.
bool referenceParse(const std::string& text, std::map<std::string, std::string>& entries) {
    entries.clear();
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            ++i;
            continue;
        }
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(i, end - i);
        i = end;
        if (line[0] == '#') continue;
        const size_t keyStart = line.find_first_not_of('=');
        if (keyStart == std::string::npos) return false;
        const size_t keyEnd = std::min(line.find('=', keyStart), line.size());
        if (line.find_first_not_of('=', keyEnd) == std::string::npos) return false;
        const std::string key = line.substr(keyStart, keyEnd - keyStart);
        if (entries.count(key)) return false;
        entries[key] = line.substr(line.find('=') + 1);
    }
    return true;
}

void checkConsistent(util::config::Config& config) {
    std::map<std::string, std::string> entries;
    FUZZ_CHECK(referenceParse(config.getText(), entries));
    FUZZ_CHECK(config.getKeyCount() == entries.size());
    for (const auto& entry : entries) {
        FUZZ_CHECK(config.hasKey(entry.first));
        FUZZ_CHECK(config.getString(entry.first) == entry.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string text = input.piece() + input.piece() + input.piece();
    MemoryFiles files;
    std::unique_ptr<util::config::Config> config;
    std::map<std::string, std::string> expected;
    const bool valid = referenceParse(text, expected);
    try {
        config = util::config::ConfigFactoryImpl().createFromText(text, files, files);
    } catch (const exceptions::Exception&) {
        FUZZ_CHECK(!valid);
        return 0;
    }
    FUZZ_CHECK(valid);
    FUZZ_CHECK(config->getText() == text);
    checkConsistent(*config);

    // Every edit rewrites the whole text: a bounded number of them keeps an
    // input's cost proportional to its length.
    int operations = 0;
    while (!input.empty() && operations < 32) {
        const uint8_t operation = input.byte() % 9;
        const std::string key = input.piece();
        const std::string value = input.piece();
        const std::string before = config->getText();
        bool failed = false;
        try {
            switch (operation) {
                case 0: config->setString(key, value); break;
                case 1: config->setInt(key, static_cast<int32_t>(value.size() * 7919 - 40000)); break;
                case 2: config->setBool(key, value.size() % 2 == 0); break;
                case 3: config->commentKey(key); break;
                case 4: config->uncommentKey(key); break;
                case 5: config->getInt(key); break;
                case 6: config->getBool(key); break;
                case 7: config->parse(value); break;
                case 8:
                    config->save("");
                    FUZZ_CHECK(files.lastSaved == config->getText());
                    break;
            }
        } catch (const exceptions::Exception&) {
            failed = true;
        }
        if (failed) FUZZ_CHECK(config->getText() == before);
        // Re-parsing the whole text after every edit would make a long run of
        // edits cost its length squared: the first edits are checked one by
        // one, the rest together at the end.
        if (++operations <= 4) checkConsistent(*config);
    }
    checkConsistent(*config);
    return 0;
}
