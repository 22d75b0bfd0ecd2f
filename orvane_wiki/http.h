#pragma once
// The wiki's own HTTP GET: no redirects, no cookies, a limit for each step
// (opening the request, the answer's head, the body), and the connection
// closed when the call ends, whatever happened.

#include "framework/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

class QIODevice;

namespace orvane_wiki {

struct HttpLimits {
    framework::Duration open{8000};  // until the request is sent
    framework::Duration head{8000};  // until the answer's head arrives
    framework::Duration body{8000};  // until the whole body has arrived
};

struct HttpAnswer {
    int status = 0;
    QByteArray etag;
    QByteArray body;  // empty when it went to the sink
};

// Sends a GET. With a sink, the body of a 200 answer is written into it as it
// arrives instead of being kept. Throws std::runtime_error when the server
// cannot be reached, a limit passes, or the sink refuses to write.
QCoro::Task<HttpAnswer> httpGet(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, HttpLimits limits,
                                QIODevice *sink = nullptr);

} // namespace orvane_wiki
