#pragma once
// The downloads of remote pictures in mail: at most six at once for the whole program, each downloading
// and decoding one picture at a time, so a newsletter with hundreds of tracking pixels never floods the
// network or the memory. A job holds only the shared pieces of the one document it fetches for, never the
// view. When that document is gone (its view destroyed, or the view given another document), its jobs
// still waiting are dropped and its running downloads give up at once, so a slow server
// never keeps the slots from the pictures of the mail being read.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ui/html/html_image.h"

namespace kivo {

struct RemoteImageJob {
    std::string url;
    std::shared_ptr<std::map<std::string, std::shared_ptr<HtmlImage>>> images;  // the document's
    std::shared_ptr<std::mutex> imageLock;
    std::shared_ptr<std::atomic<bool>>
        alive;  // false once the document is gone: nothing is fetched or stored
    std::shared_ptr<ImageBudget> budget;
    std::function<void()> onImageReady;  // called on the pool's thread after a picture has been stored
};

class RemoteImagePool {
public:
    static constexpr int kThreads = 6;

    static RemoteImagePool& instance();

    // Queues the job; a thread is started while jobs outnumber the threads waiting for one (up to kThreads).
    void add(RemoteImageJob job);

    // Tests: the most downloads that ever ran at once, those running now, and whether nothing is queued or
    // running.
    int mostAtOnce() const { return peak.load(); }
    int running();
    bool drained();

private:
    RemoteImagePool() = default;
    void work();
    static void run(RemoteImageJob& job);

    std::mutex lock;
    std::condition_variable ready;
    std::deque<RemoteImageJob> queue;
    int threads = 0;
    int waiting = 0;  // threads inside their wait for a job (woken or not)
    int active = 0;   // jobs taken and not finished
    std::atomic<int> peak{0};
};

}  // namespace kivo
