/*
 * Stores list filters in the preferences per user and works out the status filter of website
 * chats. Reading checks the stored text against the permitted values, while saving writes it
 * unchecked, so a stale value is harmlessly passed over. countSiteBuckets supplies the counts from
 * which siteFilterEffective picks its default.
 */
#include "zelto/core/remembered_filters.h"

#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "platform/preferences.h"

namespace zelto {

namespace {

// For user 42 and key "site", the infix "_" gives "site_42" and "_filter_" gives "site_filter_42".
// The user is looked up on each call, so a change of user changes the key.
QString userKey(const QString &key, const char *infix) {
    const auto &user = Session::I().user();
    return key + QLatin1String(infix) + QString::number(user ? user->id : 0);
}

} // namespace

QString rememberedFilter(const QString &key, const QString &fallback, const QStringList &allowed) {
    const std::optional<QString> stored = platform::Preferences::I().getString(userKey(key, "_"));
    return stored && allowed.contains(*stored) ? *stored : fallback;
}

void rememberFilter(const QString &key, const QString &value) { platform::Preferences::I().setString(userKey(key, "_"), value); }

const QStringList &siteBuckets() {
    static const QStringList buckets = {QStringLiteral("pending"), QStringLiteral("active"), QStringLiteral("resolved"),
                                        QStringLiteral("archived"), QStringLiteral("all")};
    return buckets;
}

int SiteBucketCounts::count(const QString &bucket) const {
    for (const auto &[name, n] : entries_)
        if (name == bucket) return n;
    return 0;
}

void SiteBucketCounts::add(const QString &bucket, int n) {
    for (auto &[name, count] : entries_)
        if (name == bucket) {
            count += n;
            return;
        }
    entries_.emplace_back(bucket, n);
}

SiteBucketCounts countSiteBuckets(const QStringList &bucketOfEach) {
    SiteBucketCounts counts;
    // Adding zeros first fixes the order and keeps empty buckets in the entries. For "active",
    // "active", "x" the result is pending 0, active 2, resolved 0, archived 0, all 3, x 1.
    for (const QString &bucket : siteBuckets()) counts.add(bucket, 0);
    const QString all = QStringLiteral("all");
    for (const QString &name : bucketOfEach) {
        counts.add(name);
        counts.add(all);
    }
    return counts;
}

QString siteFilterEffective(const QString &key, const SiteBucketCounts &counts) {
    const std::optional<QString> stored = platform::Preferences::I().getString(userKey(key, "_filter_"));
    // A stored choice wins even when its bucket is empty; the counts matter only without a valid
    // one.
    if (stored && siteBuckets().contains(*stored)) return *stored;
    return counts.count(QStringLiteral("pending")) >= 1 ? QStringLiteral("pending") : QStringLiteral("active");
}

void siteFilterSave(const QString &key, const QString &bucket) {
    platform::Preferences::I().setString(userKey(key, "_filter_"), bucket);
}

QString siteFilterLabel(const QString &bucket) {
    if (bucket == u"pending") return tr("Pendentes", "未対応", "Pending");
    if (bucket == u"active") return tr("Em andamento", "対応中", "In progress");
    if (bucket == u"resolved") return tr("Encerrados", "完了", "Closed");
    if (bucket == u"archived") return tr("Arquivados", "アーカイブ", "Archived");
    return tr("Todos", "すべて", "All");
}

} // namespace zelto
