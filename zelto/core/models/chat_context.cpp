/*
 * Reads the business record's values straight from the held map. Nothing is kept between calls, so
 * each call looks its member up and converts it again. `raw` is dereferenced unchecked: whoever
 * fills a ChatContext must give it a map and not a null pointer.
 */
#include "zelto/core/models/chat_context.h"

namespace zelto {

using fields::at;

qint64 ChatContext::id() const { return asInt(at(*raw, "id")); }
QString ChatContext::type() const { return asStr(at(*raw, "type")); }
QString ChatContext::title() const { return asStr(at(*raw, "title")); }
QString ChatContext::code() const { return asStr(at(*raw, "code")); }
QString ChatContext::entityUrl() const { return asStr(at(*raw, "entity_url")); }
QString ChatContext::clientName() const { return asStr(at(*raw, "client_name")); }
QString ChatContext::dueDate() const { return asStr(at(*raw, "due_date")); }
QString ChatContext::status() const { return asStr(at(*raw, "status")); }
qint64 ChatContext::participantCount() const { return asInt(at(*raw, "participant_count")); }
QString ChatContext::audience() const { return asStr(at(*raw, "audience")); }
QString ChatContext::sector() const { return asStr(at(*raw, "sector")); }

} // namespace zelto
