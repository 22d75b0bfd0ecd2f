#pragma once
// Address and token of the realtime connection.

#include "zelto/core/models/json_read.h"

#include <QString>

#include <optional>

namespace zelto {

struct RealtimeConfig {
    static constexpr qint64 kDefaultTokenTtlSeconds = 3600;

    QString url;
    QString token;
    qint64 tokenTtlSeconds = kDefaultTokenTtlSeconds;

    // None when the address or the token is empty.
    static std::optional<RealtimeConfig> fromJson(const Json &v);
    Json toJson() const;
};

} // namespace zelto
