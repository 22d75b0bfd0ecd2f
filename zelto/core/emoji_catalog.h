#pragma once
// The emoji picker's catalogue: the categories of the asset
// "assets/emoji/emoji.json" (loaded once, decoded in a worker), the search by
// names and keywords in several languages at once, and the user's recent and
// favourite emoji kept in the preferences.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelto {

struct EmojiEntry {
    QString emoji;
    // Language code to names text: the name, then keywords, separated by "|".
    QMap<QString, QString> names;
    // The name in `lang`, else in English, else empty.
    QString name(const QString &lang) const;

    // Each language's parts, folded once at load (for the search).
    struct Folded {
        QString lang;
        QString all;  // the whole names text, folded
        QStringList parts;
    };
    QList<Folded> folded;
};

struct EmojiCategory {
    QString id;
    QList<EmojiEntry> emoji;
};

class EmojiCatalog {
public:
    static constexpr int kMaxRecent = 36;
    static constexpr int kMaxResults = 120;

    static EmojiCatalog &I();
    EmojiCatalog(const EmojiCatalog &) = delete;
    EmojiCatalog &operator=(const EmojiCatalog &) = delete;

    // Tells its listeners after a load and after every change of recent or favorites.
    framework::Observable<std::uint64_t> &changes() { return changes_; }

    // Replaced, never changed in place.
    const QList<EmojiCategory> &categories() const { return categories_; }
    const QStringList &recent() const { return recent_; }
    const QStringList &favorites() const { return favorites_; }
    // The first load has finished (whether the asset could be read or not).
    bool loaded() const { return loaded_; }

    // The one load of the process: the first call starts it, every call waits for it.
    QCoro::Task<void> load();
    std::optional<EmojiEntry> entry(const QString &emoji) const;
    // Up to kMaxResults entries: name prefixes first, then word prefixes, then any match.
    QList<EmojiEntry> search(const QString &query) const;
    // Lower case, Latin accents removed.
    static QString fold(const QString &text);

    QCoro::Task<void> markUsed(QString emoji);
    // Whether the emoji is a favourite afterwards.
    QCoro::Task<bool> toggleFavorite(QString emoji);

    // Reads the categories of an asset's bytes (runs in the worker). Throws
    // std::runtime_error for a text that is not the asset's format.
    static QList<EmojiCategory> parse(const QByteArray &bytes);

    // For tests: another asset file, and back to the state before any load.
    void setAssetPathForTesting(const QString &path);
    void resetForTesting();

private:
    EmojiCatalog();
    void notify() { changes_.set(changes_.value() + 1); }
    QCoro::Task<void> runLoad(std::shared_ptr<QPromise<void>> done);
    void applyCategories(QList<EmojiCategory> categories);

    QList<EmojiCategory> categories_;
    QHash<QString, EmojiEntry> index_;
    QStringList recent_;
    QStringList favorites_;
    bool loaded_ = false;
    std::optional<QFuture<void>> loading_;
    QString assetPath_;
    std::uint64_t generation_ = 0;
    framework::Observable<std::uint64_t> changes_;
};

} // namespace zelto
