/*
 * Holds one user's stickers in observables and turns server replies into changes of them. A load
 * shows the cache first and then the server's list, both through applyListResponse(), while create
 * and save meet in addFrom(). The methods that change the list note the owner before they wait and
 * ask stillOwner() afterwards, because another user can sign in while a request runs. The cache
 * file is written after the server has accepted something, so a change it refuses does not reach
 * the disk. Failures are reduced to a short code, and message() picks the text for it.
 */
#include "zelto/core/sticker_store.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/memory_sticker_errors.h"
#include "zelto/core/models/message.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/toast_host.h"

#include <QSet>

#include <algorithm>

namespace zelto {
namespace {

// Codes the server gives that the store takes over as they stand.
const QStringList &stickerKnownCodes() {
    // A code listed here also needs a branch in message(), or the user gets the general text at
    // its end.
    static const QStringList known = {QStringLiteral("limit_count"),   QStringLiteral("limit_total"),
                                      QStringLiteral("too_large"),     QStringLiteral("not_sticker"),
                                      QStringLiteral("already_saved"), QStringLiteral("remove_bg_unavailable"),
                                      QStringLiteral("remove_bg_nothing")};
    return known;
}

} // namespace

// The base class is built before the member, so c is still intact when what() gets its text and is
// moved from only afterwards.
MyStickerError::MyStickerError(QString c) : std::runtime_error("my stickers: " + c.toStdString()), code(std::move(c)) {}

QString MyStickerError::message() const {
    if (code == u"unsupported")
        return zelto::tr("Minhas figurinhas ainda não estão liberadas no servidor.", "マイスタンプはまだサーバーで有効になっていません。",
                         "My stickers are not enabled on the server yet.");
    if (code == u"limit_count")
        return zelto::tr("Você chegou ao limite de figurinhas. Apague alguma para criar outra.",
                         "スタンプの上限に達しました。どれかを削除してから作成してください。",
                         "You reached the sticker limit. Delete one to create another.");
    if (code == u"limit_total")
        return zelto::tr("Sem espaço para figurinhas. Apague alguma para criar outra.", "スタンプの容量がいっぱいです。どれかを削除してください。",
                         "No room left for stickers. Delete one to create another.");
    if (code == u"too_large")
        return zelto::tr("A figurinha ficou grande demais. Recorte menos detalhes ou tire o texto.",
                         "スタンプが大きすぎます。範囲や文字を減らしてください。",
                         "The sticker is too large. Crop less detail or remove text.");
    if (code == u"not_sticker")
        return zelto::tr("Esta mensagem não tem figurinha para salvar.", "このメッセージには保存できるスタンプがありません。",
                         "This message has no sticker to save.");
    if (code == u"already_saved")
        return zelto::tr("Essa figurinha já está nas suas.", "このスタンプはすでに保存済みです。", "That sticker is already in yours.");
    if (code == u"remove_bg_unavailable")
        return zelto::tr("Remover fundo indisponível agora. Recorte à mão.", "背景の削除は現在使えません。手動で切り抜いてください。",
                         "Background removal is unavailable now. Crop by hand.");
    if (code == u"remove_bg_nothing")
        return zelto::tr("Não achei uma pessoa ou objeto para destacar.", "切り抜ける人や物が見つかりませんでした。",
                         "Could not find a person or object to cut out.");
    if (code == u"network")
        return zelto::tr("Sem conexão. Tente de novo.", "接続できません。もう一度お試しください。", "No connection. Try again.");
    // Codes without a branch above end here, among them "failed", which the store itself throws
    // for replies it cannot use.
    return zelto::tr("Não foi possível concluir. Tente de novo.", "完了できませんでした。もう一度お試しください。", "Could not finish. Try again.");
}

std::optional<MyStickerError> MyStickerError::fromBody(const Json &reply) {
    if (auto code = store_codes::refusalCode(reply, stickerKnownCodes())) return MyStickerError(*code);
    return std::nullopt;
}

// Rethrowing is how the type behind the pointer is found. A MyStickerError keeps its code, so the
// store can throw one inside a try block and pass it through here unchanged; other failures get a
// code from store_codes.
MyStickerError MyStickerError::fromApi(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MyStickerError &e) {
        return e;
    } catch (...) {
    }
    return MyStickerError(store_codes::failureCode(failure, stickerKnownCodes(), false));
}

