/*
 * Keeps the emoji of the bundled asset in memory and answers lookups and ranked searches from
 * there, along with the recent and favourite lists. load() starts a single runLoad() that all
 * callers await; it parses on a worker, then fills the lists and notifies. markUsed() and
 * toggleFavorite() change the list in memory, notify, and then store it. A generation number lets
 * a reset discard a load that is still running.
 */
#include "zelto/core/emoji_catalog.h"

#include "framework/task.h"
#include "framework/workers.h"
#include "platform/preferences.h"
#include "zelto/l10n/app_lang.h"

#include <QCoroFuture>
#include <QFile>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zelto {

namespace {

Q_LOGGING_CATEGORY(lcEmoji, "zelto-emoji")

const QString kEmojiAsset = QStringLiteral(":/assets/emoji/emoji.json");
const QString kRecentKey = QStringLiteral("emoji_recent_v1");
const QString kFavoritesKey = QStringLiteral("emoji_favorites_v1");

using EmojiJson = nlohmann::json;

// The reference points into `object` and is valid only as long as that is. Like the other helpers
// it reports a wrong shape by throwing, which parseAsset() turns into a text.
const EmojiJson &member(const EmojiJson &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error(std::string("missing \"") + key + "\"");
    return *it;
}

QString textOf(const EmojiJson &v, const char *what) {
    if (!v.is_string()) throw std::runtime_error(std::string(what) + " is not a text");
    return QString::fromStdString(v.get<std::string>());
}

// Takes a pair such as ["x", {"en": "Big Cat|Pet"}]. The names are kept as written for display and
// also folded once here, giving the parts "big cat" and "pet", so that search() need not fold them
// for each query.
EmojiEntry entryOf(const EmojiJson &pair) {
    if (!pair.is_array() || pair.size() != 2 || !pair[1].is_object())
        throw std::runtime_error("an emoji is not a pair of a character and its names");
    EmojiEntry e;
    e.emoji = textOf(pair[0], "an emoji character");
    for (const auto &[lang, names] : pair[1].items()) {
        const QString code = QString::fromStdString(lang);
        const QString text = textOf(names, "a names text");
        e.names.insert(code, text);
        const QString all = EmojiCatalog::fold(text);
        e.folded.append({code, all, all.split(QLatin1Char('|'))});
    }
    return e;
}

// An empty `error` means success.
struct ParsedAsset {
    QList<EmojiCategory> categories;
    QString error;
};

// Runs on a worker thread and hands failures back as a value. One malformed entry fails the whole
// asset; no partial list is returned.
ParsedAsset parseAsset(const QByteArray &bytes) {
    try {
        return {EmojiCatalog::parse(bytes), {}};
    } catch (const std::exception &e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}

// Part `part` begins with `q` or has a word (after a single blank) that does.
bool wordStarts(const QString &part, const QString &q, bool spaced) {
    if (part.startsWith(q)) return true;
    // A query with a blank counts only at the beginning of a part, not at a later word.
    if (spaced) return false;
    // For "cat" in "big cat" the hit at 4 follows a blank and counts; in "bobcat" the hit at 3
    // follows a "b", no other is found, and the loop ends.
    for (qsizetype i = part.indexOf(q, 1); i > 0; i = part.indexOf(q, i + 1))
        if (part.at(i - 1) == QLatin1Char(' ')) return true;
    return false;
}

} // namespace

// English steps in only when the language is missing altogether; an empty text for it stays empty.
// The display name is what stands before the first "|".
QString EmojiEntry::name(const QString &lang) const {
    QString text = names.value(lang);
    if (!names.contains(lang)) text = names.value(QStringLiteral("en"));
    return text.section(QLatin1Char('|'), 0, 0);
}

// Created on first use and not deleted, so references to it hold until the process ends.
EmojiCatalog &EmojiCatalog::I() {
    static EmojiCatalog *instance = new EmojiCatalog();
    return *instance;
}

EmojiCatalog::EmojiCatalog() : assetPath_(kEmojiAsset) {}

// The two tables run in parallel: a character's position in `from` picks its plain letter in `to`,
// so both must keep the same length and order. "Ação" becomes "ação" in lower case, then "acao".
QString EmojiCatalog::fold(const QString &text) {
    static const QString from = QStringLiteral("áàâãäåçéèêëíìîïñóòôõöúùûüýÿ");
    static const QString to = QStringLiteral("aaaaaaceeeeiiiinooooouuuuyy");
    QString out = text.toLower();
    for (QChar &c : out) {
        if (c.unicode() < 0xC0) continue;
        const qsizetype i = from.indexOf(c);
        if (i >= 0) c = to.at(i);
    }
    return out;
}

QList<EmojiCategory> EmojiCatalog::parse(const QByteArray &bytes) {
    // With exceptions turned off the parser returns a discarded value for bad JSON, which the next
    // line turns into this function's own error.
    const EmojiJson doc = EmojiJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error("the asset is not JSON");
    if (!doc.is_object()) throw std::runtime_error("the asset is not an object");
    const EmojiJson &list = member(doc, "categories");
    if (!list.is_array()) throw std::runtime_error("\"categories\" is not a list");
    QList<EmojiCategory> out;
    for (const EmojiJson &c : list) {
        if (!c.is_object()) throw std::runtime_error("a category is not an object");
        EmojiCategory category;
        category.id = textOf(member(c, "id"), "a category id");
        const EmojiJson &emoji = member(c, "emoji");
        if (!emoji.is_array()) throw std::runtime_error("a category's \"emoji\" is not a list");
        for (const EmojiJson &pair : emoji) category.emoji.append(entryOf(pair));
        out.append(std::move(category));
    }
    return out;
}

QCoro::Task<void> EmojiCatalog::load() {
    EmojiCatalog &self = I();
    // The future is set before the work starts, so a caller arriving meanwhile joins the same run.
    // It stays set afterwards, even after a failure: later calls return without reading again.
    if (!self.loading_) {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        self.loading_ = done->future();
        framework::detach(self.runLoad(done), QStringLiteral("emoji catalogue"));
    }
    // A copy, so a reset that clears loading_ does not disturb this wait.
    QFuture<void> finished = *self.loading_;
    co_await finished;
}

QCoro::Task<void> EmojiCatalog::runLoad(std::shared_ptr<QPromise<void>> done) {
    EmojiCatalog &self = I();
    // Taken before the first suspension, to notice a reset that happens during the parsing.
    const std::uint64_t generation = self.generation_;
    ParsedAsset parsed;
    QFile file(self.assetPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        parsed.error = QStringLiteral("%1: %2").arg(self.assetPath_, file.errorString());
    } else {
        // The file is read on the calling thread; only the parsing moves to the worker.
        QFuture<ParsedAsset> work = QtConcurrent::run(framework::workers(), parseAsset, file.readAll());
        parsed = co_await work;
    }
    // A stale run leaves the catalogue alone but still finishes its promise below, so its callers
    // do not hang.
    if (generation == self.generation_) {
        if (!parsed.error.isEmpty()) qCWarning(lcEmoji).noquote() << parsed.error;
        // After an error the list is empty, yet the catalogue counts as loaded and listeners are
        // told.
        self.applyCategories(std::move(parsed.categories));
        try {
            // Where nothing is stored the list in memory stays as it is.
            self.recent_ = platform::Preferences::I().getStringList(kRecentKey).value_or(self.recent_);
            self.favorites_ = platform::Preferences::I().getStringList(kFavoritesKey).value_or(self.favorites_);
        } catch (const std::exception &) {
        }
        self.loaded_ = true;
        self.notify();
    }
    done->finish();
}

// The index is built before the list is moved away. An emoji listed twice is found by its last
// entry.
void EmojiCatalog::applyCategories(QList<EmojiCategory> categories) {
    QHash<QString, EmojiEntry> index;
    for (const EmojiCategory &c : categories)
        for (const EmojiEntry &e : c.emoji) index.insert(e.emoji, e);
    categories_ = std::move(categories);
    index_ = std::move(index);
}

std::optional<EmojiEntry> EmojiCatalog::entry(const QString &emoji) const {
    const auto it = index_.constFind(emoji);
    if (it == index_.cend()) return std::nullopt;
    return *it;
}

// Ranks each entry by its best match in any of the languages: 0 when the first name begins with
// the query, 1 when a name or a word in one does, 2 when it occurs elsewhere. For "cat", "cat|pet"
// gets 0, "big cat" 1 and "bobcat" 2. A blank query finds nothing.
QList<EmojiEntry> EmojiCatalog::search(const QString &query) const {
    const QString q = fold(query.trimmed());
    if (q.isEmpty()) return {};
    QStringList langs;
    for (const QString &l : {AppLang::current(), AppLang::baseCode(), QStringLiteral("pt"), QStringLiteral("ja"),
                             QStringLiteral("en")})
        if (!langs.contains(l)) langs << l;
    const bool spaced = q.contains(QLatin1Char(' '));
    // Pointers into categories_, which stays unchanged during the call; entries are copied only
    // once they make the result.
    QList<const EmojiEntry *> ranked[3];
    for (const EmojiCategory &c : categories_) {
        for (const EmojiEntry &e : c.emoji) {
            int rank = 3;
            for (const QString &lang : langs) {
                const EmojiEntry::Folded *f = nullptr;
                for (const EmojiEntry::Folded &x : e.folded)
                    if (x.lang == lang) f = &x;
                // No part can hold the query when the whole text does not.
                if (!f || !f->all.contains(q)) continue;
                // No better rank exists, so the remaining languages are skipped.
                if (f->parts.first().startsWith(q)) {
                    rank = 0;
                    break;
                }
                // At rank 1 only a first name could still improve the entry, so its parts need no
                // scan.
                if (rank > 1) {
                    bool word = false, any = false;
                    for (const QString &part : f->parts) {
                        if (wordStarts(part, q, spaced)) word = true;
                        else if (part.contains(q)) any = true;
                        if (word) break;
                    }
                    if (word) rank = 1;
                    else if (rank == 3 && any) rank = 2;
                }
            }
            if (rank < 3) ranked[rank].append(&e);
        }
    }
    QList<EmojiEntry> out;
    // Better ranks come first, and within a rank the order of the catalogue is kept; the limit
    // cuts off the weakest matches.
    for (const auto &group : ranked)
        for (const EmojiEntry *e : group) {
            if (out.size() >= kMaxResults) return out;
            out.append(*e);
        }
    return out;
}

// Moves the emoji to the front without doubling it: with A, B, C in the list, using C gives C, A,
// B. Beyond kMaxRecent the oldest fall off.
QCoro::Task<void> EmojiCatalog::markUsed(QString emoji) {
    EmojiCatalog &self = I();
    QStringList next{emoji};
    for (const QString &e : self.recent_)
        if (e != emoji && next.size() < kMaxRecent) next << e;
    self.recent_ = std::move(next);
    self.notify();
    // When storing fails, the new order still holds in memory.
    try {
        platform::Preferences::I().setStringList(kRecentKey, self.recent_);
    } catch (const std::exception &) {
    }
    co_return;
}

// Returns true when the emoji was added, at the end of the list, and false when it was removed.
QCoro::Task<bool> EmojiCatalog::toggleFavorite(QString emoji) {
    EmojiCatalog &self = I();
    QStringList next = self.favorites_;
    const bool add = !next.contains(emoji);
    if (add) next << emoji;
    else next.removeAll(emoji);
    self.favorites_ = std::move(next);
    self.notify();
    try {
        platform::Preferences::I().setStringList(kFavoritesKey, self.favorites_);
    } catch (const std::exception &) {
    }
    co_return add;
}

// Call it before load(), which reads the path when it starts; an empty path brings back the
// bundled asset.
void EmojiCatalog::setAssetPathForTesting(const QString &path) { assetPath_ = path.isEmpty() ? kEmojiAsset : path; }

void EmojiCatalog::resetForTesting() {
    // Makes a load still in progress drop its result instead of refilling the lists cleared here.
    // The stored preferences are not touched.
    ++generation_;
    categories_ = {};
    index_ = {};
    recent_ = {};
    favorites_ = {};
    loaded_ = false;
    loading_.reset();
    assetPath_ = kEmojiAsset;
}

} // namespace zelto
