/*
 * Turns the site bucket counts into a filter group that keeps no state of its own: the caller
 * passes the current choice and hears of changes through onChange, with "all" as the default.
 */
#include "zelto/screens/home/site_status_group.h"

namespace zelto {

FilterGroupSpec siteStatusGroupSpec(const SiteBucketCounts &counts, const QString &current,
                                    std::function<void(const QString &)> onChange) {
    FilterGroupSpec spec;
    spec.id = QStringLiteral("status");
    spec.title = fbStatus();
    for (const QString &bucket : siteBuckets())
        spec.options.append(
            FilterOpt{bucket, siteFilterLabel(bucket), counts.count(bucket), bucket == QLatin1String("pending")});
    spec.value = current;
    spec.defaultValue = QStringLiteral("all");
    spec.onChange = std::move(onChange);
    return spec;
}

} // namespace zelto
