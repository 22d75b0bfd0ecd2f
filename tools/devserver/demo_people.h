#pragma once
// The demo's waiting queue beyond the first visitors: one waiting item of
// each outside kind (website, supplier and client portals, DX client and a
// plain portal), pending and answered, with names, companies, codes,
// assignees and previews, so every card form shows up.

#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <map>

namespace devserver {

// Adds the items to `visitors` (thread id -> queue item); keeps existing threads.
void addDemoQueueItems(std::map<qint64, nlohmann::ordered_json> &visitors);

} // namespace devserver
