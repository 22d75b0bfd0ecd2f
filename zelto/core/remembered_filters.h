#pragma once
// Filters that a list remembers per signed-in user, and the website-chat
// status filter shared by the website tab ("site") and the context tab's
// outside conversations ("portal"). Values live in the preferences under
// K + "_" + U (and K + "_filter_" + U for the status filter), U being the
// signed-in user's id or 0.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zelto {

// The stored value of `key` when it is one of `allowed`, else `fallback`.
QString rememberedFilter(const QString &key, const QString &fallback, const QStringList &allowed);
// Stores `value` under `key` for the signed-in user.
void rememberFilter(const QString &key, const QString &value);

// The five status buckets in their order: "pending", "active", "resolved", "archived", "all".
const QStringList &siteBuckets();

// Counts per bucket: the five in order, then any other name in the order first seen.
class SiteBucketCounts {
public:
    int count(const QString &bucket) const;
    void add(const QString &bucket, int n = 1);
    const std::vector<std::pair<QString, int>> &entries() const { return entries_; }
    bool operator==(const SiteBucketCounts &) const = default;

private:
    std::vector<std::pair<QString, int>> entries_;
};

// The counts of the buckets of the conversations shown ("all" is the list's length).
SiteBucketCounts countSiteBuckets(const QStringList &bucketOfEach);
// The bucket to filter by: the stored one when it is a bucket, else
// "pending" while any is pending, else "active".
QString siteFilterEffective(const QString &key, const SiteBucketCounts &counts);
// Stores the chosen bucket of `key`.
void siteFilterSave(const QString &key, const QString &bucket);
// "Pending", "In progress", "Closed", "Archived", and "All" for any other text.
QString siteFilterLabel(const QString &bucket);

} // namespace zelto
