#pragma once
// The user's own stickers for a conversation. The personal sticker store is
// not part of the app yet, so the grid is empty and says so; a sticker sent
// from here will call `onClose` after ChatController::sendMedia.
//
// Object names: "my-stickers-grid", its message "my-stickers-empty".

#include <QWidget>

#include <functional>

namespace zelto {

class MyStickersGrid : public QWidget {
    Q_OBJECT
public:
    explicit MyStickersGrid(qint64 conversationId, std::function<void()> onClose = {}, QWidget *parent = nullptr);
    qint64 conversationId() const { return conversationId_; }

private:
    qint64 conversationId_;
    std::function<void()> onClose_;
};

} // namespace zelto
