/*
 * Builds notes, folders and suggestions from JSON, applies the text rules for wiki links and tags,
 * and answers lookups over the contents of one vault. Tags and links are worked out while a note
 * is read, so backlinksOf and allTags can go by the stored lists without scanning bodies. Titles
 * and link targets are compared through memoryKey, so case and spacing do not matter. The toJson
 * methods use the keys that the fromJson methods read, which lets a stored record come back
 * through the same path as a server reply. MemoryError carries a short code and turns it into text
 * for the user.
 */
#include "zelto/core/memory_records.h"

#include "zelto/core/memory_sticker_errors.h"
#include "zelto/l10n/tr.h"

#include <QHash>

#include <algorithm>

namespace zelto {
namespace {

// Codes the server gives that pass through unchanged.
const QStringList &memoryPassCodes() {
    // A code added here also needs its own branch in MemoryError::message, or the user sees the
    // general text. "network", "unsupported" and "failed" are absent because store_codes derives
    // them itself.
    static const QStringList pass = {QStringLiteral("forbidden"),      QStringLiteral("locked"),   QStringLiteral("not_found"),
                                     QStringLiteral("title_taken"),    QStringLiteral("title_required"),
                                     QStringLiteral("conflict"),       QStringLiteral("too_large")};
    return pass;
}

// Counted in UTF-16 units, while the 120 in the link pattern counts code points, so a match can
// still be too long.
constexpr qsizetype kLinkPartMax = 120;
constexpr qsizetype kTagMax = 40;

// Blank entries are kept here; the callers drop them, normalizeMemoryTags for tags and
// MemoryNote::fromJson for links.
QStringList memoryTextList(const Json &v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json &e : v) out << asStr(e);
    return out;
}

Json memoryJsonTexts(const QStringList &items) {
    Json list = Json::array();
    for (const QString &s : items) list.push_back(utf8(s));
    return list;
}

// A present, non-null value under `key`.
bool memoryHasValue(const Json &m, std::string_view key) { return !json_fields::at(m, key).is_null(); }

} // namespace

MemoryVault MemoryVaultName::parse(const Json &v) {
    return asStr(v) == u"company" ? MemoryVault::company : MemoryVault::personal;
}

QString MemoryVaultName::wire(MemoryVault v) {
    return v == MemoryVault::company ? QStringLiteral("company") : QStringLiteral("personal");
}

QString MemoryVaultName::label(MemoryVault v) {
    if (v == MemoryVault::company) return zelto::tr("Memória da empresa", "会社のメモリー", "Company memory");
    return zelto::tr("Minha memória", "私のメモリー", "My memory");
}

// ---- links, tags, colours

QString memoryKey(const QString &title) { return title.simplified().toLower(); }

// The target may not hold a pipe but the label may: "[[Plan|Q1|Q2]]" gives the target "Plan" and
// the label "Q1|Q2".
const QRegularExpression &memoryLinkRe() {
    // PCRE counts code points; the UTF-16 lengths are checked per match.
    static const QRegularExpression re(QStringLiteral(R"(\[\[([^\[\]|\n]{1,120})(?:\|([^\[\]\n]{1,120}))?\]\])"));
    return re;
}

QList<MemoryLinkMatch> memoryLinkMatches(const QString &text) {
    QList<MemoryLinkMatch> out;
    for (auto it = memoryLinkRe().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString target = m.captured(1);
        const QString label = m.captured(2);
        // A target of 100 emoji of two units each passes the pattern as 100 code points but
        // measures 200 units, so it is dropped here. A link without a label has an empty one and
        // passes.
        if (target.size() > kLinkPartMax || label.size() > kLinkPartMax) continue;
        // The start and length cover the brackets too and are offsets into the text as given;
        // extractMemoryTags cuts links out by them.
        out.push_back({m.capturedStart(0), m.capturedLength(0), target, label});
    }
    return out;
}

// "Plan#Goals" gives "Plan". A link with nothing before the '#' gives an empty target, which
// extractMemoryLinks skips.
QString memoryLinkTarget(const QString &link) {
    const qsizetype hash = link.indexOf(u'#');
    return (hash < 0 ? link : link.left(hash)).trimmed();
}

