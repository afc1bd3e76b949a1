/*
 * Turns a system error code into a prefixed text by asking Windows first, then the caller's table,
 * then a fixed sentence, while a small owner frees the buffer Windows allocates on each path out.
 */
#include "platform/errorresources/SystemErrors.h"

#include "platform/Kernel32.h"
#include "util/Assertion.h"
#include "util/Helpers.h"

namespace {

// Owns a buffer that FormatMessageA allocated.
class SystemBuffer {
public:
    SystemBuffer() : _text(nullptr) {}
    ~SystemBuffer() { release(); }
    SystemBuffer(const SystemBuffer&) = delete;
    SystemBuffer& operator=(const SystemBuffer&) = delete;

    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function takes this argument as the address of a
    // pointer and stores its new buffer there, hence the cast. A second use without release()
    // between would leak the first buffer.
    LPSTR receiver() { return reinterpret_cast<LPSTR>(&_text); }
    const char* text() const { return _text; }
    void release() {
        // LocalFree matches how FormatMessageA allocates; clearing the pointer afterwards keeps
        // the destructor from freeing twice.
        if (_text != nullptr) LocalFree(_text);
        _text = nullptr;
    }

private:
    char* _text;
};

}  // namespace

std::string SystemErrors::map(int errorCode, const ErrorMapper* fallbackErrors) throw() {
    try {
        const std::string prefix = "System error message: ";
        SystemBuffer buffer;
        // System texts may hold inserts such as %1; they stay unexpanded, since no arguments are
        // passed.
        const DWORD count = FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                FORMAT_MESSAGE_FROM_SYSTEM,
            /*lpSource=*/nullptr, static_cast<DWORD>(errorCode), /*dwLanguageId=*/0x400,
            buffer.receiver(), /*nSize=*/0, /*Arguments=*/nullptr);
        if (count != 0 && buffer.text() != nullptr) {
            // The copy must come before release(), which frees the characters.
            std::string text(buffer.text(), count);
            buffer.release();
            return prefix + text;
        }
        if (fallbackErrors != 0) {
            bool found = false;
            std::string text;
            fallbackErrors->map(errorCode, found, text);
            if (found) return prefix + text + platform::systemLineEnd;
        }
        return prefix + "The string representation of the error code [" +
               util::toString(static_cast<int32_t>(errorCode)) + "] was not found." +
               platform::systemLineEnd;
    } catch (...) {
        ASSERT(false);
        return "An unexpected exception was caught in static std::string SystemErrors::map(int "
               "errorCode, const ErrorMapper* fallbackErrors = 0) throw()\n";
    }
}
