#pragma once
// The downloads of remote pictures in mail: a fixed pool of at most six threads for the whole program,
// each downloading and decoding one picture at a time, so a newsletter with hundreds of tracking pixels
// never floods the network or the memory. A job holds only shared pieces of its view, never the view.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ui/html_image.h"

namespace kivo {

struct RemoteImageJob {
    std::string url;
    std::shared_ptr<std::map<std::string, std::shared_ptr<HtmlImage>>> images;
    std::shared_ptr<std::mutex> imageLock;
    std::shared_ptr<std::atomic<bool>> alive;  // false once the view is gone: nothing is fetched or stored
    std::shared_ptr<ImageBudget> budget;
    std::function<void()> onImageReady;  // called on the pool's thread after a picture has been stored
};

class RemoteImagePool {
public:
    static constexpr int kThreads = 6;

    static RemoteImagePool& instance();

    // Queues the job; a thread is started when fewer than kThreads exist.
    void add(RemoteImageJob job);

    // Tests: the most downloads that ever ran at once, and whether nothing is queued or running.
    int mostAtOnce() const { return peak.load(); }
    bool drained();

private:
    RemoteImagePool() = default;
    void work();
    static void run(RemoteImageJob& job);

    std::mutex lock;
    std::condition_variable ready;
    std::deque<RemoteImageJob> queue;
    int threads = 0;
    int idle = 0;
    std::atomic<int> active{0};
    std::atomic<int> peak{0};
};

}  // namespace kivo
