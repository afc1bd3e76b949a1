#ifndef TAVO_FUZZ_FUZZSUPPORT_H
#define TAVO_FUZZ_FUZZSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

// A stream buffer that takes everything and keeps nothing.
class DiscardingBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Keeps assertion reports off the terminal while fuzzing, at no cost: some
// inputs break callers' preconditions on purpose, millions of times, and
// the reports would drown libFuzzer's own output or fill memory. (The fuzz
// build also writes no assertion.txt.)
inline void silenceStandardOutput() {
    static DiscardingBuffer sink;
    std::cout.rdbuf(&sink);
}

// Stops the run with a message when an invariant does not hold.
#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                      \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// Reads the input front to back.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : _data(data), _size(size) {}
    bool empty() const { return _offset >= _size; }
    uint8_t byte() { return empty() ? 0 : _data[_offset++]; }
    // Up to length bytes.
    std::string bytes(size_t length) {
        length = std::min(length, _size - std::min(_offset, _size));
        std::string s(reinterpret_cast<const char*>(_data + _offset), length);
        _offset += length;
        return s;
    }
    // A piece whose length is given by the next byte.
    std::string piece() { return bytes(byte()); }
    std::string rest() { return bytes(_size); }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _offset = 0;
};

#endif
