#include "platform/Kernel32.h"

namespace platform {

std::string nativeFileName(const std::string& windowsName) {
    return windowsName;
}

void openFile(std::ifstream& stream, const std::string& windowsName,
              std::ios_base::openmode mode) {
    stream.open(windowsName, mode);
}

void openFile(std::ofstream& stream, const std::string& windowsName,
              std::ios_base::openmode mode) {
    stream.open(windowsName, mode);
}

}  // namespace platform
