#include "io/file/FileSet.h"

#include <map>
#include <optional>
#include <utility>

#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"

namespace io {
namespace file {

namespace {

const char* const temporaryInfix = ".tavo-";

std::string temporaryName(const std::string& name, unsigned long processId, const char* what) {
    return name + temporaryInfix + std::to_string(processId) + "." + what;
}

std::string temporaryName(const std::string& name, const char* what) {
    return temporaryName(name, platform::processId(), what);
}

// The folder part of a name in Windows form ("." for none) and the rest.
std::pair<std::string, std::string> splitName(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    if (slash == std::string::npos) return {".", name};
    return {slash == 0 ? name.substr(0, 1) : name.substr(0, slash), name.substr(slash + 1)};
}

// The process id in a temporary name of the file called base ("a.exe" for
// "a.exe.tavo-4242.old", with what "old"), or nothing when entry is not of
// that shape.
std::optional<unsigned long> temporaryOf(const std::string& entry, const std::string& base,
                                         const std::string& what) {
    const std::string prefix = base + temporaryInfix;
    const std::string suffix = "." + what;
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix))
        return std::nullopt;
    const std::string digits =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(digits);
}

// What one interrupted run left: for each name of the set, whether its new
// and its old temporary file stand.
struct Leftovers {
    std::vector<bool> fresh;
    std::vector<bool> old;
};

std::map<unsigned long, Leftovers> findLeftovers(const std::vector<std::string>& names) {
    std::map<unsigned long, Leftovers> found;
    std::map<std::string, std::vector<std::string>> listings;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto [folder, base] = splitName(names[i]);
        if (!listings.count(folder)) {
            std::vector<std::string>& entries = listings[folder];
            if (!platform::listFolder(folder, entries)) {
                const platform::FileKind kind = platform::fileKind(folder);
                // No folder: the write says so.
                if (kind == platform::FileKind::missing || kind == platform::FileKind::file)
                    continue;
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not read the folder to look for what an interrupted earlier run "
                    "left there. Nothing was written.",
                    folder, "None."));
            }
        }
        for (const std::string& entry : listings[folder]) {
            for (const char* what : {"new", "old"}) {
                const std::optional<unsigned long> id = temporaryOf(entry, base, what);
                if (!id) continue;
                // Only what our writer makes: a file, or a link kept as it was.
                const platform::FileKind kind =
                    platform::fileKind(temporaryName(names[i], *id, what));
                if (kind != platform::FileKind::file && kind != platform::FileKind::link) continue;
                Leftovers& run = found[*id];
                run.fresh.resize(names.size());
                run.old.resize(names.size());
                (what[0] == 'n' ? run.fresh : run.old)[i] = true;
            }
        }
    }
    return found;
}

// Puts right what the run numbered id left, saying so on report.
void putRight(const std::vector<std::string>& names, unsigned long id, const Leftovers& run,
              std::ostream& report) {
    // Every new file is written before the first move, and each leaves its
    // temporary name as it moves: the set stood only if none is left.
    bool complete = true;
    for (bool fresh : run.fresh) complete = complete && !fresh;
    report << "An earlier run of tavo (process " << id << ") was cut off "
           << (complete ? "after its files were all in place: they stay."
                        : "before its files were all in place: they are put back as they were.")
           << "\n";
    auto failed = [](const std::string& sentence, const std::string& name) {
        throw CouldNotSaveFileException(
            FileHelper::createErrorMessage(sentence + " Nothing was written.", name, "None."));
    };
    // The old files first and the new ones last: cut off again half way,
    // what stays is still read the same way by the next run.
    for (size_t i = 0; i < names.size(); ++i) {
        if (!run.old[i]) continue;
        const std::string old = temporaryName(names[i], id, "old");
        // A name that still has its new file waiting was never replaced: the
        // old file either stands there (and this is a second name of it) or
        // was moved aside. A name without it holds the new file.
        const bool inPlace =
            run.fresh[i] && platform::fileKind(names[i]) != platform::FileKind::missing;
        if (complete || inPlace) {
            if (!platform::removeFile(old)) failed("Could not remove the kept old file.", old);
            report << "  removed " << platform::displayPath(old) << "\n";
        } else {
            if (!platform::moveReplacing(old, names[i]))
                failed("Could not put the old file back.", names[i]);
            report << "  put back " << platform::displayPath(names[i]) << " from "
                   << platform::displayPath(old) << "\n";
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!run.fresh[i]) continue;
        const std::string fresh = temporaryName(names[i], id, "new");
        if (!platform::removeFile(fresh))
            failed("Could not remove the unfinished new file.", fresh);
        report << "  removed " << platform::displayPath(fresh) << "\n";
    }
}

