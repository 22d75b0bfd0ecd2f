#pragma once
// The workers that decode pictures for previews and thumbnails. They run at
// idle priority, so that a burst of large photos never takes the processor
// from the UI thread; at most half the processors decode at once.

class QThreadPool;

namespace zelto {

QThreadPool *pictureDecodePool();

} // namespace zelto
