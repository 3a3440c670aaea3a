#include "store/notes_read_ahead.h"

#include <chrono>
#include <exception>

#include "store/store.h"

namespace kivo {

void NotesReadAhead::start(Store& store) {
    if (pending_.valid() || ended_) return;
    try {
        pending_ = std::async(std::launch::async, [&store] {
            Read read;
            read.notes = store.notes(&read.version);
            return read;
        });
    } catch (const std::exception&) {
        // No thread to be had: the view reads the notes when it opens, as without this.
    }
}

void NotesReadAhead::settle(bool wait) {
    if (!pending_.valid()) return;
    if (!wait && pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    try {
        ended_ = pending_.get();
    } catch (const std::exception&) {
        // The view reads the notes itself and meets the error there.
    }
}

void NotesReadAhead::refresh(Store& store) {
    settle(false);
    if (!ended_ || ended_->version == store.notesVersion()) return;
    ended_.reset();
    start(store);
}

bool NotesReadAhead::ready() {
    settle(false);
    return ended_.has_value();
}

std::optional<std::vector<Note>> NotesReadAhead::take(Store& store) {
    settle(true);
    std::optional<Read> read = std::move(ended_);
    ended_.reset();
    if (!read || read->version != store.notesVersion()) return std::nullopt;
    return std::move(read->notes);
}

}  // namespace kivo
