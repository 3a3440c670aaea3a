#pragma once
// The address book and the notes kept the same on this PC and on the linked Kivo server, both ways. Each
// run sends every local change the server has not taken yet (deletions as tombstones), applies the
// server's changes since the previous run, and moves the run's cursor ("book.since", "notes.since") to
// the server's "now". An edit made here while a run waits for the server is never lost: it stays marked
// as changed, the server's copy does not overwrite it, and the next run sends it.
//
// Both run on the contacts and notes synchronisation thread (sync/book_sync_thread.h), one run at a time.
// A failed request leaves everything as it was, so the next run sends the same changes again.

namespace kivo {

class Store;

// Sends the changed contacts ("book_sync"), re-keys contacts the server knows under another uid, and
// hands the server's changes to the store. Returns how many server changes it handed over (0 when this PC
// is not linked, without touching anything). Raises LinkError for a failed request and Error for the
// store's failures.
int syncBook(Store& store);

// First removes notes trashed more than 30 days ago (as purged tombstones while linked, which this run
// sends), linked or not; then sends the changed notes ("notes_sync") and applies the server's changes.
// Returns how many server changes altered a local note (0 when not linked). Raises like syncBook.
int syncNotes(Store& store);

}  // namespace kivo
