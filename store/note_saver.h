#pragma once
// Storing the notes view's note: the write itself, the same on the window's thread and on a worker, and the
// worker the autosave hands a long note to, so that writing megabytes never holds the window. One save runs
// at a time; the window hands over the next only once the previous one has landed, so saves reach the store
// in the order they were made and a late one never overwrites a newer.
//
//   NoteSaver saver;
//   saver.start(store, note, [w] { postToUi(w, [...] { ...saver.take(false)... }); });
//   if (std::optional<NoteSaved> s = saver.take(true)) ...  // waits for a save under way

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "core/note.h"

namespace kivo {

class Store;

// What storing a note came to.
struct NoteSaved {
    int64_t was = 0;  // the note's id when it was handed over: 0 for a note not stored before
    int64_t id = 0;   // its row now
    // From the row read back, when it was found.
    bool readBack = false;
    int64_t updated = 0;
    std::string uid;
    std::string error;  // why it was not stored; empty when it was
};

// Stores the note (inserted when its id is 0, else updated) and reads its row back. A note that another
// device deleted meanwhile is stored again as a new note, so that what was typed is kept. Never throws.
NoteSaved storeNote(Store& store, const Note& note);

class NoteSaver {
public:
    // Waits for a save under way: it reaches the store, which outlives this.
    ~NoteSaver() = default;

    // Stores a copy of the note on a thread of its own; `landed` runs on that thread once it has been
    // stored (or has failed). The previous save's result must have been taken. When no thread can be had,
    // the note is stored here, and `landed` runs here after it.
    void start(Store& store, const Note& note, std::function<void()> landed);
    // A save was started whose result is not taken yet.
    bool busy() const { return pending_.valid() || ended_.has_value(); }
    // The result of the save started last, once it has landed (with `wait`, waiting for it first); none
    // when nothing was started, when it was taken already, or (without `wait`) while it is still under way.
    std::optional<NoteSaved> take(bool wait);
    // The note's body has grown to `bytes`: memory for its next copy is made ready on a thread of its own
    // meanwhile, unless there is room already. Called as the note is edited; costs nothing most times.
    void prepare(std::size_t bytes);

private:
    // Takes a buffer made ready by prepare() when it is ready and larger than the spare one.
    void adoptPrepared();

    struct Landed {
        NoteSaved saved;
        std::string body;  // the copy's body, whose memory the next copy reuses
    };
    std::future<Landed> pending_;
    // The thread that stores it: its result is handed over (pending_) before `landed` runs, so that a
    // window told of the landing finds the result ready.
    std::future<void> worker_;
    std::optional<NoteSaved> ended_;
    // A long note's copy goes into memory that an earlier copy used, or that prepare() had filled on a
    // thread of its own: fresh memory costs far more to fill than the copying itself, and the autosave
    // runs on the window's thread up to the hand-over.
    std::string spareBody_;
    std::future<std::string> prepared_;
    std::size_t room_ = 0;  // the bytes the spare buffer, the copy under way or the one prepared can hold
};

}  // namespace kivo
