#pragma once
// Every interval, pause and back-off of a mailbox's watcher, in one record. The defaults are the
// program's; tests shorten them so a watcher's rhythm shows in seconds. A watcher takes its record at
// construction and never changes it.

namespace kivo {

struct WatchTimings {
    // --- IMAP (seconds).
    int idleMaxSec = 1500;  // an IDLE that has run this long is ended and started again
    int idleCheckSec = 60;  // with IDLE: INBOX is checked this long after the last check
    int pollCheckSec = 20;  // without IDLE: NOOP and an INBOX check this long after the last check
    int scanSec = 180;      // between two scans of the other folders' counters (server: counter refresh)
    int firstScanSec = 5;   // the first scan this long after connecting

    // --- The Kivo server's long poll (seconds).
    int fullSyncSec = 1800;      // between two full INBOX synchronisations
    int firstFullSyncSec = 20;   // the first full one possible this long after connecting
    int fullSyncRetrySec = 120;  // a failed full one is tried again this much later
    int serverCheckSec = 30;     // INBOX is checked this long after the last check, changes or not
    int waitSec = 8;             // how long the server may hold a poll ("wait")
    int pollGraceSec = 30;       // a poll's time-out is waitSec plus this
    int prefetchGapSec = 20;     // between two body downloads while they store something
    int prefetchRetrySec = 600;  // after a failed body download
    int pruneSec = 43200;        // between two prunes of the local cache

    // --- Back-off after a failed connection cycle (seconds; n counts the failures in a row).
    int backoffSec = 10;  // other failures: backoffSec * 2^min(n, 6), at most backoffMaxSec
    int backoffMaxSec = 600;
    int rateLimitSec = 300;  // a rate limit: rateLimitSec * n, at most rateLimitMaxSec
    int rateLimitMaxSec = 1800;
    int signInSec = 600;  // a refused sign-in: signInSec * n, at most signInMaxSec
    int signInMaxSec = 3600;
    int transientSec = 3;  // the Kivo server out of reach: transientSec * n, at most transientMaxSec
    int transientMaxSec = 15;
};

}  // namespace kivo