MyStickerLimits MyStickerLimits::fromJson(const Json &m) {
    const MyStickerLimits defaults;
    // Each value as its decimal text: a real or a word does not count.
    const auto read = [&](const char *key) -> std::optional<qint64> {
        const Json &v = json_fields::at(m, key);
        bool ok = false;
        // The whole text must be an integer: "120" gives 120, while "12.5" or "many" leaves ok
        // false and the value counts as not given.
        const qint64 n = asStr(v).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    };
    const auto maximum = [&](const char *key, qint64 fallback) {
        const auto n = read(key);
        // Zero is accepted as a maximum, a negative number is not: "max_count" 0 stays 0, -1
        // becomes the default 120.
        return n && *n >= 0 ? *n : fallback;
    };
    MyStickerLimits l;
    l.maxFileBytes = maximum("max_file_bytes", defaults.maxFileBytes);
    l.maxCount = maximum("max_count", defaults.maxCount);
    l.maxTotalBytes = maximum("max_total_bytes", defaults.maxTotalBytes);
    // Usage has no default to fall back on, so an unreadable value counts as 0 and a negative one
    // is raised to 0.
    l.usedBytes = std::max<qint64>(0, read("used_bytes").value_or(0));
    return l;
}

Json MyStickerLimits::toJson() const {
    // The keys are the ones fromJson() reads, so limits written to the cache come back through the
    // same checks as a server reply.
    return Json{{"max_file_bytes", maxFileBytes}, {"max_count", maxCount}, {"max_total_bytes", maxTotalBytes}, {"used_bytes", usedBytes}};
}

MyStickersStore &MyStickersStore::I() {
    static MyStickersStore store;
    return store;
}

MyStickersStore::MyStickersStore() : PerUserStore(QStringLiteral("my_stickers_")) {}

// Puts back every public field, so nothing of the previous user shows for the next one. The limits
// return to their defaults, which apply until a cache or a reply brings others.
void MyStickersStore::resetForOwner() {
    loaded = false;
    items.set({});
    limits = MyStickerLimits();
    removeBgAvailable.set(false);
    loading.set(false);
    error.set(std::nullopt);
}

void MyStickersStore::resetForTesting() { forgetOwner(); }

// A maximum of 0 means no limit on the count here. With the default of 120, 119 stickers still
// leave room and 120 do not.
bool MyStickersStore::atCountLimit() const { return limits.maxCount > 0 && items.value().size() >= limits.maxCount; }

void MyStickersStore::applyListResponse(const Json &m) {
    ensureOwner();
    QList<MediaItem> next;
    for (const Json &e : asList(json_fields::at(m, "items"))) {
        if (!e.is_object()) continue;
        MediaItem item = MediaItem::fromJson(e, QStringLiteral("sticker"));
        item.id = item.id.trimmed();
        // An entry without an id could not be deleted or reordered, and one with neither address
        // has no picture to show. One of the two addresses is enough.
        if (item.id.isEmpty() || (item.url.isEmpty() && item.previewUrl.isEmpty())) continue;
        next << item;
    }
    items.set(std::move(next));
    const Json &l = json_fields::at(m, "limits");
    // A reply without a limits object leaves the known limits in force instead of resetting them
    // to the defaults.
    if (l.is_object()) limits = MyStickerLimits::fromJson(l);
    removeBgAvailable.set(asBool(json_fields::at(m, "remove_bg"), false));
}

void MyStickersStore::readCache() {
    const std::optional<Json> cached = readCacheOnce();
    // The cache fills an empty list only, so older stored data does not replace stickers already
    // in memory.
    if (cached && items.value().isEmpty()) applyListResponse(*cached);
}

void MyStickersStore::writeCacheNow() {
    const qint64 user = currentUser();
    // After a change of user the list still belongs to the old owner until the store is reset.
    // Writing then would put those stickers into the new user's cache.
    if (user != owner()) return;
    Json list = Json::array();
    for (const MediaItem &i : items.value())
        list.push_back(Json{{"id", utf8(i.id)}, {"kind", utf8(i.kind)}, {"alt", utf8(i.alt)}, {"url", utf8(i.url)},
                            {"preview_url", utf8(i.previewUrl)}});
    // The same shape as a list reply, since readCache() hands it to applyListResponse(). A key
    // renamed in one place must change in the other too.
    writeCache(user, Json{{"items", std::move(list)}, {"limits", limits.toJson()}, {"remove_bg", removeBgAvailable.value()}});
}

QCoro::Task<void> MyStickersStore::load() {
    auto shared = sharedLoad(false, [this](qint64 owner) { return loadFor(owner); });
    co_await shared;
}

QCoro::Task<void> MyStickersStore::loadFor(qint64 owner) {
    // Comes before the request so the stored stickers can show while the server is still
    // answering.
    readCache();
    if (!stillOwner(owner)) co_return;
    auto call = Api::I().chat(QStringLiteral("my_stickers_list"), Json{{"ui_lang", utf8(AppLang::apiLang())}}, Duration{20000});
    auto listing = listLoad<MyStickerError>(owner, loading, error, std::move(call), [this](const Json &reply) {
        applyListResponse(reply);
        // Set here and not in applyListResponse(), which also runs for the cache and would then
        // mark a cached list as loaded from the server.
        loaded = true;
        writeCacheNow();
    });
    co_await listing;
}

