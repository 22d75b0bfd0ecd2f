/*
 * Reads and writes the two-member map of an assistant; a map whose user id reads below 1 gives no
 * record, so what was read has a positive id.
 */
#include "zelto/core/models/assistant_agent.h"

#include "zelto/core/models/record_fields.h"

namespace zelto {

std::optional<AssistantAgent> AssistantAgent::fromJson(const Json &v) {
    const Json &m = asMap(v);
    const qint64 userId = asInt(fields::at(m, "user_id"));
    if (userId < 1) return std::nullopt;
    return AssistantAgent{userId, asStr(fields::at(m, "name"))};
}

Json AssistantAgent::toJson() const {
    Json out = Json::object();
    out["user_id"] = userId;
    out["name"] = name.toStdString();
    return out;
}

} // namespace zelto
