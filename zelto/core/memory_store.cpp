/*
 * Holds the signed-in user's two vaults, the suggestions and the auto-suggest switch, and keeps
 * them in step with the server and a per-user cache. Every action notes the owner before it waits
 * and checks it again before touching state, so a late reply cannot land in another user's vault.
 * Deleting, dismissing and switching auto-suggest change the state first and undo it on failure,
 * while saving and approving wait for the note the server returns. Those actions report failure by
 * throwing a MemoryError; search falls back to local hits instead.
 */
#include "zelto/core/memory_store.h"

#include "zelto/core/api.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zelto {
namespace {

// Gives the array as JSON text, such as ["plan","q1"], because save sends tags and links as string
// parameters.
std::string memoryJsonList(const QStringList &items) {
    Json list = Json::array();
    for (const QString &s : items) list.push_back(utf8(s));
    return list.dump();
}

QList<MemoryNote> memoryNotesOf(const Json &list, MemoryVault vault) {
    QList<MemoryNote> out;
    for (const Json &e : asList(list)) {
        if (!e.is_object()) continue;
        MemoryNote n = MemoryNote::fromJson(e, vault);
        // Replacing, finding and removing notes all go by id, so an entry without a positive one
        // is dropped.
        if (n.id >= 1) out << n;
    }
    return out;
}

QCoro::Task<Json> memoryCall(const MemoryAction &action, Json params) {
    auto call = Api::I().chat(QString::fromLatin1(action.name), std::move(params), action.timeout);
    co_return co_await call;
}

} // namespace

MemoryStore &MemoryStore::I() {
    static MemoryStore store;
    return store;
}

MemoryStore::MemoryStore() : PerUserStore(QStringLiteral("memory_")) {}

void MemoryStore::resetForOwner() {
    // With the flag cleared, writeCacheNow stores nothing and readCache may fill the vaults again,
    // until a list with both vaults has been applied.
    listApplied_ = false;
    personal.set(MemoryVaultState::empty(MemoryVault::personal));
    company.set(MemoryVaultState::empty(MemoryVault::company));
    suggestions.set({});
    autoSuggest.set(false);
    loading.set(false);
    error.set(std::nullopt);
}

void MemoryStore::resetForTesting() { forgetOwner(); }

void MemoryStore::setState(MemoryVault vault, MemoryVaultState s) {
    (vault == MemoryVault::company ? company : personal).set(std::move(s));
}

// Takes both the server's list reply and the snapshot from writeCacheNow. Each part stands alone:
// a part that is missing leaves its current value, and a vault that is present replaces the old
// one as a whole, without merging.
void MemoryStore::applyListResponse(const Json &m) {
    ensureOwner();
    if (json_fields::has(m, "personal")) {
        MemoryVaultState s = MemoryVaultState::empty(MemoryVault::personal);
        s.notes = memoryNotesOf(json_fields::at(json_fields::at(m, "personal"), "notes"), MemoryVault::personal);
        s.loaded = true;
        personal.set(std::move(s));
    }
    if (json_fields::has(m, "company")) {
        const Json &c = json_fields::at(m, "company");
        MemoryVaultState s = MemoryVaultState::empty(MemoryVault::company);
        s.notes = memoryNotesOf(json_fields::at(c, "notes"), MemoryVault::company);
        for (const Json &f : asList(json_fields::at(c, "folders")))
            if (f.is_object()) s.folders << MemoryFolder::fromJson(f);
        s.canCreate = asBool(json_fields::at(c, "can_create"), false);
        s.loaded = true;
        company.set(std::move(s));
    }
    // An empty array clears the suggestions, while a missing one keeps them. The cached snapshot
    // has none, so reading it does not disturb those on screen.
    const Json &list = json_fields::at(m, "suggestions");
    if (list.is_array()) {
        QList<MemorySuggestion> next;
        for (const Json &e : list) {
            if (!e.is_object()) continue;
            MemorySuggestion s = MemorySuggestion::fromJson(e);
            if (s.id >= 1) next << s;
        }
        suggestions.set(std::move(next));
    }
    if (json_fields::has(m, "auto_suggest")) autoSuggest.set(asBool(json_fields::at(m, "auto_suggest"), false));
    // Both vaults are required because the cache stores both; after a reply with just one,
    // writeCacheNow could save the other as empty.
    if (json_fields::has(m, "personal") && json_fields::has(m, "company")) listApplied_ = true;
}