const QRegularExpression &memoryTagRe() {
    // The look-behind stops a '#' inside a word, an address or a character entity from opening a
    // tag, so "a#b", "page/#top" and "&#39;" give none. The first character may not be a hyphen or
    // slash, and 39 more may follow; a longer run is cut after 40 characters, not refused.
    static const QRegularExpression re(QStringLiteral(R"((?<![\p{L}\p{N}_&/#])#([\p{L}\p{N}_][\p{L}\p{N}_\-/]{0,39}))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool isMemoryTag(const QString &tag) {
    // Only the ASCII digits count: "123" is refused, "123a" passes at the 'a', and an empty tag
    // gives false.
    for (QChar c : tag)
        if (c < u'0' || c > u'9') return true;
    return false;
}

// Duplicates are found after the '#' part is cut off, so "[[Plan]]" followed by "[[plan#Goals]]"
// gives the single entry "Plan".
QStringList extractMemoryLinks(const QString &text) {
    QStringList out;
    QStringList keys;
    for (const MemoryLinkMatch &m : memoryLinkMatches(text)) {
        const QString target = memoryLinkTarget(m.target);
        if (target.isEmpty()) continue;
        const QString key = memoryKey(target);
        if (keys.contains(key)) continue;
        keys << key;
        out << target;
    }
    return out;
}

QStringList extractMemoryTags(const QString &text) {
    QString plain = text;
    const QList<MemoryLinkMatch> links = memoryLinkMatches(text);
    // Links are replaced from last to first, because each replacement shifts the text behind it
    // and would spoil the offsets of later links. The blank keeps the neighbours apart:
    // "ab[[X]]#c" becomes "ab #c" and yields the tag "c", whereas "ab#c" would yield none.
    for (auto it = links.crbegin(); it != links.crend(); ++it) plain.replace(it->start, it->length, QStringLiteral(" "));
    QStringList out;
    QStringList seen;
    for (auto it = memoryTagRe().globalMatch(plain); it.hasNext();) {
        const QString tag = it.next().captured(1);
        if (!isMemoryTag(tag)) continue;
        const QString key = tag.toLower();
        if (seen.contains(key)) continue;
        seen << key;
        out << tag;
    }
    return out;
}

// Unlike extractMemoryTags, this keeps tags made of digits only, so "2024" survives when it is
// given as a tag. For duplicates the first spelling wins, which makes the order of the input
// matter.
QStringList normalizeMemoryTags(const QStringList &tags) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    QStringList seen;
    for (const QString &raw : tags) {
        QString tag = raw.trimmed();
        qsizetype lead = 0;
        while (lead < tag.size() && tag.at(lead) == u'#') ++lead;
        tag = tag.mid(lead);
        tag.replace(blanks, QStringLiteral("-"));
        // The length is measured after the clean-up, so " ##Big  plan " counts as the 8 units of
        // "Big-plan". A tag that is too long is dropped whole, not shortened.
        if (tag.isEmpty() || tag.size() > kTagMax) continue;
        const QString key = tag.toLower();
        if (seen.contains(key)) continue;
        seen << key;
        out << tag;
    }
    return out;
}

// The lower-cased text is hashed, so "Plan" and "plan" share a colour. For "ab" the hash is 97 *
// 31 + 98 = 3105, and 3105 % 8 = 1 picks the second entry. Reordering the palette changes the
// colours of existing tags, and changing its size means changing the modulus below as well.
quint32 memoryColorFor(const QString &label) {
    static constexpr quint32 palette[] = {0xFF0D6EFD, 0xFF059669, 0xFFB45309, 0xFF7C3AED,
                                          0xFFDB2777, 0xFF0891B2, 0xFFDC2626, 0xFF4D7C0F};
    if (label.isEmpty()) return 0xFF64748B;
    quint64 hash = 0;
    // Reducing at every step keeps the value under 2^31, so the product with 31 fits easily into
    // 64 bits.
    for (QChar c : label.toLower()) hash = (hash * 31 + c.unicode()) % (quint64(1) << 31);
    return palette[hash % 8];
}

// ---- records

MemoryNote MemoryNote::fromJson(const Json &m, MemoryVault vault) {
    MemoryNote n;
    n.id = asInt(json_fields::at(m, "id"));
    n.vault = vault;
    n.title = asStr(json_fields::at(m, "title")).trimmed();
    // Presence decides, not content: an empty string under "body" still makes the note full, while
    // a missing or null one leaves it with the excerpt.
    n.full = memoryHasValue(m, "body");
    const QString excerpt = asStr(json_fields::at(m, "excerpt"));
    n.body = n.full ? asStr(json_fields::at(m, "body")) : excerpt;
    n.updatedAt = asStr(json_fields::at(m, "updated_at"));
    n.updatedByName = asStr(json_fields::at(m, "updated_by_name"));
    n.sourceLabel = asStr(json_fields::at(m, "source_label"));
    QStringList tags = memoryTextList(json_fields::at(m, "tags"));
    // Inline tags go behind the listed ones, so the listed spelling wins when normalizeMemoryTags
    // drops duplicates. The excerpt also serves a full note whose body is empty.
    tags << extractMemoryTags(!n.body.isEmpty() ? n.body : excerpt);
    n.tags = normalizeMemoryTags(tags);
    // A "links" array is taken as the final word even when it is empty. Without one, links are
    // read from the text only if the note is full, since an excerpt could show just some of them.
    const Json &links = json_fields::at(m, "links");
    if (links.is_array()) {
        for (const QString &l : memoryTextList(links))
            if (!l.trimmed().isEmpty()) n.links << l.trimmed();
    } else if (n.full) {
        n.links = extractMemoryLinks(n.body);
    }
    n.folderId = asInt(json_fields::at(m, "folder_id"));
    n.sourceConversationId = asInt(json_fields::at(m, "source_conversation_id"));
    n.sourceMessageId = asInt(json_fields::at(m, "source_message_id"));
    // If the record does not say, a personal note counts as editable and a company note does not.
    n.canEdit = asBool(json_fields::at(m, "can_edit"), vault == MemoryVault::personal);
    return n;
}

Json MemoryNote::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["vault"] = utf8(MemoryVaultName::wire(vault));
    j["title"] = utf8(title);
    // The key carries the full flag, because fromJson derives it from the presence of "body". An
    // excerpt written under "body" would come back as a complete note.
    j[full ? "body" : "excerpt"] = utf8(body);
    j["tags"] = memoryJsonTexts(tags);
    j["links"] = memoryJsonTexts(links);
    j["folder_id"] = folderId;
    j["updated_at"] = utf8(updatedAt);
    j["updated_by_name"] = utf8(updatedByName);
    j["can_edit"] = canEdit;
    j["source_label"] = utf8(sourceLabel);
    j["source_conversation_id"] = sourceConversationId;
    j["source_message_id"] = sourceMessageId;
    return j;
}

