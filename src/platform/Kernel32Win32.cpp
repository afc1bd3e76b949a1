#include "platform/Kernel32.h"

namespace platform {

std::string nativeFileName(const std::string& windowsName) {
    return windowsName;
}

}  // namespace platform
