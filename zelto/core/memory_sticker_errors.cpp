/*
 * Reduces a refused reply or a thrown request failure to one short code that a store can test and
 * translate. Both functions let the caller's known codes through first, then look for signs of an
 * action the server does not offer, and end in "failed".
 */
#include "zelto/core/memory_sticker_errors.h"

#include "zelto/core/api.h"

#include <QRegularExpression>

namespace zelto::store_codes {

std::optional<QString> refusalCode(const Json &reply, const QStringList &passThrough) {
    const Json &ok = json_fields::at(reply, "ok");
    if (ok.is_boolean() && ok.get<bool>()) return std::nullopt;
    QString code = asStr(json_fields::at(reply, "error"));
    if (code.isEmpty()) code = asStr(json_fields::at(reply, "reason"));
    if (passThrough.contains(code)) return code;
    // A server that does not know the action says so in its words.
    static const QRegularExpression action(QStringLiteral("action|a[çc][ãa]o"), QRegularExpression::CaseInsensitiveOption);
    if (action.match(code + u' ' + asStr(json_fields::at(reply, "message"))).hasMatch()) return QStringLiteral("unsupported");
    return QStringLiteral("failed");
}

QString failureCode(std::exception_ptr failure, const QStringList &passThrough, bool forbiddenOn403) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        if (e.status == 0) return QStringLiteral("network");
        const QString code = e.code();
        // Tested before the status, so a 404 that carries a known code such as "not_found" keeps
        // it and does not become "unsupported".
        if (passThrough.contains(code)) return code;
        if (forbiddenOn403 && e.status == 403 && !e.authFailure) return QStringLiteral("forbidden");
        if (e.status == 404 || e.status == 501) return QStringLiteral("unsupported");
        static const QRegularExpression missing(QStringLiteral("action|unknown|invalid|a[çc][ãa]o"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (e.status == 400 && missing.match(code + u' ' + e.message).hasMatch()) return QStringLiteral("unsupported");
    } catch (...) {
    }
    return QStringLiteral("failed");
}

QString leadingCodePoints(const QString &text, int n) {
    qsizetype units = 0;
    // A surrogate pair advances two units but counts as one point, so the cut never splits a pair;
    // a lone surrogate counts as one.
    for (int points = 0; units < text.size() && points < n; ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

} // namespace zelto::store_codes