QString MemoryNote::ref() const { return MemoryVaultName::wire(vault) + u':' + QString::number(id); }

MemoryFolder MemoryFolder::fromJson(const Json &m) {
    MemoryFolder f;
    f.id = asInt(json_fields::at(m, "id"));
    f.name = asStr(json_fields::at(m, "name"));
    f.departmentName = asStr(json_fields::at(m, "department_name"));
    f.departmentId = asInt(json_fields::at(m, "department_id"));
    f.noteCount = asInt(json_fields::at(m, "note_count"));
    f.locked = asBool(json_fields::at(m, "locked"), false);
    // A folder that does not mention its rights can be read but not edited.
    f.canRead = asBool(json_fields::at(m, "can_read"), true);
    f.canEdit = asBool(json_fields::at(m, "can_edit"), false);
    return f;
}

Json MemoryFolder::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = utf8(name);
    j["department_id"] = departmentId;
    j["department_name"] = utf8(departmentName);
    j["locked"] = locked;
    j["can_read"] = canRead;
    j["can_edit"] = canEdit;
    j["note_count"] = noteCount;
    return j;
}

MemorySuggestion MemorySuggestion::fromJson(const Json &m) {
    MemorySuggestion s;
    s.id = asInt(json_fields::at(m, "id"));
    s.folderId = asInt(json_fields::at(m, "folder_id"));
    s.vault = MemoryVaultName::parse(json_fields::at(m, "vault"));
    s.title = asStr(json_fields::at(m, "title")).trimmed();
    s.body = asStr(json_fields::at(m, "body"));
    s.sourceLabel = asStr(json_fields::at(m, "source_label"));
    // Tags come from the "tags" list alone; unlike for a note, the body is not searched for inline
    // ones.
    s.tags = normalizeMemoryTags(memoryTextList(json_fields::at(m, "tags")));
    return s;
}

