#include "store/note_saver.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "store/store.h"

namespace kivo {

NoteSaved storeNote(Store& store, const Note& note) {
    NoteSaved saved;
    saved.was = note.id;
    try {
        int64_t id = store.saveNote(note);
        std::optional<Note> row = store.note(id);
        if (!row && note.id != 0) {
            // Deleted on another device meanwhile: what was typed here is kept as a note of its own.
            Note again = note;
            again.id = 0;
            again.uid.clear();
            id = store.saveNote(again);
            row = store.note(id);
        }
        saved.id = id;
        if (row) {
            saved.readBack = true;
            saved.updated = row->updated;
            saved.uid = std::move(row->uid);
        }
    } catch (const std::exception& e) {
        saved.error = e.what();
        if (saved.error.empty()) saved.error = "The note could not be saved.";
    }
    return saved;
}

void NoteSaver::adoptPrepared() {
    if (!prepared_.valid() || prepared_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::string made = prepared_.get();
    if (made.capacity() > spareBody_.capacity()) spareBody_ = std::move(made);
}

void NoteSaver::prepare(std::size_t bytes) {
    // Below this, fresh memory costs the window too little to be worth a thread.
    constexpr std::size_t kPreparedFrom = 256 << 10;
    if (bytes < kPreparedFrom || bytes <= room_) return;
    adoptPrepared();
    // One at a time: a new one would wait for the old one's end here.
    if (prepared_.valid()) return;
    room_ = bytes + bytes / 2;
    try {
        prepared_ = std::async(std::launch::async, [size = room_] {
            std::string made(size, '\0');  // every page written once
            made.clear();
            return made;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the copy fills fresh memory, as without this.
    }
}

void NoteSaver::start(Store& store, const Note& note, std::function<void()> landed) {
    adoptPrepared();
    auto copy = std::make_shared<Note>();
    copy->id = note.id;
    copy->uid = note.uid;
    copy->title = note.title;
    copy->body = std::move(spareBody_);
    if (copy->body.capacity() < note.body.size()) copy->body.reserve(note.body.size() + note.body.size() / 2);
    room_ = std::max(room_, copy->body.capacity());
    copy->body.assign(note.body);
    copy->mail = note.mail;
    copy->created = note.created;
    copy->updated = note.updated;
    copy->trashed = note.trashed;
    copy->purged = note.purged;
    spareBody_.clear();
    auto store1 = [&store, copy] {
        Landed out;
        out.saved = storeNote(store, *copy);
        out.body = std::move(copy->body);
        return out;
    };
    try {
        auto result = std::make_shared<std::promise<Landed>>();
        std::future<Landed> pending = result->get_future();
        // The previous worker has handed over its result (taken already) and at most still runs its
        // `landed`: this waits for that before starting the next.
        worker_ = std::async(std::launch::async, [store1, landed, result] {
            result->set_value(store1());
            landed();
        });
        pending_ = std::move(pending);
    } catch (const std::system_error&) {
        // No thread to be had: stored here, as the window would without a worker.
        Landed out = store1();
        ended_ = std::move(out.saved);
        spareBody_ = std::move(out.body);
        landed();
    }
}

std::optional<NoteSaved> NoteSaver::take(bool wait) {
    if (pending_.valid() &&
        (wait || pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        Landed out = pending_.get();
        ended_ = std::move(out.saved);
        spareBody_ = std::move(out.body);
    }
    std::optional<NoteSaved> out = std::move(ended_);
    ended_.reset();
    return out;
}

}  // namespace kivo