// The files of a set on their way into place, and what undoes each step.
class Replacement {
public:
    explicit Replacement(const std::vector<NewFile>& files) : _files(files) {
        std::vector<std::string> freshNames;
        for (const NewFile& file : files) {
            _steps.push_back({temporaryName(file.name, "new"), temporaryName(file.name, "old"),
                              false, false, false, false});
            freshNames.push_back(_steps.back().fresh);
        }
        // An interrupt while they are written takes the new files with it;
        // the moves defer it until the set stands or is put back.
        platform::removeOnInterrupt(freshNames);
    }

    ~Replacement() {
        // Whatever failed, no temporary file stays behind.
        for (const Step& step : _steps) {
            if (step.written && !step.moved) platform::removeFile(step.fresh);
        }
        platform::removeOnInterrupt({});
    }

    void refuseWhatCannotBeReplaced() const {
        for (const NewFile& file : _files) {
            const platform::FileKind kind = platform::fileKind(file.name);
            if (kind == platform::FileKind::denied) {
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not write the file: permission denied; the folder it goes into "
                    "cannot be searched. Nothing was written.",
                    file.name, "None."));
            }
            if (kind == platform::FileKind::directory || kind == platform::FileKind::other) {
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not write the file: something other than a file stands at its name "
                    "(a folder?). Nothing was written.",
                    file.name, "None."));
            }
            if (kind == platform::FileKind::file && platform::fileInUse(file.name)) {
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not replace the file: it is in use, probably because the application "
                    "is running, or another program (a virus scanner, say) holds it open. Close "
                    "it and run tavo again. Nothing was written.",
                    file.name, "None."));
            }
        }
    }

    void write(const std::function<SetWriteResult(const std::vector<std::string>&)>& writeAll) {
        std::vector<std::string> names;
        for (Step& step : _steps) {
            names.push_back(step.fresh);
            step.written = true;  // any of them may exist
        }
        const SetWriteResult result = writeAll(names);
        if (result.result != platform::CopyResult::done) failOn(result.failed, result.result);
        checkSizes();
    }

    void failOn(size_t i, platform::CopyResult result) {
        if (result == platform::CopyResult::openFailed) {
            fail(i, "An error occured when trying to open the file for writing.",
                 "ios::failbit set");
        }
        if (result != platform::CopyResult::done) {
            fail(i, "An error occured when trying to write the file.", "ios::badbit set");
        }
    }

    void checkSizes() {
        for (size_t i = 0; i < _files.size(); ++i) {
            const int64_t size = platform::fileSize(_steps[i].fresh);
            if (size < 0 || static_cast<uint64_t>(size) != _files[i].size) {
                fail(i,
                     "The file was not written whole: " + std::to_string(size < 0 ? 0 : size) +
                         " of " + std::to_string(_files[i].size) + " bytes.",
                     "None.");
            }
        }
    }

    void moveAll() {
        platform::InterruptsDeferred deferred;
        for (size_t i = 0; i < _files.size(); ++i) {
            Step& step = _steps[i];
            const std::string& name = _files[i].name;
            if (platform::fileKind(name) != platform::FileKind::missing) {
                // The old file keeps a second name until the set stands: a
                // hard link where the file system has them, so that the
                // name itself is never without a file (and a link at the
                // name is never followed); else it moves aside.
                step.linked = platform::linkFile(name, step.old);
                if (!step.linked && !platform::moveReplacing(name, step.old)) {
                    rollBack(i, "Could not keep the old file while it is replaced.");
                }
                step.keptOld = true;
            }
            if (!platform::moveReplacing(step.fresh, name)) {
                rollBack(i, "Could not move the new file into place.");
            }
            step.moved = true;
        }
        // Only now are the old files no longer needed. One that cannot go
        // (held by a scanner, say) stays; the new files are in place.
        for (const Step& step : _steps) {
            if (step.keptOld) platform::removeFile(step.old);
        }
    }

