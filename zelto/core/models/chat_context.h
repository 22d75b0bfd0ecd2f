#pragma once
// The business record a context conversation is attached to (a case, a quote,
// a production order...): the conversation's "context" map, read on demand.

#include "zelto/core/models/record_fields.h"

namespace zelto {

struct ChatContext {
    // The "context" map as received; never null.
    JsonPtr raw = fields::emptyMap();

    qint64 id() const;
    QString type() const;
    QString title() const;
    QString code() const;
    QString entityUrl() const;
    QString clientName() const;
    QString dueDate() const;
    QString status() const;
    qint64 participantCount() const;
    QString audience() const;
    QString sector() const;
};

} // namespace zelto
