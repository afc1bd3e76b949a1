/*
 * Keeps copies of frames in a ring of slots: the live ones start at _first, run for _count places
 * and wrap at the end, and _bytes is the sum of their sizes. Dropping a frame goes through
 * dropOldest, which frees it and keeps these three in step.
 */
#include "products/launcher/InstanceQueue.h"

#include <stdlib.h>
#include <string.h>

#include "products/launcher/Text.h"

namespace launcher {

using products::instance::maxQueuedBytes;
using products::instance::maxQueuedMessages;

InstanceQueue::~InstanceQueue() {
    while (_count) dropOldest();
}

size_t InstanceQueue::add(const unsigned char* frame, size_t n) {
    unsigned char* copy = static_cast<unsigned char*>(malloc(n ? n : 1));
    if (!copy) outOfMemory();
    if (n) memcpy(copy, frame, n);
    size_t dropped = 0;
    // An empty queue ends the loop, so a frame that is larger than maxQueuedBytes by itself drops
    // all others and is still kept.
    while (_count && (_count == maxQueuedMessages || _bytes + n > maxQueuedBytes)) {
        dropOldest();
        ++dropped;
    }
    Slot& slot = _slots[(_first + _count) % maxQueuedMessages];
    slot.frame = copy;
    slot.size = n;
    slot.serial = _nextSerial++;
    ++_count;
    _bytes += n;
    return dropped;
}

const unsigned char* InstanceQueue::oldest(size_t& n, unsigned long long& serial) const {
    if (!_count) return nullptr;
    const Slot& slot = _slots[_first];
    n = slot.size;
    serial = slot.serial;
    return slot.frame;
}

void InstanceQueue::removeOldest(unsigned long long serial) {
    if (_count && _slots[_first].serial == serial) dropOldest();
}

void InstanceQueue::dropOldest() {
    Slot& slot = _slots[_first];
    free(slot.frame);
    _bytes -= slot.size;
    slot = Slot();
    _first = (_first + 1) % maxQueuedMessages;
    --_count;
}

}  // namespace launcher
