#include "zelto/core/sticker_store.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/memory_sticker_errors.h"
#include "zelto/core/models/message.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/toast_host.h"

namespace zelto {
namespace {

// Codes the server gives that the store takes over as they stand.
const QStringList &stickerKnownCodes() {
    static const QStringList known = {QStringLiteral("limit_count"),   QStringLiteral("limit_total"),
                                      QStringLiteral("too_large"),     QStringLiteral("not_sticker"),
                                      QStringLiteral("already_saved"), QStringLiteral("remove_bg_unavailable"),
                                      QStringLiteral("remove_bg_nothing")};
    return known;
}

} // namespace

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
    return zelto::tr("Não foi possível concluir. Tente de novo.", "完了できませんでした。もう一度お試しください。", "Could not finish. Try again.");
}

std::optional<MyStickerError> MyStickerError::fromBody(const Json &reply) {
    if (auto code = store_codes::refusalCode(reply, stickerKnownCodes())) return MyStickerError(*code);
    return std::nullopt;
}

MyStickerError MyStickerError::fromApi(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MyStickerError &e) {
        return e;
    } catch (...) {
    }
    return MyStickerError(store_codes::failureCode(failure, stickerKnownCodes(), false));
}

MyStickersStore &MyStickersStore::I() {
    static MyStickersStore store;
    return store;
}

void MyStickersStore::ensureOwner() {
    const qint64 now = Session::I().userId();
    if (now == owner_) return;
    owner_ = now;
    items.set({});
}

void MyStickersStore::resetForTesting() {
    owner_ = 0;
    items.set({});
}

QCoro::Task<MediaItem> MyStickersStore::addFrom(QCoro::Task<Json> call, qint64 owner) {
    std::exception_ptr failure;
    MediaItem item;
    try {
        const Json reply = co_await std::move(call);
        // Another user signed in meanwhile: nothing of this reply is theirs.
        if (Session::I().userId() != owner) throw MyStickerError(QStringLiteral("failed"));
        if (auto refused = MyStickerError::fromBody(reply)) throw *refused;
        item = MediaItem::fromJson(asMap(json_fields::at(reply, "item")), QStringLiteral("sticker"));
        item.id = item.id.trimmed();
        if (item.id.isEmpty()) throw MyStickerError(QStringLiteral("failed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MyStickerError::fromApi(failure);
    ensureOwner();
    QList<MediaItem> next{item};
    for (const MediaItem &x : items.value())
        if (x.id != item.id) next << x;
    items.set(std::move(next));
    co_return item;
}

QCoro::Task<MediaItem> MyStickersStore::saveFromMessage(qint64 messageId) {
    ensureOwner();
    auto call = Api::I().chat(QStringLiteral("my_sticker_save"), Json{{"message_id", messageId}, {"ui_lang", utf8(AppLang::apiLang())}});
    auto adding = addFrom(std::move(call), owner_);
    co_return co_await std::move(adding);
}

QCoro::Task<MediaItem> MyStickersStore::create(QByteArray png, QString description) {
    ensureOwner();
    MultipartForm form;
    form.addFile(QStringLiteral("file"), png, QStringLiteral("sticker.png"), QStringLiteral("image/png"));
    form.addField(QStringLiteral("alt"), store_codes::leadingCodePoints(description, 80));
    form.addField(QStringLiteral("source"), QStringLiteral("editor"));
    form.addField(QStringLiteral("ui_lang"), AppLang::apiLang());
    auto adding = addFrom(Api::I().chatMultipart(QStringLiteral("my_sticker_create"), std::move(form)), owner_);
    co_return co_await std::move(adding);
}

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
