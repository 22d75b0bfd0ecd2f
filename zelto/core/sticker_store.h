#pragma once
// The signed-in user's own stickers ("My stickers"): the collection in the
// user's order, the quota the server reports, whether the server removes
// backgrounds, and every chat action that changes the collection. Deleting
// and reordering show at once and are put back exactly when the server
// refuses; creating and saving change the list after the server's reply.
// The list of each user is kept in a cache file so the grid fills at once
// on the next start.
//
// Every failure of the store is a MyStickerError, whose message is shown to
// the user as it stands.

#include "zelto/core/models/message_parts.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/per_user_store.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zelto {

class Message;

class MyStickerError : public std::runtime_error {
public:
    explicit MyStickerError(QString code);
    QString code;
    // The text shown to the user.
    QString message() const;
    QString toString() const { return message(); }
    bool operator==(const MyStickerError &other) const { return code == other.code; }

    // The refusal in a reply (anything but "ok": true), or none.
    static std::optional<MyStickerError> fromBody(const Json &reply);
    // Any failure of a request in the store's terms.
    static MyStickerError fromApi(std::exception_ptr failure);
};

// The quota the server reports. Only the count is checked here; the byte
// limits are the server's.
struct MyStickerLimits {
    qint64 maxFileBytes = 307200;
    qint64 maxCount = 120;
    qint64 maxTotalBytes = 31457280;
    qint64 usedBytes = 0;

    static MyStickerLimits fromJson(const Json &m);
    Json toJson() const;
    bool operator==(const MyStickerLimits &) const = default;
};

class MyStickersStore : public PerUserStore {
public:
    static MyStickersStore &I();

    // The user's stickers in the user's order, newest first after a create or save.
    framework::Observable<QList<MediaItem>> items;
    framework::Observable<bool> loading{false};
    // Failure of the last list load; cleared by a successful one.
    framework::Observable<std::optional<MyStickerError>> error;
    framework::Observable<bool> removeBgAvailable{false};
    MyStickerLimits limits;
    // A server list (not only the cache) was applied for this owner.
    bool loaded = false;

    // Loads the list for the signed-in user, or joins the load running for
    // that user. Never fails: a failure lands in `error`.
    QCoro::Task<void> load();
    // A list reply or the cache map.
    void applyListResponse(const Json &m);
    // Uploads a new sticker (PNG bytes) with its description, cut to 80 code
    // points, and puts it first.
    QCoro::Task<MediaItem> create(QByteArray png, QString description);
    // Copies the sticker of the chat message `messageId` into the collection
    // and puts it first.
    QCoro::Task<MediaItem> saveFromMessage(qint64 messageId);
    QCoro::Task<void> deleteSticker(MediaItem sticker);
    // `order`: exactly the stickers of the list, in the wanted order.
    QCoro::Task<void> reorder(QList<MediaItem> order);
    // The cut-out of the picture's subject, as PNG bytes.
    QCoro::Task<QByteArray> removeBackground(QByteArray png);

    bool atCountLimit() const;
    qint64 usedBytes() const { return limits.usedBytes; }

    // A personal sticker's id starts with "mine:".
    static bool isMineId(const QString &id) { return id.startsWith(QLatin1String("mine:")); }

    void resetForTesting();

private:
    MyStickersStore();
    void resetForOwner() override;
    QCoro::Task<void> loadFor(qint64 owner);
    void readCache();
    void writeCacheNow();
    // Awaits a reply that carries the new sticker under "item" and puts it
    // first, for the user signed in when it started.
    QCoro::Task<MediaItem> addFrom(QCoro::Task<Json> call, qint64 owner, bool readLimits);
};

// The message menu's "save sticker": saves and toasts "Saved to My stickers",
// or the store's error text. Other failures pass on.
QCoro::Task<void> saveStickerFromMessage(Message m);

} // namespace zelto
