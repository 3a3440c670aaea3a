// How much memory reading a large, deeply nested message takes: every operator new of this program is
// counted, so the test sees the peak of the parse itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/base64.h"
#include "sync/message.h"
#include "tests/support/mime_samples.h"

namespace {

std::atomic<int64_t> heapNow{0}, heapPeak{0};

void* counted(size_t size) {
    auto* block = static_cast<int64_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    *block = int64_t(size);
    int64_t now = heapNow += int64_t(size);
    int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + 16;
}

void uncounted(void* p) {
    if (!p) return;
    auto* block = reinterpret_cast<int64_t*>(static_cast<char*>(p) - 16);
    heapNow -= *block;
    std::free(block);
}

}  // namespace

void* operator new(size_t size) {
    return counted(size);
}
void* operator new[](size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    uncounted(p);
}

namespace kivo {
namespace {

// A 25 MiB message nested 40 levels deep opens, and its attachment is read, in under three times its
// size (the message itself included): the parts point into the one message.
TEST(MessageMemory, DeepLargeMessage) {
    std::string data(18 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 2654435761u >> 13);
    std::string encoded = base64Encode(data), lines;
    for (size_t i = 0; i < encoded.size(); i += 76) lines.append(encoded, i, 76).append("\r\n");
    Message message;
    message.raw = test::nestedMessage(
        40,
        "Content-Type: application/pdf; name=big.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines);
    encoded.clear();
    encoded.shrink_to_fit();
    lines.clear();
    lines.shrink_to_fit();
    const int64_t size = int64_t(message.raw.size());
    ASSERT_GT(size, 24 << 20);

    const int64_t before = heapNow.load();
    heapPeak = before;
    parseMessage(message);
    ASSERT_EQ(message.attachments.size(), 1u);
    const std::string bytes = attachmentData(message, message.attachments[0].path);
    EXPECT_TRUE(bytes == data);
    const int64_t peak = heapPeak.load() - before + size;
    RecordProperty("peak_x_size_percent", int(peak * 100 / size));
    EXPECT_LT(peak, 3 * size) << peak;
}

}  // namespace
}  // namespace kivo
