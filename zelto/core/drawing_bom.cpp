/*
 * Recognises one narrow form of link and derives a button label and a relative address from it.
 * drawingBomAction() is the gate: it returns none at the first check that fails.
 * drawingBomTicketTarget() passes through it first, so it rebuilds only accepted addresses.
 */
#include "zelto/core/drawing_bom.h"

#include "zelto/core/config.h"

#include <QUrl>
#include <QUrlQuery>

namespace zelto {

std::optional<QString> drawingBomAction(const QString &address) {
    // Quick refusals before parsing: every message link passes through here.
    if (!address.startsWith(QLatin1String("https://")) || !address.contains(QLatin1String("drawing_bom.php")))
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.port() != -1) return std::nullopt;
    // The back-office host, or the operator's root domain itself.
    const QString host = AppConfig::revaveHost();
    // Without the emptiness check an unset host setting could match an address that has no host.
    const bool backOffice = !host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0;
    if (!backOffice && url.host().compare(AppConfig::operatorDomain(), Qt::CaseInsensitive) != 0) return std::nullopt;
    const QString path = url.path();
    if (path != u"/api/ai/drawing_bom.php" && path != u"/system/api/ai/drawing_bom.php") return std::nullopt;
    const QUrlQuery query(url);
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (id.size() != 32) return std::nullopt;
    for (const QChar c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return std::nullopt;
    const QString action = query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    if (action != u"plandra" && action != u"case") return std::nullopt;
    return action;
}

QString drawingBomLabel(const QString &action) {
    if (action == u"plandra") return QStringLiteral("Plandraで開く");
    if (action == u"case") return QStringLiteral("業務管理の案件にする");
    return {};
}

QString drawingBomTicketTarget(const QString &address) {
    const auto action = drawingBomAction(address);
    if (!action) return {};
    const QUrl url(address, QUrl::StrictMode);
    const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    // For example "action=case&x=1&id=..." becomes "?id=...&action=case": other parameters fall
    // away. No encoding is needed, since the id is 32 hexadecimal digits and the action one of two
    // plain words.
    return url.path() + QStringLiteral("?id=") + id + QStringLiteral("&action=") + *action;
}

} // namespace zelto
