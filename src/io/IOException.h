#ifndef TAVO_IO_IOEXCEPTION_H
#define TAVO_IO_IOEXCEPTION_H

#include "exceptions/Exception.h"

namespace io {

// Gathers every file and path failure.
class IOException : public exceptions::Exception {
public:
    ~IOException() override {}
    const std::string& getMessage() const override = 0;
};

}  // namespace io

#endif
