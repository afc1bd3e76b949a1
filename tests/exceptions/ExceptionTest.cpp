/*
 * Checks that the concrete exception classes can be caught through their base classes and keep
 * their message when thrown, copied or written to a stream. The first two tests run over one table
 * of classes, each with a function that throws it and the families it belongs to, so a new class
 * needs just a new row there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "exceptions/IllegalArgumentException.h"
#include "exceptions/NumberFormatException.h"
#include "io/file/FileExceptions.h"
#include "util/config/ConfigExceptions.h"
#include "windows/file/WindowsFileException.h"

namespace {

// The line breaks inside and at the end would show up a class that trims or reformats its message.
const std::string kMessage = "first line\nSystem error message: text\r\n";

// Each instance is a plain function without arguments, so throwing different types fits one
// std::function type.
template <class Thrown>
void throwIt() {
    throw Thrown(kMessage);
}

struct Concrete {
    const char* name;
    std::function<void()> raise;
    bool isIOException;
    bool isWindowsFileException;
};

std::vector<Concrete> concreteClasses() {
    return {
        {"IllegalArgumentException", throwIt<exceptions::IllegalArgumentException>, false, false},
        {"NumberFormatException", throwIt<exceptions::NumberFormatException>, false, false},
        {"CouldNotLoadFileException", throwIt<io::file::CouldNotLoadFileException>, true, false},
        {"CouldNotSaveFileException", throwIt<io::file::CouldNotSaveFileException>, true, false},
        {"WindowsFileException", throwIt<windows::file::WindowsFileException>, true, true},
        {"CouldNotGetModuleFileNameException",
         throwIt<windows::file::CouldNotGetModuleFileNameException>, true, true},
        {"CouldNotGetCurrentDirectoryException",
         throwIt<windows::file::CouldNotGetCurrentDirectoryException>, true, true},
        {"ParseException", throwIt<util::config::ParseException>, false, false},
        {"KeyDoesNotExistException", throwIt<util::config::KeyDoesNotExistException>, false, false},
    };
}

TEST(ExceptionTest, RootHandlerCatchesEveryConcreteClassWithItsMessage) {
    for (const Concrete& c : concreteClasses()) {
        try {
            c.raise();
            ADD_FAILURE() << c.name << " was not thrown";
        } catch (const exceptions::Exception& e) {
            EXPECT_EQ(kMessage, e.getMessage()) << c.name;
        }
    }
}

// The derived handler must stand before the one for Exception: handlers are tried in order, and
// the root would otherwise take every class and leave the flag false.
TEST(ExceptionTest, IntermediateHandlersCatchExactlyTheirFamilies) {
    for (const Concrete& c : concreteClasses()) {
        bool caughtAsIO = false;
        try {
            c.raise();
        } catch (const io::IOException&) {
            caughtAsIO = true;
        } catch (const exceptions::Exception&) {
        }
        EXPECT_EQ(c.isIOException, caughtAsIO) << c.name;

        bool caughtAsWindows = false;
        try {
            c.raise();
        } catch (const windows::file::WindowsFileException&) {
            caughtAsWindows = true;
        } catch (const exceptions::Exception&) {
        }
        EXPECT_EQ(c.isWindowsFileException, caughtAsWindows) << c.name;
    }
    // These two bases have no column in the table, so one class of each is checked directly.
    EXPECT_THROW(throwIt<util::config::KeyDoesNotExistException>(), util::config::ConfigException);
    EXPECT_THROW(throwIt<exceptions::IllegalArgumentException>(), exceptions::RuntimeException);
}

TEST(ExceptionTest, CopyKeepsTheMessageAfterTheOriginalIsGone) {
    auto* original = new io::file::CouldNotLoadFileException(kMessage);
    io::file::CouldNotLoadFileException copy(*original);
    // Deleted before the comparison, so that the copy has to own its text rather than refer to the
    // original's.
    delete original;
    EXPECT_EQ(kMessage, copy.getMessage());
}

TEST(ExceptionTest, InsertionWritesUpToTheFirstNulAndNoLineEnd) {
    std::ostringstream out;
    // The explicit length, 6 + 1 + 5 = 12, carries the NUL and "after" into the string; a bare
    // literal would stop at "before".
    const exceptions::IllegalArgumentException withNul(std::string("before\0after", 12));
    const util::config::ParseException plain("next");
    const util::config::ParseException empty("");
    // Written back to back, so a line end or separator added by any insertion would change the
    // result.
    out << withNul << plain << empty;
    EXPECT_EQ("beforenext", out.str());
}

}  // namespace
