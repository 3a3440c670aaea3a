// Posting 100,000 empty jobs to a lane from 4 threads, side by side with the floor: a bare queue of
// std::function behind one std::mutex and one std::condition_variable, drained by one thread, fed the
// same way. For each: throughput (jobs started per second, from the first post to the last start) and the
// latency from post to start (median and 99th percentile). The median of the runs counts.
//
//   build/release/bench/sync/lane_bench [runs [jobs]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/store.h"
#include "sync/lane.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPosters = 4;

// The floor: what a lane is at least, with nothing of its own.
class BareQueue {
public:
    BareQueue() : thread_([this] { run(); }) {}
    ~BareQueue() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

struct Figures {
    double jobsPerSec;
    double medianUs;
    double p99Us;
};

// The job both queues run: notes when it started. Callable as a lane job and as a bare one.
struct Mark {
    std::vector<Clock::time_point>* started;
    std::atomic<int>* done;
    int index;

    void operator()() const {
        (*started)[index] = Clock::now();
        done->fetch_add(1, std::memory_order_release);
    }
    void operator()(kivo::Session&) const { (*this)(); }
};

// Posts `jobs` jobs from kPosters threads through `post`.
template <class Post>
Figures measure(int jobs, Post&& post) {
    std::vector<Clock::time_point> posted(jobs), started(jobs);
    std::atomic<int> done{0};
    const Clock::time_point begin = Clock::now();
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t) {
        posters.emplace_back([&, t] {
            for (int i = t; i < jobs; i += kPosters) {
                posted[i] = Clock::now();
                post(Mark{&started, &done, i});
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    while (done.load(std::memory_order_acquire) < jobs) std::this_thread::yield();
    const Clock::time_point last = *std::max_element(started.begin(), started.end());
    std::vector<double> latency(jobs);
    for (int i = 0; i < jobs; ++i)
        latency[i] = std::chrono::duration<double, std::micro>(started[i] - posted[i]).count();
    std::sort(latency.begin(), latency.end());
    const double seconds = std::chrono::duration<double>(last - begin).count();
    return {jobs / seconds, latency[jobs / 2], latency[static_cast<size_t>(jobs * 0.99)]};
}

Figures median(std::vector<Figures> runs) {
    auto pick = [&](double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : runs) v.push_back(f.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {pick(&Figures::jobsPerSec), pick(&Figures::medianUs), pick(&Figures::p99Us)};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const int jobs = argc > 2 ? std::atoi(argv[2]) : 100000;
    kivo::test::TempDir dir("kivo-lane-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    kivo::Store store(dir.file("kivo.sqlite"));
    kivo::Account account;
    account.kind = "server";
    account.id = store.saveAccount(account);

    std::vector<Figures> lane, bare;
    for (int run = 0; run < runs; ++run) {
        {
            kivo::Lane l(store, account);
            lane.push_back(measure(jobs, [&](Mark job) { l.post(job, {}); }));
        }
        {
            BareQueue q;
            bare.push_back(measure(jobs, [&](Mark job) { q.post(job); }));
        }
    }
    const Figures l = median(lane), b = median(bare);
    std::printf("%d jobs from %d threads, median of %d runs\n", jobs, kPosters, runs);
    std::printf("%-6s %14s %12s %12s\n", "", "jobs/s", "median us", "p99 us");
    std::printf("%-6s %14.0f %12.1f %12.1f\n", "lane", l.jobsPerSec, l.medianUs, l.p99Us);
    std::printf("%-6s %14.0f %12.1f %12.1f\n", "floor", b.jobsPerSec, b.medianUs, b.p99Us);
    std::printf("lane/floor: time %.2fx, p99 latency %.2fx\n", b.jobsPerSec / l.jobsPerSec,
                l.p99Us / b.p99Us);
}
