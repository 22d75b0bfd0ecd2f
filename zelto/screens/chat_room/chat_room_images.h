#pragma once
// The pictures of a room's bubbles: each address and box is loaded once by a
// NetImage that is never shown (it fetches through the shared image cache and
// decodes large pictures off the UI thread); its result is kept here, and
// changed() tells the list to repaint. At most kKept results are kept; the
// oldest go first.

#include "zelto/widgets/album_tiles.h"  // albums
#include "zelto/widgets/message_bubble.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

namespace zelto {

class ChatRoomImages : public QObject, public BubbleImages, public AlbumTileSource {
    Q_OBJECT
public:
    static constexpr int kKept = 400;

    explicit ChatRoomImages(QObject *parent = nullptr);
    ~ChatRoomImages() override;

    Picture picture(const QString &url, QSize box, ImageFit fit, bool withAuth) override;
    // albums: a tile decoded at its own width, then cropped to fill the tile
    Picture tilePicture(const QString &url, QSize box, int decodeWidth) override;
    // Loads under way; for tests.
    int loading() const;

signals:
    void changed();

private:
    struct Entry {
        Picture picture;
        QPointer<NetImage> loader;
    };
    // decodeWidth 0: decoded at the box's width.
    Picture load(const QString &url, QSize box, ImageFit fit, bool withAuth, int decodeWidth);
    void finish(const QString &key);

    std::unique_ptr<QWidget> holder_;  // parent of the loaders, never shown
    QHash<QString, Entry> entries_;
    std::deque<QString> order_;
};

} // namespace zelto
