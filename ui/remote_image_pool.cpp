#include "ui/remote_image_pool.h"

#include <thread>

#include "ui/remote_image_fetch.h"

namespace kivo {

RemoteImagePool& RemoteImagePool::instance() {
    // Never destroyed: its threads wait for work for as long as the program runs, and hold nothing of any
    // window or of the store.
    static RemoteImagePool* pool = new RemoteImagePool;
    return *pool;
}

void RemoteImagePool::add(RemoteImageJob job) {
    std::unique_lock<std::mutex> guard(lock);
    queue.push_back(std::move(job));
    if (idle == 0 && threads < kThreads) {
        ++threads;
        std::thread([this] { work(); }).detach();
    } else {
        ready.notify_one();
    }
}

bool RemoteImagePool::drained() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.empty() && active.load() == 0;
}

void RemoteImagePool::work() {
    for (;;) {
        RemoteImageJob job;
        int now = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            ++idle;
            ready.wait(guard, [this] { return !queue.empty(); });
            --idle;
            job = std::move(queue.front());
            queue.pop_front();
            now = ++active;
        }
        for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        try {
            run(job);
        } catch (...) {
            // A picture that fails in any way simply stays away.
        }
        --active;
    }
}

void RemoteImagePool::run(RemoteImageJob& job) {
    if (!job.alive->load()) return;  // the view is gone: nothing is downloaded
    auto image = std::make_shared<HtmlImage>();
    std::string body = fetchRemoteImage(job.url);
    if (body.empty())
        image->failed = true;
    else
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
