#pragma once
// The app's own thread pool for background work (probes, model loads, recognition, file work).
// Qt's global pool is left to Qt: its raster engine fills large areas of a window on it, so work
// of ours that blocks there (a probe waiting out a hung bus, a model load) would freeze painting,
// and on a two-core machine that pool has only two threads.

class QThreadPool;

namespace WorkPool {

// Created on first use; at least four threads whatever the core count, since much of what runs
// here waits on another process with a deadline rather than computes. The application's end
// waits for the work still running, as it does for Qt's own pool.
QThreadPool* instance();

}