void MemoryStore::readCache() {
    const std::optional<Json> cached = readCacheOnce();
    // Once a whole list is in place the cache is no newer than it and must not overwrite it.
    if (!cached || listApplied_) return;
    // Notes fetched in full before the cache was read win over their cached copies.
    QList<MemoryNote> held = personal.value().notes;
    // Collected before the cached list is applied, as that replaces the notes of both vaults.
    held << company.value().notes;
    applyListResponse(*cached);
    // Written without persisting, since the cache was read a moment ago. A held note replaces its
    // cached copy in place, and one the cache lacks goes to the front.
    for (const MemoryNote &n : held) upsert(n, false);
}

// Does nothing when the signed-in user is no longer the owner, which would file one user's notes
// under another, or before a whole list was applied, which would replace a good snapshot with a
// partial one.
void MemoryStore::writeCacheNow() {
    const qint64 user = currentUser();
    if (user != owner() || !listApplied_) return;
    const auto notes = [](const MemoryVaultState &s) {
        Json list = Json::array();
        for (const MemoryNote &n : s.notes) list.push_back(n.toJson());
        return list;
    };
    Json folders = Json::array();
    for (const MemoryFolder &f : company.value().folders) folders.push_back(f.toJson());
    // The snapshot has the shape of the server's list reply so that applyListResponse can read it;
    // a key renamed here must be renamed there too.
    Json snapshot = Json::object();
    snapshot["personal"] = Json{{"notes", notes(personal.value())}};
    snapshot["company"] = Json{{"notes", notes(company.value())}, {"folders", std::move(folders)}, {"can_create", company.value().canCreate}};
    snapshot["auto_suggest"] = autoSuggest.value();
    writeCache(user, snapshot);
}

// A known note keeps its place in the list and a new one goes to the front. The reference s points
// into the current state, so the changed copy is completed before setState replaces what it refers
// to.
void MemoryStore::upsert(const MemoryNote &note, bool persist) {
    const MemoryVaultState &s = state(note.vault).value();
    QList<MemoryNote> next = s.notes;
    const auto it = std::find_if(next.begin(), next.end(), [&](const MemoryNote &n) { return n.id == note.id; });
    if (it != next.end()) *it = note;
    else next.prepend(note);
    setState(note.vault, s.copyWith(std::move(next)));
    if (persist) writeCacheNow();
}

// Changes the state in memory and leaves the cache alone; deleteNote writes it once the server has
// agreed.
void MemoryStore::remove(const MemoryNote &note) {
    const MemoryVaultState &s = state(note.vault).value();
    QList<MemoryNote> next;
    for (const MemoryNote &n : s.notes)
        if (n.id != note.id) next << n;
    setState(note.vault, s.copyWith(std::move(next)));
}

QCoro::Task<void> MemoryStore::load(bool force) {
    auto shared = sharedLoad(force, [this](qint64 owner) { return loadFor(owner); });
    co_await shared;
}

QCoro::Task<void> MemoryStore::loadFor(qint64 owner) {
    // The cache is read before the request goes out, so stored notes can be shown while the
    // listing is on its way.
    readCache();
    if (!stillOwner(owner)) co_return;
    auto call = memoryCall(memory_actions::list, Json{{"vault", "all"}, {"ui_lang", utf8(AppLang::apiLang())}});
    // The reply must be applied before the cache is written, because applying it is what sets
    // listApplied_ and fills the state that writeCacheNow copies.
    auto listing = listLoad<MemoryError>(owner, loading, error, std::move(call), [this](const Json &reply) {
        applyListResponse(reply);
        writeCacheNow();
    });
    co_await listing;
}

