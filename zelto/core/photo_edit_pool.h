#pragma once
// The workers that decode pictures for previews and thumbnails. They run at
// idle priority, so that a burst of large photos never takes the processor
// from the UI thread; at most half the processors decode at once.

#include <QSize>

#include <atomic>

class QThreadPool;

namespace zelto {

QThreadPool *pictureDecodePool();
// Lowers the calling worker thread's priority (once per thread); the pool's
// tasks call it first.
void lowerPictureWorkerPriority();

// Told of every network or cached picture decoded from a file: its stored
// size, the size it was decoded at, and whether that happened on the UI
// thread. For tests; nothing is told while it is null.
using PictureDecodeWatch = void (*)(QSize stored, QSize decoded, bool onUiThread);
std::atomic<PictureDecodeWatch> &pictureDecodeWatch();

} // namespace zelto