// The caller passes the owner it read before the request began; reading it after the wait could
// name a different user. Throws inside the block are caught below as well and leave through
// fromApi(), so callers see a MyStickerError whatever went wrong.
QCoro::Task<MediaItem> MyStickersStore::addFrom(QCoro::Task<Json> call, qint64 owner, bool readLimits) {
    std::exception_ptr failure;
    MediaItem item;
    try {
        const Json reply = co_await call;
        // Another user signed in meanwhile: nothing of this reply is theirs.
        if (!stillOwner(owner)) throw MyStickerError(QStringLiteral("failed"));
        if (auto refused = MyStickerError::fromBody(reply)) throw *refused;
        item = MediaItem::fromJson(asMap(json_fields::at(reply, "item")), QStringLiteral("sticker"));
        item.id = item.id.trimmed();
        if (item.id.isEmpty()) throw MyStickerError(QStringLiteral("failed"));
        // The new sticker goes first and any entry with its id is dropped, which keeps ids unique:
        // a list A, B, C and a reply with B give B, A, C.
        QList<MediaItem> next{item};
        for (const MediaItem &x : items.value())
            if (x.id != item.id) next << x;
        items.set(std::move(next));
        // create() asks for this and saveFromMessage() does not, so a save leaves the limits as
        // they were.
        if (readLimits) {
            const Json &l = json_fields::at(reply, "limits");
            if (l.is_object()) limits = MyStickerLimits::fromJson(l);
        }
        writeCacheNow();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MyStickerError::fromApi(failure);
    co_return item;
}

QCoro::Task<MediaItem> MyStickersStore::saveFromMessage(qint64 messageId) {
    ensureOwner();
    // A full collection is refused before any request is made, with the same code the server uses,
    // so the user reads the same text either way.
    if (atCountLimit()) throw MyStickerError(QStringLiteral("limit_count"));
    auto call = Api::I().chat(QStringLiteral("my_sticker_save"), Json{{"message_id", messageId}, {"ui_lang", utf8(AppLang::apiLang())}});
    auto adding = addFrom(std::move(call), owner(), false);
    co_return co_await adding;
}

QCoro::Task<MediaItem> MyStickersStore::create(QByteArray png, QString description) {
    ensureOwner();
    // Checked before the form is built, so a full collection costs no upload.
    if (atCountLimit()) throw MyStickerError(QStringLiteral("limit_count"));
    MultipartForm form;
    form.addFile(QStringLiteral("file"), png, QStringLiteral("sticker.png"), QStringLiteral("image/png"));
    form.addField(QStringLiteral("alt"), store_codes::leadingCodePoints(description, 80));
    form.addField(QStringLiteral("source"), QStringLiteral("editor"));
    form.addField(QStringLiteral("ui_lang"), AppLang::apiLang());
    auto adding = addFrom(Api::I().chatMultipart(QStringLiteral("my_sticker_create"), std::move(form)), owner(), true);
    co_return co_await adding;
}

QCoro::Task<void> MyStickersStore::deleteSticker(MediaItem sticker) {
    ensureOwner();
    const qint64 owner = this->owner();
    const QList<MediaItem> before = items.value();
    // Stays -1 when the sticker is not in the list. The request is sent all the same, but a
    // failure then has nothing to put back.
    qsizetype at = -1;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i].id == sticker.id) {
            at = i;
            break;
        }
    QList<MediaItem> without;
    for (const MediaItem &x : before)
        if (x.id != sticker.id) without << x;
    items.set(std::move(without));
    auto sending = sendChecked<MyStickerError>(Api::I().chat(QStringLiteral("my_sticker_delete"), Json{{"id", utf8(sticker.id)}}));
    const std::exception_ptr failure = (co_await sending).failure;
    if (!failure) {
        // The list already lacks the sticker, so success only has to store it, and only while the
        // list is still this owner's.
        if (stillOwner(owner)) writeCacheNow();
        co_return;
    }
    if (stillOwner(owner) && at >= 0) {
        QList<MediaItem> copy = items.value();
        // A load that finished during the wait may have brought the sticker back already;
        // inserting it again would show it twice.
        const bool present = std::any_of(copy.cbegin(), copy.cend(), [&](const MediaItem &x) { return x.id == sticker.id; });
        if (!present) {
            // The list may have become shorter meanwhile, so the old place is held within its
            // bounds: place 5 in a list of 3 becomes 3, the end.
            copy.insert(std::clamp<qsizetype>(at, 0, copy.size()), sticker);
            items.set(std::move(copy));
        }
    }
    throw MyStickerError::fromApi(failure);
}

