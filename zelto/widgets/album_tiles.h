#pragma once
// How the tiles of an album get their pictures. A tile is decoded at a width
// of its own (AlbumBubble::kTileDecodeWidth logical pixels, times the device
// pixel ratio), off the UI thread, and then cropped to fill the tile; a
// picture source that can do so says it by also being an AlbumTileSource.

#include "zelto/widgets/message_bubble.h"

#include <QSize>
#include <QString>

namespace zelto {

class AlbumTileSource {
public:
    virtual ~AlbumTileSource() = default;
    // The picture of `url` decoded `decodeWidth` logical pixels wide and
    // cropped to fill `box` (logical pixels); starts its load when it is not
    // known yet.
    virtual BubbleImages::Picture tilePicture(const QString &url, QSize box, int decodeWidth) = 0;
};

} // namespace zelto
