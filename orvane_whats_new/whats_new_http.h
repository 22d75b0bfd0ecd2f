#pragma once
// The kit's own GET: a client of its own for each request, one time limit
// for connecting up to the answer's head and another for the whole body,
// closed forcibly in every case.

#include "framework/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace orvane_whats_new {

struct WhatsNewHttpResult {
    int status = 0;      // 0 when no answer came
    QByteArray body;
    QString failure;     // empty when status 200 came with its whole body
};

QCoro::Task<WhatsNewHttpResult> whatsNewGet(QUrl url, framework::Duration head, framework::Duration body);

} // namespace orvane_whats_new
