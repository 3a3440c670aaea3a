#include "platform/ui_thread.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "core/activity_log.h"

namespace kivo {

namespace {

struct Posted {
    WindowHandle window;
    std::unique_ptr<std::function<void()>> work;
};

// One queue for the process, drained by one idle source at a time: closures of one thread keep their order,
// and the GLib source is made only when the queue goes from empty to not empty.
struct HandOff {
    std::mutex mutex;
    std::deque<Posted> queue;
    bool scheduled = false;
    bool open = true;
};

HandOff& handOff() {
    static HandOff* h = new HandOff;  // never destroyed: workers may post while the process exits
    return *h;
}

gboolean runPosted(gpointer) {
    HandOff& h = handOff();
    std::deque<Posted> batch;
    {
        std::lock_guard lock(h.mutex);
        batch.swap(h.queue);
        h.scheduled = false;
    }
    // Closures posted while this batch runs wait for the next source, so a closure that posts again
    // cannot starve input and painting.
    while (!batch.empty()) {
        Posted p = std::move(batch.front());
        batch.pop_front();
        if (!windowExists(p.window)) continue;  // destroyed unrun
        WindowMessage m;
        m.code = MsgCode::closure;
        m.closure = p.work.get();
        deliverMessage(p.window, m);
    }
    return G_SOURCE_REMOVE;
}

GMainLoop* gLoop = nullptr;

std::function<void()>& endHandler() {
    static auto* h = new std::function<void()>;
    return *h;
}

gboolean onEndSignal(gpointer) {
    // Nothing thrown may cross back into the loop.
    try {
        if (endHandler()) endHandler()();
    } catch (const std::exception& e) {
        logEvent("error", "this PC", std::string("Ending failed: ") + e.what());
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void onEndRequested(std::function<void()> handler) {
    static bool installed = false;
    endHandler() = std::move(handler);
    if (installed) return;
    installed = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, onEndSignal, nullptr);
}

void postToUi(WindowHandle window, std::function<void()> work) {
    auto heap = std::make_unique<std::function<void()>>(std::move(work));
    if (!windowExists(window)) return;  // destroyed here, on the posting thread
    HandOff& h = handOff();
    bool schedule = false;
    {
        std::lock_guard lock(h.mutex);
        if (!h.open) return;
        h.queue.push_back({window, std::move(heap)});
        schedule = !h.scheduled;
        h.scheduled = true;
    }
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, nullptr, nullptr);
}

bool initUi() {
    return gtk_init_check(nullptr, nullptr);
}

bool uiHasDisplay() {
    return gdk_display_get_default() != nullptr;
}

void runUiLoop() {
    {
        std::lock_guard lock(handOff().mutex);
        handOff().open = true;
    }
    gLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(gLoop);
    g_main_loop_unref(gLoop);
    gLoop = nullptr;
    std::deque<Posted> dropped;
    {
        std::lock_guard lock(handOff().mutex);
        handOff().open = false;
        dropped.swap(handOff().queue);
    }
}

void quitUiLoop() {
    if (gLoop) g_main_loop_quit(gLoop);
}

void settleUiDisplay() {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    // Bounded: a window that keeps asking to be drawn never holds the caller.
    for (int turns = 0; turns < 10000 && g_main_context_iteration(nullptr, FALSE); ++turns) {
    }
}

void pumpUi(int ms, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done && done()) return;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
}

}  // namespace kivo
