#include "zelto/core/memory_store.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/memory_sticker_errors.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>

namespace zelto {
namespace {

// Codes the server gives that pass through unchanged.
const QStringList &memoryPassCodes() {
    static const QStringList pass = {QStringLiteral("forbidden"),   QStringLiteral("locked"),
                                     QStringLiteral("not_found"),   QStringLiteral("title_taken"),
                                     QStringLiteral("title_required"), QStringLiteral("conflict"),
                                     QStringLiteral("too_large")};
    return pass;
}

std::string memoryJsonList(const QStringList &items) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString &s : items) list.push_back(s.toStdString());
    return list.dump();
}

} // namespace

MemoryError::MemoryError(QString c) : std::runtime_error("memory: " + c.toStdString()), code(std::move(c)) {}

QString MemoryError::message() const {
    if (code == u"unsupported")
        return zelto::tr("A Memória ainda não está liberada no servidor.", "メモリーはまだサーバーで有効になっていません。",
                         "Memory is not enabled on the server yet.");
    if (code == u"forbidden")
        return zelto::tr("Você não tem permissão para mexer nesta pasta.", "このフォルダーを編集する権限がありません。",
                         "You do not have permission to edit this folder.");
    if (code == u"locked")
        return zelto::tr("Esta pasta é só do departamento dela.", "このフォルダーは担当部署のみ閲覧できます。",
                         "This folder is only for its department.");
    if (code == u"not_found")
        return zelto::tr("Esta nota não existe mais.", "このノートは見つかりません。", "This note no longer exists.");
    if (code == u"title_taken")
        return zelto::tr("Já existe uma nota com esse título aqui.", "同じタイトルのノートがすでにあります。",
                         "A note with this title already exists here.");
    if (code == u"title_required")
        return zelto::tr("Dê um título à nota.", "ノートのタイトルを入力してください。", "Give the note a title.");
    if (code == u"conflict")
        return zelto::tr("Outra pessoa mudou esta nota agora. Abra de novo para ver a versão atual.",
                         "ほかの人がこのノートを更新しました。開き直して最新版を確認してください。",
                         "Someone else just changed this note. Open it again to see the current version.");
    if (code == u"too_large")
        return zelto::tr("A nota ficou grande demais. Divida em duas.", "ノートが長すぎます。2つに分けてください。",
                         "The note is too long. Split it in two.");
    if (code == u"network")
        return zelto::tr("Sem conexão. Tente de novo.", "接続できません。もう一度お試しください。", "No connection. Try again.");
    return zelto::tr("Não foi possível concluir. Tente de novo.", "完了できませんでした。もう一度お試しください。", "Could not finish. Try again.");
}

std::optional<MemoryError> MemoryError::fromBody(const Json &reply) {
    if (auto code = store_codes::refusalCode(reply, memoryPassCodes())) return MemoryError(*code);
    return std::nullopt;
}

MemoryError MemoryError::fromApi(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MemoryError &e) {
        return e;
    } catch (...) {
    }
    return MemoryError(store_codes::failureCode(failure, memoryPassCodes(), true));
}

MemoryNote MemoryNote::fromJson(const Json &m) {
    MemoryNote n;
    n.id = asInt(json_fields::at(m, "id"));
    n.title = asStr(json_fields::at(m, "title")).trimmed();
    n.body = asStr(json_fields::at(m, "body"));
    if (n.body.isEmpty()) n.body = asStr(json_fields::at(m, "excerpt"));
    n.folderId = asInt(json_fields::at(m, "folder_id"));
    return n;
}

QString memoryKey(const QString &title) { return title.simplified().toLower(); }

QStringList extractMemoryLinks(const QString &text) {
    static const QRegularExpression link(QStringLiteral(R"(\[\[([^\[\]|\n]{1,120})(?:\|([^\[\]\n]{1,120}))?\]\])"));
    QStringList out;
    QStringList keys;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString target = it.next().captured(1).section(u'#', 0, 0).trimmed();
        if (target.isEmpty()) continue;
        const QString key = memoryKey(target);
        if (keys.contains(key)) continue;
        keys << key;
        out << target;
    }
    return out;
}

MemoryStore &MemoryStore::I() {
    static MemoryStore store;
    return store;
}

void MemoryStore::ensureOwner() {
    const qint64 now = Session::I().userId();
    if (now == owner_) return;
    owner_ = now;
    personalNotes.set({});
}

void MemoryStore::resetForTesting() {
    owner_ = 0;
    personalNotes.set({});
}

QCoro::Task<MemoryNote> MemoryStore::save(MemorySaveRequest request) {
    ensureOwner();
    const qint64 owner = owner_;
    const QString title = request.title.trimmed();
    if (title.isEmpty()) throw MemoryError(QStringLiteral("title_required"));
    Json params{{"vault", "personal"},
                {"title", utf8(title)},
                {"body", utf8(request.body)},
                {"tags", "[]"},
                {"links", memoryJsonList(extractMemoryLinks(request.body))},
                {"folder_id", 0}};
    if (request.sourceConversationId > 0) params["source_conversation_id"] = request.sourceConversationId;
    if (request.sourceMessageId > 0) params["source_message_id"] = request.sourceMessageId;
    params["ui_lang"] = utf8(AppLang::apiLang());
    std::exception_ptr failure;
    MemoryNote note;
    try {
        auto call = Api::I().chat(QStringLiteral("memory_save"), std::move(params));
        const Json reply = co_await std::move(call);
        if (Session::I().userId() != owner) throw MemoryError(QStringLiteral("failed"));
        if (auto refused = MemoryError::fromBody(reply)) throw *refused;
        note = MemoryNote::fromJson(asMap(json_fields::at(reply, "note")));
        if (note.id <= 0) throw MemoryError(QStringLiteral("failed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MemoryError::fromApi(failure);
    ensureOwner();
    QList<MemoryNote> next{note};
    for (const MemoryNote &n : personalNotes.value())
        if (n.id != note.id) next << n;
    personalNotes.set(std::move(next));
    co_return note;
}

} // namespace zelto
