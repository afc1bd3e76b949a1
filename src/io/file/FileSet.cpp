#include "io/file/FileSet.h"

#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"

namespace io {
namespace file {

namespace {

std::string temporaryName(const std::string& name, const char* what) {
    return name + ".tavo-" + std::to_string(platform::processId()) + "." + what;
}

// The files of a set on their way into place, and what undoes each step.
class Replacement {
public:
    explicit Replacement(const std::vector<NewFile>& files) : _files(files) {
        for (const NewFile& file : files) {
            _steps.push_back({temporaryName(file.name, "new"), temporaryName(file.name, "old"),
                              false, false, false, false});
        }
    }

    ~Replacement() {
        // Whatever failed, no temporary file stays behind.
        for (const Step& step : _steps) {
            if (step.written && !step.moved) platform::removeFile(step.fresh);
        }
    }

    void refuseWhatCannotBeReplaced() const {
        for (const NewFile& file : _files) {
            const platform::FileKind kind = platform::fileKind(file.name);
            if (kind == platform::FileKind::directory || kind == platform::FileKind::other) {
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not write the file: something other than a file stands at its name "
                    "(a folder?). Nothing was written.",
                    file.name, "None."));
            }
            if (kind == platform::FileKind::file && platform::fileInUse(file.name)) {
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not replace the file: it is in use, probably because the application "
                    "is running. Close it and run tavo again. Nothing was written.",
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
                notRestored += "\n" + platform::displayPath(name) +
                               (step.keptOld ? " is the new file; the old one is kept as " +
                                                   platform::displayPath(step.old)
                                             : " is the new file.");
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

}  // namespace file
}  // namespace io
