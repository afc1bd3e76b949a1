// The messages kept for Java: oldest first, within their bounds.
#include <gtest/gtest.h>

#include <string>

#include "products/launcher/InstanceQueue.h"

using namespace launcher;
using products::instance::maxQueuedBytes;
using products::instance::maxQueuedMessages;

namespace {

// A null frame means an empty queue, and the marker text makes that visible in a comparison.
std::string oldestOf(const InstanceQueue& queue) {
    size_t n = 0;
    unsigned long long serial = 0;
    const unsigned char* frame = queue.oldest(n, serial);
    return frame ? std::string(reinterpret_cast<const char*>(frame), n) : std::string("<none>");
}

// The result is the number of older frames that were dropped to make room.
size_t add(InstanceQueue& queue, const std::string& frame) {
    return queue.add(reinterpret_cast<const unsigned char*>(frame.data()), frame.size());
}

// Removal goes by serial, not by position: a reader that is done with a frame may find that it has
// been dropped meanwhile, and must not remove the next one in its place.
TEST(InstanceQueueTest, GivesTheOldestFirstAndRemovesOnlyTheOneItGave) {
    InstanceQueue queue;
    EXPECT_EQ("<none>", oldestOf(queue));
    EXPECT_EQ(0u, add(queue, "one"));
    EXPECT_EQ(0u, add(queue, "two"));
    size_t n = 0;
    unsigned long long first = 0;
    queue.oldest(n, first);
    queue.removeOldest(first);
    EXPECT_EQ("two", oldestOf(queue));
    // A serial already gone removes nothing.
    queue.removeOldest(first);
    EXPECT_EQ("two", oldestOf(queue));
    EXPECT_EQ(1u, queue.count());
    EXPECT_EQ(3u, queue.bytes());
}

// Both bounds are kept by dropping from the old end, and the new frame stays. Filling the queue to
// exactly maxQueuedMessages drops nothing; one more pushes out frame 0, so 1 is the oldest.
TEST(InstanceQueueTest, DropsTheOldestPastEitherBound) {
    InstanceQueue byCount;
    for (size_t i = 0; i < maxQueuedMessages; ++i) EXPECT_EQ(0u, add(byCount, std::to_string(i)));
    EXPECT_EQ(1u, add(byCount, "last"));
    EXPECT_EQ(maxQueuedMessages, byCount.count());
    EXPECT_EQ("1", oldestOf(byCount));

    // Four frames of the largest size are past 1 MiB: the first goes.
    InstanceQueue byBytes;
    const size_t largest = products::instance::lengthSize + products::instance::maxMessage;
    for (char c : std::string("abc")) EXPECT_EQ(0u, add(byBytes, std::string(largest, c)));
    EXPECT_EQ(1u, add(byBytes, std::string(largest, 'd')));
    EXPECT_EQ(3u, byBytes.count());
    EXPECT_LE(byBytes.bytes(), maxQueuedBytes);
    EXPECT_EQ(std::string(largest, 'b'), oldestOf(byBytes));
    // One large frame pushes out as many small ones as it takes.
    InstanceQueue mixed;
    // Ten frames of 100 KiB make 1000 KiB. With about 256 KiB more, dropping two leaves 1056 KiB,
    // still past 1024; dropping the third leaves 956, so frame 3 is now the oldest.
    for (int i = 0; i < 10; ++i) add(mixed, std::string(100 * 1024, char('0' + i)));
    EXPECT_EQ(3u, add(mixed, std::string(largest, 'L')));
    EXPECT_EQ(std::string(100 * 1024, '3'), oldestOf(mixed));
}

}  // namespace