// Fetches one note and stores it in place of the copy held in the list. Refusals, transport
// failures and unusable replies all end in the same handler and leave as one MemoryError.
QCoro::Task<MemoryNote> MemoryStore::get(MemoryNote note) {
    ensureOwner();
    const qint64 owner = this->owner();
    std::exception_ptr failure;
    MemoryNote full;
    try {
        auto call = memoryCall(memory_actions::get, Json{{"vault", utf8(MemoryVaultName::wire(note.vault))},
                                                         {"id", note.id},
                                                         {"ui_lang", utf8(AppLang::apiLang())}});
        const Json reply = co_await call;
        // The user may have changed during the wait. Throwing here, ahead of upsert, keeps the
        // earlier user's note out of the new user's vault.
        if (!stillOwner(owner)) throw MemoryError(QStringLiteral("failed"));
        if (auto refused = MemoryError::fromBody(reply)) throw *refused;
        // The vault comes from the request, because MemoryNote::fromJson does not read it from the
        // reply.
        full = MemoryNote::fromJson(asMap(json_fields::at(reply, "note")), note.vault);
        if (full.id < 1) throw MemoryError(QStringLiteral("not_found"));
        upsert(full);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return full;
    const MemoryError e = MemoryError::fromApi(failure);
    // The server no longer has the note, so the local copy goes as well. The owner is checked
    // again because a "not_found" can also arrive as an exception, which skips the check after the
    // await.
    if (e.code == u"not_found" && stillOwner(owner)) remove(note);
    throw e;
}

// Every term must hit the title, a tag or the body, for 3, 2 and 1 points. For "#plan q1", a note
// titled "Plan" with the tag "q1" and "plan" in its body scores 3 + 1 for the first term and 2 for
// the second, 6 in all. One term without a hit rules the note out.
QList<MemoryNote> MemoryStore::searchLocal(const QList<MemoryNote> &notes, const QString &query) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    for (QString t : query.toLower().split(blanks, Qt::SkipEmptyParts)) {
        // One '#' is removed so that "#plan" also finds the word in titles and bodies. A lone '#'
        // leaves an empty term, which is skipped below.
        if (t.startsWith(u'#')) t.remove(0, 1);
        terms << t;
    }
    // A blank query returns all notes, whereas a query of just "#" has a term, if an empty one,
    // and finds nothing.
    if (terms.isEmpty()) return notes;
    struct Scored {
        int score;
        qsizetype at;
    };
    QList<Scored> hits;
    // Case-insensitive tests in place of lower-cased copies: no copy of a
    // 2 kB body per note and query, and a test stops at its first hit.
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const MemoryNote &n = notes[i];
        int score = 0;
        bool counted = false;
        for (const QString &term : terms) {
            if (term.isEmpty()) continue;
            int points = 0;
            if (n.title.contains(term, Qt::CaseInsensitive)) points += 3;
            if (std::any_of(n.tags.cbegin(), n.tags.cend(), [&](const QString &t) { return t.contains(term, Qt::CaseInsensitive); }))
                points += 2;
            if (n.body.contains(term, Qt::CaseInsensitive)) points += 1;
            if (points == 0) {
                score = 0;
                break;
            }
            score += points;
            counted = true;
        }
        if (counted && score > 0) hits.push_back({score, i});
    }
    // Equal scores keep the vault's order.
    std::stable_sort(hits.begin(), hits.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<MemoryNote> out;
    for (const Scored &h : hits) out << notes[h.at];
    return out;
}

QCoro::Task<QList<MemoryNote>> MemoryStore::search(MemoryVault vault, QString query) {
    ensureOwner();
    const qint64 owner = this->owner();
    const QString q = query.trimmed();
    // A copy, so the local search works on the notes as they were when the query was made.
    const QList<MemoryNote> notes = state(vault).value().notes;
    if (q.isEmpty()) co_return notes;
    // Worked out before the request so that it is ready as the answer if the server fails or
    // refuses.
    const QList<MemoryNote> local = searchLocal(notes, q);
    Json reply;
    try {
        auto call = memoryCall(memory_actions::search,
                               Json{{"vault", utf8(MemoryVaultName::wire(vault))}, {"q", utf8(q)}, {"ui_lang", utf8(AppLang::apiLang())}});
        reply = co_await call;
    } catch (...) {
        // Failures are not passed on: the same user gets the local hits, and after a change of
        // user the result is empty, since those hits belong to someone else.
        co_return stillOwner(owner) ? local : QList<MemoryNote>();
    }
    if (!stillOwner(owner)) co_return QList<MemoryNote>();
    if (MemoryError::fromBody(reply)) co_return local;
    // Read afresh after the wait, as notes may have been saved, fetched or removed in the
    // meantime.
    const MemoryVaultState &s = state(vault).value();
    QList<MemoryNote> out;
    QSet<qint64> taken;
    for (const Json &e : asList(json_fields::at(reply, "notes"))) {
        if (!e.is_object()) continue;
        const qint64 id = asInt(json_fields::at(e, "id"));
        if (id < 1 || taken.contains(id)) continue;
        const auto own = s.byId(id);
        // The held copy is preferred because it may contain the full body where the search result
        // has an excerpt.
        out << (own ? *own : MemoryNote::fromJson(e, vault));
        taken.insert(id);
    }
    // The server's hits come first in its own order, then the local ones it did not name: server
    // ids 5 and 2 with local ids 2 and 9 give 5, 2, 9.
    for (const MemoryNote &n : local)
        if (!taken.contains(n.id)) {
            out << n;
            taken.insert(n.id);
        }
    co_return out;
}

