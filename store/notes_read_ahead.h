#pragma once
// The notes list read on a worker thread before the notes view first opens. Reading 10,000 notes into a
// process that has not held them before costs tens of milliseconds, most of it faulting in the new memory
// page by page; read ahead once the window is unlocked, the view's first opening no longer pays it. The
// list is handed over only while the store's notes still stand where it was read; otherwise the view reads
// them again itself. Used on one thread (the UI thread); the read itself runs on its own.

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

#include "core/note.h"

namespace kivo {

class Store;

class NotesReadAhead {
public:
    // Waits for a read still under way: it reaches the store, which outlives this.
    ~NotesReadAhead() = default;

    // Starts reading, unless a read is already under way or waiting to be taken.
    void start(Store& store);
    // The notes changed (a synchronisation brought some): a list read before that is dropped and read
    // again. Nothing when no read was started; a read still under way is left to take's check.
    void refresh(Store& store);
    // Whether a read was started and has ended, its list not taken yet.
    bool ready();
    // The list read ahead when the store's notes have not changed since, waiting for the read if it is
    // still under way; none when nothing was read ahead, the notes changed or the read failed. Either way
    // the next call has nothing until start is called again.
    std::optional<std::vector<Note>> take(Store& store);

private:
    struct Read {
        uint64_t version = 0;
        std::vector<Note> notes;
    };
    // Moves the result of a read that has ended (or, with `wait`, that is under way) into ended_.
    void settle(bool wait);

    std::future<Read> pending_;
    std::optional<Read> ended_;
};

}  // namespace kivo
