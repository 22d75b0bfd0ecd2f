#pragma once
// The website-chat status group of a compact filter bar: one option per
// status bucket with its count, "pending" highlighted.

#include "zelto/core/remembered_filters.h"
#include "zelto/widgets/filter_bar.h"

#include <functional>

namespace zelto {

FilterGroupSpec siteStatusGroupSpec(const SiteBucketCounts &counts, const QString &current,
                                    std::function<void(const QString &)> onChange);

} // namespace zelto
