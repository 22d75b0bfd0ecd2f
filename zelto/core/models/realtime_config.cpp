/*
 * Turns a server map into a connection record and back: a map without address or token yields no
 * record, and a written record can be read again because "url" is accepted beside "node_url".
 */
#include "zelto/core/models/realtime_config.h"

#include "zelto/core/models/record_fields.h"

namespace zelto {

std::optional<RealtimeConfig> RealtimeConfig::fromJson(const Json &v) {
    const Json &m = asMap(v);
    RealtimeConfig c;
    c.url = asStr(fields::firstPresent(m, {"node_url", "url"}));
    c.token = asStr(fields::at(m, "token"));
    if (c.url.isEmpty() || c.token.isEmpty()) return std::nullopt;
    c.tokenTtlSeconds = asInt(fields::at(m, "token_ttl_seconds"), kDefaultTokenTtlSeconds);
    return c;
}

Json RealtimeConfig::toJson() const {
    Json out = Json::object();
    out["url"] = url.toStdString();
    out["token"] = token.toStdString();
    out["token_ttl_seconds"] = tokenTtlSeconds;
    return out;
}

} // namespace zelto