// The checks up to the folder right run on local state and throw before anything is sent. The
// vault changes only after the server returns the saved note, so a failed save leaves the list as
// it was.
QCoro::Task<MemoryNote> MemoryStore::save(MemorySaveRequest r) {
    ensureOwner();
    const qint64 owner = this->owner();
    const QString title = r.title.trimmed();
    if (title.isEmpty()) throw MemoryError(QStringLiteral("title_required"));
    const MemoryVaultState s = state(r.vault).value();
    // The same title is allowed in another folder, and the note's own id is exempt so that it can
    // be saved again under its title.
    if (const auto same = s.byTitle(title); same && same->id != r.id && same->folderId == r.folderId)
        throw MemoryError(QStringLiteral("title_taken"));
    const auto existing = r.id > 0 ? s.byId(r.id) : std::nullopt;
    // An editable note may be saved where it is even if its folder is not editable. Moving it, or
    // creating a note, needs the right to the target folder.
    const bool staysPut = existing && existing->canEdit && existing->folderId == r.folderId;
    if (r.vault == MemoryVault::company && !s.canEditFolder(r.folderId) && !staysPut) throw MemoryError(QStringLiteral("forbidden"));
    Json params{{"vault", utf8(MemoryVaultName::wire(r.vault))}};
    // Ids of 0 are left out here and for the source fields below. folder_id is always sent,
    // because 0 is a real choice there: no folder.
    if (r.id > 0) params["id"] = r.id;
    params["title"] = utf8(title);
    params["body"] = utf8(r.body);
    params["tags"] = memoryJsonList(normalizeMemoryTags(r.tags));
    // Links are derived from the very body being sent, so the two agree.
    params["links"] = memoryJsonList(extractMemoryLinks(r.body));
    params["folder_id"] = r.folderId;
    if (!r.baseUpdatedAt.isEmpty()) params["base_updated_at"] = utf8(r.baseUpdatedAt);
    if (r.sourceConversationId > 0) params["source_conversation_id"] = r.sourceConversationId;
    if (r.sourceMessageId > 0) params["source_message_id"] = r.sourceMessageId;
    params["ui_lang"] = utf8(AppLang::apiLang());
    std::exception_ptr failure;
    MemoryNote note;
    try {
        auto call = memoryCall(memory_actions::save, std::move(params));
        const Json reply = co_await call;
        if (!stillOwner(owner)) throw MemoryError(QStringLiteral("failed"));
        if (auto refused = MemoryError::fromBody(reply)) throw *refused;
        note = MemoryNote::fromJson(asMap(json_fields::at(reply, "note")), r.vault);
        if (note.id < 1) throw MemoryError(QStringLiteral("failed"));
        // Stores the server's version and not the request, which gives a new note its id.
        upsert(note);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MemoryError::fromApi(failure);
    co_return note;
}

QCoro::Task<void> MemoryStore::deleteNote(MemoryNote note) {
    // Refused before the list is touched, so there is nothing to undo.
    if (!note.canEdit) throw MemoryError(QStringLiteral("forbidden"));
    ensureOwner();
    const qint64 owner = this->owner();
    // The old list is kept with the note's position, so that a failed delete can put the note back
    // where it was.
    const QList<MemoryNote> before = state(note.vault).value().notes;
    qsizetype at = -1;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i].id == note.id) {
            at = i;
            break;
        }
    remove(note);
    auto sending = sendChecked<MemoryError>(memoryCall(memory_actions::remove, Json{{"vault", utf8(MemoryVaultName::wire(note.vault))}, {"id", note.id}}));
    const std::exception_ptr failure = (co_await sending).failure;
    if (!failure) {
        // The cache is written only after the server has agreed, so until then it still holds the
        // note.
        if (stillOwner(owner)) writeCacheNow();
        co_return;
    }
    // at is -1 when the note was not in the list, and then there is nothing to restore.
    if (stillOwner(owner) && at >= 0) {
        const MemoryVaultState &s = state(note.vault).value();
        // A list reply during the wait may have brought the note back already; inserting it again
        // would duplicate it.
        if (!s.byId(note.id)) {
            QList<MemoryNote> next = s.notes;
            // The list may have shrunk while waiting: position 5 in a list of 3 becomes 3, the
            // end. The copy from the old list is restored, not the caller's argument, which may
            // differ from it.
            next.insert(std::clamp<qsizetype>(at, 0, next.size()), before[at]);
            setState(note.vault, s.copyWith(std::move(next)));
        }
    }
    throw MemoryError::fromApi(failure);
}

