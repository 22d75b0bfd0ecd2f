#pragma once
// The signed-in user's own stickers ("My stickers"), as far as the chat room
// needs them: a new sticker made in the editor ("my_sticker_create"), saving
// the sticker of a chat message into the collection ("my_sticker_save") and
// telling a personal sticker by its id.
//
// Every failure of the store is a MyStickerError, whose message is shown to
// the user as it stands.

#include "zelto/core/models/message_parts.h"
#include "zelto/core/models/json_read.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zelto {

class MyStickerError : public std::runtime_error {
public:
    explicit MyStickerError(QString code);
    QString code;
    // The text shown to the user.
    QString message() const;

    // The refusal in a reply (anything but "ok": true), or none.
    static std::optional<MyStickerError> fromBody(const Json &reply);
    // Any failure of a request in the store's terms.
    static MyStickerError fromApi(std::exception_ptr failure);
};

class MyStickersStore {
public:
    static MyStickersStore &I();

    // The user's stickers, newest first after a save.
    framework::Observable<QList<MediaItem>> items;

    // Copies the sticker of the chat message `messageId` into the collection
    // and puts it first. Fails with a MyStickerError.
    QCoro::Task<MediaItem> saveFromMessage(qint64 messageId);
    // Uploads a new sticker (PNG bytes) with its description, cut to 80 code
    // points, and puts it first. Fails with a MyStickerError.
    QCoro::Task<MediaItem> create(QByteArray png, QString description);

    // A personal sticker's id starts with "mine:".
    static bool isMineId(const QString &id) { return id.startsWith(QLatin1String("mine:")); }

    void resetForTesting();

private:
    MyStickersStore() = default;
    // Empties the collection when another user signed in.
    void ensureOwner();
    // Awaits a reply that carries the new sticker under "item" (for the user
    // signed in when it started) and puts that sticker first.
    QCoro::Task<MediaItem> addFrom(QCoro::Task<Json> call, qint64 owner);

    qint64 owner_ = 0;
};

// The message menu's "save sticker": saves and toasts "Saved to My stickers",
// or the store's error text. Other failures pass on.
QCoro::Task<void> saveStickerFromMessage(Message m);

} // namespace zelto
