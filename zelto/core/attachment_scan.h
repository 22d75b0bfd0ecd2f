#pragma once
// The virus-scan result the chat server attaches to a file, and the address
// that says the user opens a dangerous file knowingly.

#include "zelto/core/api_transport.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelto {

struct AttachmentScan {
    QString status;        // "safe", "warn" or "danger"
    QStringList reasons;
    QStringList entries;   // the archive's contents the scan looked at
    QString engine;

    // A result only for the statuses "safe", "warn" and "danger".
    static std::optional<AttachmentScan> fromJson(const Json &scan);

    bool warns() const { return status == QLatin1String("warn") || status == QLatin1String("danger"); }
    // For a "danger" result and an absolute web address: the address with
    // "ack=1" appended after "?" (after "&" when it has a query already);
    // otherwise the address unchanged.
    QString ackUrl(const QString &url) const;
};

} // namespace zelto
