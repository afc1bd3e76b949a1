// The messages of a single instance: what a second start of a launcher sends
// the running one, and what the running one hands on to Java through the
// pipe named by TAVO_INSTANCE_PIPE. The launcher writes and checks them;
// tavo-instance.jar (tavo.instance.SingleInstance) reads them, and so may a
// program in any other language.
//
// A message is a 4-byte little-endian length N, then N bytes: one byte for
// the message's kind, then its body. N is at least 1 (the kind) and at most
// maxMessage. A reader skips a message of a kind it does not know.
//
// Kind 2, stop: an empty body. The service launcher sends it when the
// service is to stop; the app is to exit (tavo-instance.jar calls
// System.exit(0) where the app asked it to).
//
// Kind 1, a forwarded start: the body is UTF-8 text of fields, each followed
// by one zero byte: the current directory of the second start, then each of
// its arguments in order, as the C runtime splits its command line (an
// empty argument is an empty field). A start without arguments sends the
// directory alone.
//
// The running launcher keeps what Java has not read yet: at most
// maxQueuedMessages messages or maxQueuedBytes bytes (lengths included);
// past that the oldest are dropped.
#ifndef TAVO_PRODUCTS_INSTANCEMESSAGEFORMAT_H
#define TAVO_PRODUCTS_INSTANCEMESSAGEFORMAT_H

#include <stddef.h>

namespace products {
namespace instance {

// The environment variable that gives Java the pipe's full name
// (\\.\pipe\...).
constexpr char pipeVariable[] = "TAVO_INSTANCE_PIPE";
constexpr wchar_t pipeVariableWide[] = L"TAVO_INSTANCE_PIPE";

constexpr size_t lengthSize = 4;
constexpr size_t kindSize = 1;
constexpr size_t maxMessage = 256 * 1024;

enum Kind : unsigned char {
    forwardedStart = 1,
    stop = 2,
};

constexpr size_t maxQueuedMessages = 64;
constexpr size_t maxQueuedBytes = 1024 * 1024;

// The byte with which the running launcher answers a message it took.
constexpr unsigned char taken = 1;

// Whether n bytes at body are a forwarded start's fields: at least one (the
// directory), and the last one ended by its zero byte. UTF-8 is checked
// apart.
inline bool isFieldList(const unsigned char* body, size_t n) {
    return n > 0 && body[n - 1] == 0;
}

}  // namespace instance
}  // namespace products

#endif