private:
    struct Step {
        std::string fresh;  // the new file before it is moved into place
        std::string old;    // the old file while the new one takes its place
        bool written;       // fresh may exist
        bool keptOld;       // the old file stands at old
        bool linked;        // ... and, as a hard link, at the name too until moved
        bool moved;         // the new file stands at the name
    };

    [[noreturn]] void fail(size_t i, const std::string& sentence, const std::string& cause) {
        // The message first: it reads the system's last error.
        const std::string message =
            FileHelper::createErrorMessage(sentence, _files[i].name, cause) +
            "\nNo file was changed.";
        throw CouldNotSaveFileException(message);
    }

    // What stands on the disk for a step that could not be undone.
    static std::string whatStands(const Step& step, const std::string& name) {
        const std::string shown = platform::displayPath(name);
        const std::string old = platform::displayPath(step.old);
        if (step.moved && step.keptOld)
            return shown + " is the new file; the old one is kept as " + old + ".";
        if (step.moved) return shown + " is the new file; there was none before.";
        if (step.linked) return shown + " is the old file; " + old + " is a second name of it.";
        return shown + " is missing; the old file is kept as " + old + ".";
    }

    // Puts every old file back, from the one at failed down, and throws.
    [[noreturn]] void rollBack(size_t failed, const std::string& sentence) {
        std::string message =
            FileHelper::createErrorMessage(sentence, _files[failed].name, "None.");
        std::string notRestored;
        for (size_t i = failed + 1; i-- > 0;) {
            Step& step = _steps[i];
            const std::string& name = _files[i].name;
            bool restored = true;
            if (step.keptOld && step.linked && !step.moved) {
                restored = platform::removeFile(step.old);  // the old file never left
            } else if (step.keptOld) {
                restored = platform::moveReplacing(step.old, name);
            } else if (step.moved) {
                restored = platform::removeFile(name);
            }
            if (restored) {
                step.keptOld = false;
                step.written = step.written && !step.moved;  // the new file is gone
                step.moved = false;
            } else {
                notRestored += "\n" + whatStands(step, name);
            }
        }
        message += notRestored.empty() ? "\nThe old files were put back: no file was changed."
                                       : "\nThe old files could not all be put back:" + notRestored;
        throw CouldNotSaveFileException(message);
    }

    const std::vector<NewFile>& _files;
    std::vector<Step> _steps;
};

}  // namespace

void writeAsOne(const std::vector<NewFile>& files,
                const std::function<SetWriteResult(const std::vector<std::string>&)>& writeAll) {
    Replacement replacement(files);
    replacement.refuseWhatCannotBeReplaced();
    replacement.write(writeAll);
    replacement.moveAll();
}

void writeAsOne(const std::vector<NewFile>& files) {
    writeAsOne(files, [&files](const std::vector<std::string>& names) {
        for (size_t i = 0; i < files.size(); ++i) {
            const platform::CopyResult result = files[i].write(names[i]);
            if (result != platform::CopyResult::done) return SetWriteResult{result, i};
        }
        return SetWriteResult{platform::CopyResult::done, 0};
    });
}

void recoverInterrupted(const std::vector<std::string>& names, std::ostream& report) {
    platform::InterruptsDeferred deferred;
    for (const auto& [id, run] : findLeftovers(names)) putRight(names, id, run, report);
}

}  // namespace file
}  // namespace io
