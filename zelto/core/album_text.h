#pragma once
// The texts of albums, the album viewer and the legacy attachment card, in
// the current language.

#include "zelto/core/album_runs.h"

#include <QList>
#include <QString>

namespace zelto {

struct AlbumText {
    AlbumText() = delete;
    static QString forward();
    static QString reply();
    // Position i of n (1-based): "3 of 7".
    static QString pos(int i, int n);
    static QString forwardAll();
    static QString downloadAll();
    // "5 files", "4 media" (with a video), "4 photos".
    static QString count(AlbumMode mode, const QList<Message> &messages);
    // "Photo", "Audio" or "File" for an attachment kind ("image", "audio", anything else).
    static QString kind(const QString &kind);
    static QString legacyTag();
    static QString legacyHint();
    // The tooltip of download buttons.
    static QString download();
};

} // namespace zelto
