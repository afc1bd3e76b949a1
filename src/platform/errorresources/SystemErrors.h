#ifndef TAVO_PLATFORM_ERRORRESOURCES_SYSTEMERRORS_H
#define TAVO_PLATFORM_ERRORRESOURCES_SYSTEMERRORS_H

#include <string>

// A caller's table of texts for error codes the system has no text for.
class ErrorMapper {
public:
    virtual ~ErrorMapper() {}
    // found is false when the table does not know the code; text is then
    // ignored.
    virtual void map(int errorCode, bool& found, std::string& text) const = 0;
};

class SystemErrors {
public:
    // "System error message: " and the system's text for the code, as the
    // system gives it (ending in CR LF); else the table's text and CR LF;
    // else a text saying none was found, with the code in decimal. Throws
    // nothing: an unexpected exception gives a fixed text instead.
    static std::string map(int errorCode, const ErrorMapper* fallbackErrors = 0) throw();
};

#endif
