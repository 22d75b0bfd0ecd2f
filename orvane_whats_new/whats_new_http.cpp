/*
 * Runs one GET as a coroutine and returns the outcome as a value, with a failure text in place of
 * a body when something goes wrong.
 */
#include "orvane_whats_new/whats_new_http.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace orvane_whats_new {

QCoro::Task<WhatsNewHttpResult> whatsNewGet(QUrl url, framework::Duration head, framework::Duration body) {
    QNetworkAccessManager client;
    bool timedOut = false;
    QPointer<QNetworkReply> reply;
    framework::Timer deadline([&timedOut, &reply] {
        timedOut = true;
        // Aborting makes the reply emit finished, which wakes the waiting coroutine; timedOut then
        // tells this apart from a network error.
        if (reply) reply->abort();
    });
    reply = client.get(QNetworkRequest(url));
    const std::unique_ptr<QNetworkReply> owned(reply.data());
    // Restarting the same timer replaces the limit for the head with the one for the body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&deadline, body] { deadline.start(body); });
    deadline.start(head);
    // A finished reply won't emit the signal again, so waiting for it would never end.
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    deadline.stop();

    WhatsNewHttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) result.failure = QStringLiteral("no answer within the time limit");
    else if (result.status != 200)
        result.failure = result.status == 0 ? reply->errorString() : QStringLiteral("HTTP %1").arg(result.status);
    else if (reply->error() != QNetworkReply::NoError) result.failure = reply->errorString();
    else result.body = reply->readAll();
    co_return result;
}

} // namespace orvane_whats_new
