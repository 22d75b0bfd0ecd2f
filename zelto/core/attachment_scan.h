#pragma once
// The verdict of the chat server's scan of an attachment (antivirus and
// safety rules), its texts in the user's language, and the address that says
// the user opens a dangerous file knowingly.

#include "zelto/core/api_transport.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelto {

struct ScanReason {
    QString code;    // what was found ("exec_ext", "macro", ...)
    QString detail;  // put into the reason's text
    QString where;   // a place shown after it (an archive member)
    bool operator==(const ScanReason &) const = default;
};

struct ScanEntry {
    QString name;
    bool encrypted = false;  // a password-protected archive member
    bool operator==(const ScanEntry &) const = default;
};

struct AttachmentScan {
    QString status;  // "safe", "warn" or "danger"
    QString engine;  // "clamav+rules": the antivirus and the safety rules ran
    QList<ScanReason> reasons;
    QList<ScanEntry> entries;  // the archive's members the scan looked at

    // A verdict only for the statuses "safe", "warn" and "danger"; malformed
    // reasons and entries are skipped.
    static std::optional<AttachmentScan> fromJson(const Json &scan);

    // "warn" and "danger" ask the user before the file is opened, saved or shared.
    bool warns() const { return status == QLatin1String("warn") || status == QLatin1String("danger"); }
    // For a "danger" verdict and an http(s) address: the address with
    // "ack=1" appended after "?" (after "&" when it has a query already);
    // otherwise the address unchanged.
    QString ackUrl(const QString &url) const;
};

// The text of one reason, its detail put in (empty brackets dropped) and
// its place appended.
QString scanReasonText(const ScanReason &reason);
// The chip's label of a status.
QString scanLabel(const QString &status);
// The chip's tooltip: what checked a safe file, else every reason's text.
QString scanTooltip(const AttachmentScan &scan);

} // namespace zelto
