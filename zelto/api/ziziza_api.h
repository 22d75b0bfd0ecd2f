#pragma once
// The back office's work pages (cases, quotes, one case and its ticket):
// each call builds its query, sends one GET and gives the reply map as it
// came; the screens read the keys they need. Failures are ApiException.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>

namespace zelto {

class ZizizaApi {
public:
    ZizizaApi() = delete;
    // The reply limit of the two list pages.
    static constexpr std::chrono::milliseconds kPageTimeout{40000};

    // The cases list: `ui_lang`, then `q` (trimmed, when not empty), `fstate`
    // and `section` (when neither empty nor "all"), `show_internal` "1" (when
    // set) and `page`.
    static QCoro::Task<Json> casesPage(QString state, int page, QString search, QString section, bool showInternal);
    // The quotes list: `ui_lang`, then `q` as above.
    static QCoro::Task<Json> quotesPage(QString search);
    // One case, and the ticket of one case.
    static QCoro::Task<Json> caseInfo(qint64 caseId);
    static QCoro::Task<Json> ticket(qint64 caseId);

    // The query of casesPage, in the order it is sent.
    static Json casesQuery(const QString &state, int page, const QString &search, const QString &section,
                           bool showInternal);
};

// The maps of a list, in order; anything that is not a list gives none, and
// elements that are not maps are left out.
QList<Json> gyList(const Json &value);

} // namespace zelto