QCoro::Task<void> MyStickersStore::reorder(QList<MediaItem> order) {
    ensureOwner();
    const qint64 owner = this->owner();
    const QList<MediaItem> before = items.value();
    QSet<QString> known;
    for (const MediaItem &x : before) known.insert(x.id);
    // Exactly the stickers of the list, each once.
    bool fits = order.size() == known.size();
    QSet<QString> seen;
    for (const MediaItem &x : order) {
        // Equal sizes alone would let a repeat hide a missing sticker: for A, B, C the order A, B,
        // B has three entries but fails at the second B.
        if (!known.contains(x.id) || seen.contains(x.id)) fits = false;
        seen.insert(x.id);
    }
    if (!fits) throw MyStickerError(QStringLiteral("failed"));
    items.set(order);
    Json ids = Json::array();
    for (const MediaItem &x : order) ids.push_back(utf8(x.id));
    // The ids travel as one string holding JSON text, not as a nested array.
    auto sending = sendChecked<MyStickerError>(Api::I().chat(QStringLiteral("my_sticker_reorder"), Json{{"ids", ids.dump()}}));
    const std::exception_ptr failure = (co_await sending).failure;
    if (!failure) {
        if (stillOwner(owner)) writeCacheNow();
        co_return;
    }
    if (stillOwner(owner)) {
        // The old order, without what was deleted meanwhile, then what was added meanwhile.
        const QList<MediaItem> now = items.value();
        // Example: A, B, C was reordered to C, B, A, then B was deleted and D added in front. The
        // list is now D, C, A; the first loop takes A and C from the old order, the second adds D,
        // giving A, C, D.
        QSet<QString> current;
        for (const MediaItem &x : now) current.insert(x.id);
        QList<MediaItem> restored;
        QSet<QString> taken;
        for (const MediaItem &x : before)
            if (current.contains(x.id) && !taken.contains(x.id)) {
                restored << x;
                taken.insert(x.id);
            }
        for (const MediaItem &x : now)
            if (!taken.contains(x.id)) {
                restored << x;
                taken.insert(x.id);
            }
        items.set(std::move(restored));
    }
    throw MyStickerError::fromApi(failure);
}

QCoro::Task<QByteArray> MyStickersStore::removeBackground(QByteArray png) {
    // The list plays no part here, so the current user is noted directly; it is needed only to
    // decide whether the flag below may change.
    const qint64 owner = currentUser();
    std::exception_ptr failure;
    QByteArray cut;
    try {
        MultipartForm form;
        form.addFile(QStringLiteral("file"), png, QStringLiteral("source.png"), QStringLiteral("image/png"));
        auto call = Api::I().chatMultipart(QStringLiteral("sticker_remove_bg"), std::move(form));
        const Json reply = co_await call;
        if (auto refused = MyStickerError::fromBody(reply)) throw *refused;
        const QString encoded = asStr(json_fields::at(reply, "png_base64"));
        // An accepted reply without picture data is taken to mean that no subject was found.
        if (encoded.isEmpty()) throw MyStickerError(QStringLiteral("remove_bg_nothing"));
        // Decoding stops at the first bad character. Skipping such characters instead could yield
        // a damaged picture that still begins like a PNG.
        auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // What came back must be a picture; anything else is no cut-out.
        if (!decoded || !decoded.decoded.startsWith("\x89PNG\r\n\x1a\n")) throw MyStickerError(QStringLiteral("failed"));
        cut = std::move(decoded.decoded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return cut;
    const MyStickerError e = MyStickerError::fromApi(failure);
    // The code "unsupported" would tell the user that the whole sticker collection is off. It is
    // replaced by the code whose text suggests cropping by hand, and the flag is cleared if the
    // same user is still signed in.
    if (e.code != u"unsupported") throw e;
    if (stillOwner(owner)) removeBgAvailable.set(false);
    throw MyStickerError(QStringLiteral("remove_bg_unavailable"));
}

// The message is taken by value so that the coroutine owns its copy for as long as it is
// suspended.
QCoro::Task<void> saveStickerFromMessage(Message m) {
    try {
        auto save = MyStickersStore::I().saveFromMessage(m.id);
        co_await std::move(save);
    } catch (const MyStickerError &e) {
        framework::ToastHost::toast(e.message());
        co_return;
    }
    framework::ToastHost::toast(zelto::tr("Salva em Minhas figurinhas", "マイスタンプに保存しました", "Saved to My stickers"));
}

} // namespace zelto
