#include "platform/Kernel32.h"

namespace platform {

const char* const systemLineEnd = "\r\n";

std::string displayPath(const std::string& windowsName) {
    return windowsName;
}

FileMapping::~FileMapping() {
    unmap();
}

void FileMapping::unmap() {
    if (_address != nullptr) UnmapViewOfFile(_address);
    _address = nullptr;
    _size = 0;
}

bool FileMapping::map(const std::string& windowsName, size_t size) {
    unmap();
    const DWORD saved = GetLastError();
    HANDLE file = CreateFileA(windowsName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
        if (mapping != nullptr) {
            _address = MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, size);
            if (_address != nullptr) _size = size;
            CloseHandle(mapping);
        }
        CloseHandle(file);
    }
    SetLastError(saved);
    return _address != nullptr;
}

CopyResult copyPatchedFile(const std::string& /*sourceName*/, const std::string& /*targetName*/,
                           size_t /*size*/, const util::Patches& /*patches*/) {
    // Writing from the mapped view is as fast as Windows copies files.
    return CopyResult::notAvailable;
}

void openFile(std::ifstream& stream, const std::string& windowsName, std::ios_base::openmode mode) {
    stream.open(windowsName, mode);
}

void openFile(std::ofstream& stream, const std::string& windowsName, std::ios_base::openmode mode) {
    stream.open(windowsName, mode);
}

}  // namespace platform
