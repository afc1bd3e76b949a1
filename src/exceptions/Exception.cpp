/*
 * Streams the message as a C string, hence the NUL rule.
 */
#include "exceptions/Exception.h"

std::ostream& operator<<(std::ostream& out, const exceptions::Exception& e) {
    return out << e.getMessage().c_str();
}
