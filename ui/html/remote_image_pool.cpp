#include "ui/html/remote_image_pool.h"

#include <thread>

#include "ui/html/remote_image_fetch.h"

namespace kivo {

RemoteImagePool& RemoteImagePool::instance() {
    // Never destroyed: its threads wait for work for as long as the program runs, and hold nothing of any
    // window or of the store.
    static RemoteImagePool* pool = new RemoteImagePool;
    return *pool;
}

void RemoteImagePool::add(RemoteImageJob job) {
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(std::move(job));
    // A woken thread counts as waiting until it has taken its job, so the jobs in the queue, not the
    // notifications sent, say whether another thread is needed.
    if (queue.size() > static_cast<size_t>(waiting) && threads < kThreads) {
        ++threads;
        std::thread([this] { work(); }).detach();
    }
    ready.notify_one();
}

int RemoteImagePool::running() {
    std::lock_guard<std::mutex> guard(lock);
    return active;
}

bool RemoteImagePool::drained() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.empty() && active == 0;
}

void RemoteImagePool::work() {
    for (;;) {
        RemoteImageJob job;
        {
            std::unique_lock<std::mutex> guard(lock);
            ++waiting;
            ready.wait(guard, [this] { return !queue.empty(); });
            --waiting;
            job = std::move(queue.front());
            queue.pop_front();
            // The job of a document that is gone takes no slot.
            if (!job.alive->load()) continue;
            int now = ++active;
            for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
            }
        }
        try {
            run(job);
        } catch (...) {
            // A picture that fails in any way simply stays away.
        }
        std::lock_guard<std::mutex> guard(lock);
        --active;
    }
}

void RemoteImagePool::run(RemoteImageJob& job) {
    // The document going away ends the download at once.
    std::string body = fetchRemoteImage(job.url, kNoDeadline, job.alive.get());
    auto image = std::make_shared<HtmlImage>();
    if (body.empty())
        image->failed = true;
    else if (job.alive->load())
        decodeHtmlImage(body, *job.budget, *image);
    body.clear();
    {
        std::lock_guard<std::mutex> guard(*job.imageLock);
        if (!job.alive->load()) return;
        (*job.images)[job.url] = image;
    }
    if (!image->failed && job.onImageReady && job.alive->load()) job.onImageReady();
}

}  // namespace kivo