QCoro::Task<MemoryNote> MemoryStore::approve(MemorySuggestion suggestion) {
    ensureOwner();
    // Only the company vault has folder rights to check; a personal suggestion goes straight to
    // the server.
    if (suggestion.vault == MemoryVault::company && !company.value().canEditFolder(suggestion.folderId))
        throw MemoryError(QStringLiteral("forbidden"));
    const qint64 owner = this->owner();
    std::exception_ptr failure;
    MemoryNote note;
    try {
        auto call = memoryCall(memory_actions::approve, Json{{"id", suggestion.id},
                                                             {"vault", utf8(MemoryVaultName::wire(suggestion.vault))},
                                                             {"folder_id", suggestion.folderId},
                                                             {"ui_lang", utf8(AppLang::apiLang())}});
        const Json reply = co_await call;
        if (!stillOwner(owner)) throw MemoryError(QStringLiteral("failed"));
        if (auto refused = MemoryError::fromBody(reply)) throw *refused;
        note = MemoryNote::fromJson(asMap(json_fields::at(reply, "note")), suggestion.vault);
        if (note.id < 1) throw MemoryError(QStringLiteral("failed"));
        // The suggestion leaves the list only once a valid note is in hand. The list is read after
        // the wait, so suggestions that arrived in between are kept.
        QList<MemorySuggestion> rest;
        for (const MemorySuggestion &x : suggestions.value())
            if (x.id != suggestion.id) rest << x;
        suggestions.set(std::move(rest));
        upsert(note);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MemoryError::fromApi(failure);
    co_return note;
}

// Hides the suggestion at once and puts it back if the server does not accept the dismissal.
QCoro::Task<void> MemoryStore::dismiss(MemorySuggestion suggestion) {
    ensureOwner();
    const qint64 owner = this->owner();
    const QList<MemorySuggestion> kept = suggestions.value();
    QList<MemorySuggestion> rest;
    for (const MemorySuggestion &x : kept)
        if (x.id != suggestion.id) rest << x;
    suggestions.set(std::move(rest));
    auto sending = sendChecked<MemoryError>(memoryCall(memory_actions::dismiss, Json{{"id", suggestion.id}}));
    const std::exception_ptr failure = (co_await sending).failure;
    if (!failure) co_return;
    if (stillOwner(owner)) {
        QList<MemorySuggestion> now = suggestions.value();
        // Guards against a duplicate, as a list reply may have restored the suggestion during the
        // wait.
        if (std::none_of(now.cbegin(), now.cend(), [&](const MemorySuggestion &x) { return x.id == suggestion.id; })) {
            qsizetype at = 0;
            for (qsizetype i = 0; i < kept.size(); ++i)
                if (kept[i].id == suggestion.id) {
                    at = i;
                    break;
                }
            // With 7, 8, 9 before and 8 dismissed, at is 1 and the list becomes 7, 8, 9 again. The
            // clamp covers a list that has become shorter, and a suggestion that was not listed
            // before goes to the front.
            now.insert(std::clamp<qsizetype>(at, 0, now.size()), suggestion);
            suggestions.set(std::move(now));
        }
    }
    throw MemoryError::fromApi(failure);
}

QCoro::Task<void> MemoryStore::setAutoSuggest(bool on) {
    ensureOwner();
    const qint64 owner = this->owner();
    // Remembered before the switch shows its new position, so that a failed request can set it
    // back.
    const bool kept = autoSuggest.value();
    autoSuggest.set(on);
    auto sending = sendChecked<MemoryError>(memoryCall(memory_actions::settings, Json{{"auto_suggest", on ? 1 : 0}}));
    const std::exception_ptr failure = (co_await sending).failure;
    if (!failure) co_return;
    // Restored only for the same user; the error is thrown in either case so that the caller
    // learns of it.
    if (stillOwner(owner)) autoSuggest.set(kept);
    throw MemoryError::fromApi(failure);
}

} // namespace zelto
