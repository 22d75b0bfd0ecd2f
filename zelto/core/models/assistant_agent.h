#pragma once
// The AI assistant the company offers in a direct conversation.

#include "zelto/core/models/json_read.h"

#include <QString>

#include <optional>

namespace zelto {

struct AssistantAgent {
    qint64 userId = 0;
    QString name;

    // None when "user_id" reads below 1.
    static std::optional<AssistantAgent> fromJson(const Json &v);
    Json toJson() const;
};

} // namespace zelto
