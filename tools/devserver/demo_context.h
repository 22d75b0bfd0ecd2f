#pragma once
// The demo's business contexts: conversations attached to work orders,
// quotes and production jobs (sectors, audiences, participants, codes), the
// active demands the creator sheet searches, the portal threads waiting in
// the queue, and the context actions: context_list, context_resolve,
// context_search and context_create (refusing a demand that already has a
// conversation with "context_already_exists").

#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <map>
#include <optional>

namespace devserver {

// The answer to a context action, or none for other actions.
std::optional<testing_support::FakeResponse> demoContextAnswer(const QString &action,
                                                               const testing_support::RecordedRequest &request);

// Adds the portal threads of the context tab to `visitors` (thread id -> queue item).
void addContextQueueItems(std::map<qint64, nlohmann::ordered_json> &visitors);

} // namespace devserver
