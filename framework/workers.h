#pragma once
// The pool for the client's own background work (hashing, encoding,
// parsing, freeing large lists). Qt's global pool is left to Qt: the raster
// engine spreads large blends over it while the UI thread waits for them, so
// a long job of ours on that pool would hold up painting until it ended.

class QThreadPool;

namespace framework {

QThreadPool *workers();

} // namespace framework
