#include "zelto/core/attachment_scan.h"

namespace zelto {

namespace {

QString scanText(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed();
    return {};
}

QStringList scanTexts(const Json &value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const Json &item : value) {
        QString text = scanText(item);
        if (text.isEmpty() && item.is_object())
            for (const char *key : {"name", "path", "text", "reason"})
                if (item.contains(key) && !(text = scanText(item[key])).isEmpty()) break;
        if (!text.isEmpty()) out << text;
    }
    return out;
}

} // namespace

std::optional<AttachmentScan> AttachmentScan::fromJson(const Json &scan) {
    if (!scan.is_object() || !scan.contains("status")) return std::nullopt;
    const QString status = scanText(scan["status"]).toLower();
    if (status != QLatin1String("safe") && status != QLatin1String("warn") && status != QLatin1String("danger"))
        return std::nullopt;
    AttachmentScan result;
    result.status = status;
    if (scan.contains("reasons")) result.reasons = scanTexts(scan["reasons"]);
    if (scan.contains("entries")) result.entries = scanTexts(scan["entries"]);
    if (scan.contains("engine")) result.engine = scanText(scan["engine"]);
    return result;
}

QString AttachmentScan::ackUrl(const QString &url) const {
    if (status != QLatin1String("danger")) return url;
    const QString lower = url.trimmed().toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) return url;
    return url + (url.contains(u'?') ? QStringLiteral("&ack=1") : QStringLiteral("?ack=1"));
}

} // namespace zelto
