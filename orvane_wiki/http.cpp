/*
 * Performs one GET under a single timer that is started again for each stage: opening, head, body.
 * Signal handlers move the timer on and feed the sink while the coroutine waits for the reply to
 * finish. Time limits and sink errors meet in `fail`, which notes the reason and aborts; the code
 * after the wait turns it into an exception. HTTP error statuses are returned, not thrown.
 */
#include "orvane_wiki/http.h"

#include <QCoro/QCoroSignal>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace orvane_wiki {

QCoro::Task<HttpAnswer> httpGet(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, HttpLimits limits,
                                QIODevice *sink) {
    // The client belongs to this call alone, so its connection goes with it.
    QNetworkAccessManager client;
    client.setCookieJar(nullptr);
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    // A 3xx answer thus comes back to the caller with its own status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);

    QString failure;
    QPointer<QNetworkReply> reply;
    framework::Timer deadline;
    // The reason is noted before abort(), which can finish the reply at once; the first reason
    // wins.
    const auto fail = [&failure, &reply](const QString &why) {
        if (failure.isEmpty()) failure = why;
        if (reply) reply->abort();
    };
    deadline.setCallback([&fail] { fail(QStringLiteral("time limit passed")); });
    reply = client.get(request);
    // Declared after the client, so the reply is destroyed before it.
    const std::unique_ptr<QNetworkReply> owned(reply.data());
    bool headSeen = false;
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&deadline, &headSeen, limits] {
        // Once the head has come, a late signal must not put the head limit back.
        if (!headSeen) deadline.start(limits.head);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&deadline, &headSeen, limits] {
        // Only the first head starts the body limit; it covers the whole body and is not renewed
        // as pieces arrive.
        if (!headSeen) deadline.start(limits.body);
        headSeen = true;
    });
    if (sink) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&reply, sink, &fail] {
            // The body of an error answer must not land in the sink.
            if (!reply || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
            const QByteArray piece = reply->readAll();
            if (sink->write(piece) != piece.size()) fail(QStringLiteral("cannot write: ") + sink->errorString());
        });
    }
    deadline.start(limits.open);
    // Waiting for a signal already sent would never end.
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    deadline.stop();

    // Comes first, because an aborted reply also carries a general error that would hide the
    // reason.
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means that no answer head arrived.
    if (answer.status == 0) throw std::runtime_error(reply->errorString().toStdString());
    answer.etag = reply->rawHeader("etag");
    if (sink) {
        if (answer.status == 200) {
            // Takes what is left after the last readyRead; when nothing is left, it writes zero
            // bytes and passes.
            const QByteArray rest = reply->readAll();
            if (sink->write(rest) != rest.size())
                throw std::runtime_error(("cannot write: " + sink->errorString()).toStdString());
        }
    } else {
        answer.body = reply->readAll();
    }
    // A body cut short is a failure even when the head said 200.
    if (reply->error() != QNetworkReply::NoError && answer.status == 200)
        throw std::runtime_error(reply->errorString().toStdString());
    co_return answer;
}

} // namespace orvane_wiki
