#include "platform/Kernel32.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string windowsForm(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (hModule != nullptr || lpFilename == nullptr) {
        errno = EINVAL;
        return 0;
    }
    std::string target(4096, '\0');
    ssize_t n;
    for (;;) {
        n = readlink("/proc/self/exe", &target[0], target.size());
        if (n < 0) return 0;  // errno set by readlink
        if (static_cast<size_t>(n) < target.size()) break;
        target.resize(target.size() * 2);
    }
    target = windowsForm(target.substr(0, static_cast<size_t>(n)));
    if (nSize == 0) {
        errno = ERANGE;
        return 0;
    }
    if (target.size() >= nSize) {
        std::memcpy(lpFilename, target.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        errno = ERANGE;
        return nSize;
    }
    std::memcpy(lpFilename, target.c_str(), target.size() + 1);
    return static_cast<DWORD>(target.size());
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return 0;  // errno set by getcwd
    std::string path = windowsForm(cwd);
    std::free(cwd);
    if (path.size() + 1 > nBufferLength || lpBuffer == nullptr) {
        errno = ERANGE;
        return static_cast<DWORD>(path.size() + 1);
    }
    std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetLastError() {
    return static_cast<DWORD>(errno);
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID /*lpSource*/, DWORD dwMessageId,
                     DWORD /*dwLanguageId*/, LPSTR lpBuffer, DWORD /*nSize*/,
                     va_list* /*Arguments*/) {
    const DWORD supported = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                            FORMAT_MESSAGE_FROM_SYSTEM;
    if (dwFlags != supported || lpBuffer == nullptr) {
        errno = EINVAL;
        return 0;
    }
    // strerrordesc_np knows exactly the codes the system has a text for.
    const char* description = strerrordesc_np(static_cast<int>(dwMessageId));
    if (description == nullptr) {
        errno = ENOENT;
        return 0;
    }
    std::string text = std::string(description) + "\r\n";
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *reinterpret_cast<char**>(lpBuffer) = buffer;
    return static_cast<DWORD>(text.size());
}

HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

namespace platform {

std::string nativeFileName(const std::string& windowsName) {
    std::string name = windowsName;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

namespace {

template <class Stream>
void openUnlessDirectory(Stream& stream, const std::string& windowsName,
                         std::ios_base::openmode mode) {
    const std::string name = nativeFileName(windowsName);
    struct stat status;
    if (stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        stream.setstate(std::ios::failbit);
        errno = EISDIR;
        return;
    }
    stream.open(name, mode);
}

}  // namespace

void openFile(std::ifstream& stream, const std::string& windowsName,
              std::ios_base::openmode mode) {
    openUnlessDirectory(stream, windowsName, mode);
}

void openFile(std::ofstream& stream, const std::string& windowsName,
              std::ios_base::openmode mode) {
    openUnlessDirectory(stream, windowsName, mode);
}

}  // namespace platform
