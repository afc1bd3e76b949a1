// The messages that the running launcher keeps for Java until Java reads
// them: oldest first, at most maxQueuedMessages of them or maxQueuedBytes
// bytes; past that the oldest are dropped. Plain data: the caller locks.
#ifndef TAVO_PRODUCTS_LAUNCHER_INSTANCEQUEUE_H
#define TAVO_PRODUCTS_LAUNCHER_INSTANCEQUEUE_H

#include <stddef.h>

#include "products/InstanceMessageFormat.h"

namespace launcher {

class InstanceQueue {
public:
    InstanceQueue() {}
    InstanceQueue(const InstanceQueue&) = delete;
    InstanceQueue& operator=(const InstanceQueue&) = delete;
    ~InstanceQueue();

    // Adds a copy of the n bytes of frame (a message with its length) as
    // the newest, dropping the oldest while the queue holds too much: the
    // number dropped.
    size_t add(const unsigned char* frame, size_t n);

    bool empty() const { return _count == 0; }
    size_t count() const { return _count; }
    size_t bytes() const { return _bytes; }

    // The oldest frame, its size and its serial number, which stays with
    // it; nullptr when the queue is empty.
    const unsigned char* oldest(size_t& n, unsigned long long& serial) const;

    // Removes the oldest frame where it is still the one of serial (it may
    // have been dropped meanwhile).
    void removeOldest(unsigned long long serial);

private:
    struct Slot {
        unsigned char* frame;
        size_t size;
        unsigned long long serial;
    };
    void dropOldest();

    Slot _slots[products::instance::maxQueuedMessages] = {};
    size_t _first = 0;
    size_t _count = 0;
    size_t _bytes = 0;
    unsigned long long _nextSerial = 1;
};

}  // namespace launcher

#endif