MemoryVaultState MemoryVaultState::empty(MemoryVault vault) {
    // loaded stays false, which tells a vault not yet filled from a loaded one without notes.
    MemoryVaultState s;
    s.canCreate = vault == MemoryVault::personal;
    return s;
}

// Returns a copy, so changing the result does not touch the vault; MemoryStore puts changed notes
// back through its own state.
std::optional<MemoryNote> MemoryVaultState::byId(qint64 id) const {
    for (const MemoryNote &n : notes)
        if (n.id == id) return n;
    return std::nullopt;
}

// The search spans all folders of the vault, and where titles repeat the first note in list order
// is returned.
std::optional<MemoryNote> MemoryVaultState::byTitle(const QString &title) const {
    const QString key = memoryKey(title);
    for (const MemoryNote &n : notes)
        if (memoryKey(n.title) == key) return n;
    return std::nullopt;
}

std::optional<MemoryFolder> MemoryVaultState::folder(qint64 id) const {
    for (const MemoryFolder &f : folders)
        if (f.id == id) return f;
    return std::nullopt;
}

bool MemoryVaultState::canEditFolder(qint64 folderId) const {
    // Folder 0 means no folder, so the vault's own right to create applies. A folder id that is
    // not in the list is refused.
    if (folderId == 0) return canCreate;
    const auto f = folder(folderId);
    return f && f->canEdit;
}

// Matching goes by title key, so a link "big  plan" counts for the note "Big Plan". A note whose
// links are not known yet, such as an excerpt read without a "links" array, contributes nothing.
QList<MemoryNote> MemoryVaultState::backlinksOf(const MemoryNote &note) const {
    const QString key = memoryKey(note.title);
    QList<MemoryNote> out;
    for (const MemoryNote &n : notes) {
        if (n.id == note.id) continue;
        if (std::any_of(n.links.cbegin(), n.links.cend(), [&](const QString &l) { return memoryKey(l) == key; })) out << n;
    }
    return out;
}

QStringList MemoryVaultState::allTags() const {
    struct Count {
        QString lower;
        QString written;
        int count = 0;
    };
    QList<Count> counts;
    // Maps a lower-case tag to its index in counts. The indexes hold while entries are only
    // appended; the sort below makes them stale, so the map must not be used after it.
    QHash<QString, qsizetype> at;
    for (const MemoryNote &n : notes)
        for (const QString &t : n.tags) {
            const QString lower = t.toLower();
            const auto it = at.constFind(lower);
            if (it == at.cend()) {
                at.insert(lower, counts.size());
                counts.push_back({lower, t, 1});
            } else {
                ++counts[*it].count;
            }
        }
    // The lower-case forms are distinct, so the second test settles every tie and the order is the
    // same on each run. "Api", "Plan" and "plan" give "Plan" (2), then "Api" (1).
    std::sort(counts.begin(), counts.end(), [](const Count &a, const Count &b) {
        if (a.count != b.count) return a.count > b.count;
        return a.lower < b.lower;
    });
    QStringList out;
    for (const Count &c : counts) out << c.written;
    return out;
}

// Replaces the notes and carries the folders, canCreate and loaded over unchanged.
MemoryVaultState MemoryVaultState::copyWith(QList<MemoryNote> next) const {
    MemoryVaultState s = *this;
    s.notes = std::move(next);
    return s;
}

// The base class is initialised before the member, so c is still whole when its text is read and
// is moved from only afterwards.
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
    // Reached by "failed" and by any code without a branch above.
    return zelto::tr("Não foi possível concluir. Tente de novo.", "完了できませんでした。もう一度お試しください。", "Could not finish. Try again.");
}

std::optional<MemoryError> MemoryError::fromBody(const Json &reply) {
    if (auto code = store_codes::refusalCode(reply, memoryPassCodes())) return MemoryError(*code);
    return std::nullopt;
}

// Must be given a non-null exception. A MemoryError comes back as it is, so callers can throw one
// inside their try block and send every failure through here; without that first handler
// failureCode would flatten "not_found" to "failed".
MemoryError MemoryError::fromApi(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MemoryError &e) {
        return e;
    } catch (...) {
    }
    return MemoryError(store_codes::failureCode(failure, memoryPassCodes(), true));
}

} // namespace zelto
