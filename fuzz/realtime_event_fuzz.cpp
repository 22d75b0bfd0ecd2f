// The realtime dispatcher's reading of one event over arbitrary JSON: nothing
// may throw or crash, and what it decides is consistent with what it read.

#include "zelto/core/realtime_event.h"

#include "framework/json_parse.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *what, const zelto::Json &event) {
    // The replace handler keeps dump() from throwing on invalid UTF-8, which would hide the failed
    // check.
    std::fprintf(stderr, "realtime_event_fuzz: %s\n%s\n", what,
                 event.dump(-1, ' ', false, zelto::Json::error_handler_t::replace).c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const zelto::Json event = framework::parseOutsideJson<zelto::Json>(reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + size);
    if (event.is_discarded()) return 0;
    using A = zelto::RealtimeEvent::Action;
    const zelto::RealtimeEvent e = zelto::readRealtimeEvent(event, 7);
    if (!e.data || !e.data->is_object()) fail("data is not an object", event);
    // A missing id counts as 0, so the tests below treat it like an id that is not positive.
    const qint64 conv = e.conversationId.value_or(0);
    switch (e.action) {
    case A::RemoveConversations:
        // The event's own conversation must come first: for conversation 12, the list 12, 15
        // passes and 15, 12 fails. A missing id with a leading 0 passes here but is caught by the
        // loop.
        if (e.removedIds.isEmpty() || e.removedIds.first() != conv) fail("removal without its conversation", event);
        for (qint64 id : e.removedIds)
            if (id <= 0) fail("removal of an id below 1", event);
        break;
    case A::MessageDeleted:
    case A::SyncConversation:
        if (conv <= 0) fail("a conversation action without a conversation", event);
        break;
    case A::AgentStream:
        // A stream carries its conversation in a field of its own, so conv is not consulted.
        if (e.streamConversationId <= 0) fail("a stream without its conversation", event);
        break;
    case A::RefreshWorkspace:
        if (conv > 0) fail("a workspace refresh for a conversation event", event);
        break;
    default: break;
    }
    // Zero is accepted for both positions; only negative values fail.
    if (e.read && (e.read->seenUpTo < 0 || e.read->messageId < 0)) fail("negative read positions", event);
    if (!e.user.is_object() || !e.location.is_object() || !e.rich.is_object() || !e.attachmentMedia.is_object())
        fail("a map that is not a map", event);
    return 0;
}
