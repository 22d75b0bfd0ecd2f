/*
 * Answers HTTP requests from a script or from one document, and controls how many body bytes get
 * out. Incoming bytes gather in pending_ until the headers are complete; answer, called at once or
 * from a clock timer, then writes the head and stores the body in out_, and pump sends it slice by
 * slice as bytesWritten reports progress. The script, flags and limits are read when the answer is
 * made, so a delayed answer sees changes made after its request arrived.
 */
#include "testing/ranged_file_server.h"

#include <QTcpSocket>

namespace testing_support {

namespace {

constexpr qint64 kRangedSlice = 64 * 1024;

QByteArray rangedReason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
    }
}

} // namespace

RangedFileServer::RangedFileServer(QObject *parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &RangedFileServer::onConnection);
}

RangedFileServer::~RangedFileServer() {
    // The scheduled calls capture this, so none may fire after the server is gone.
    for (framework::Clock::TimerId id : timers_) framework::Clock::I().cancel(id);
}

bool RangedFileServer::start(const QHostAddress &address) {
    address_ = address;
    // Port 0 lets the system pick a free port, so port() and url() are of use only once this has
    // succeeded.
    return server_.listen(address, 0);
}

quint16 RangedFileServer::port() const { return server_.serverPort(); }

QByteArray RangedFileServer::url(const QByteArray &path) const {
    return "http://" + address_.toString().toUtf8() + ':' + QByteArray::number(port()) + path;
}

void RangedFileServer::setDocument(const QByteArray &bytes, const QByteArray &etag, const QByteArray &lastModified) {
    document_ = bytes;
    etag_ = etag;
    lastModified_ = lastModified;
}

void RangedFileServer::onConnection() {
    // One signal can stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        // Both tables are keyed by the socket's address. An entry left behind could be taken for a
        // later socket at the same address.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending_.remove(socket);
            out_.remove(socket);
            socket->deleteLater();
        });
    }
}

void RangedFileServer::onReadable(QTcpSocket *socket) {
    QByteArray &buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // A request may arrive in several pieces, so nothing is parsed before the blank line. An entry
    // in out_ means this connection already has its request.
    if (end < 0 || out_.contains(socket)) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    Request request;
    // Splitting at the newline leaves a carriage return, which trimmed() removes. A malformed
    // first line gives an empty method or path instead of failing.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    requests << request;
    out_.insert(socket, Outgoing{});  // no second request on this connection
    if (delay.count() <= 0) {
        answer(socket, request);
        return;
    }
    // The client may hang up during the delay; the guarded pointer is null once the socket is
    // deleted, and the answer is dropped.
    QPointer<QTcpSocket> alive(socket);
    timers_ << framework::Clock::I().schedule(delay, [this, alive, request] {
        if (alive) answer(alive, request);
    });
}

void RangedFileServer::answer(QTcpSocket *socket, const Request &request) {
    QByteArray head;
    Outgoing outgoing;
    const auto line = [&head](int status) {
        head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + rangedReason(status) + "\r\n";
    };
    // A scripted answer serves one request and ignores the range, chunked and sendLength settings,
    // but closeAfter and stallAfter still cut it.
    if (!script.empty()) {
        const Scripted s = script.front();
        script.pop_front();
        line(s.status);
        if (!s.location.isEmpty()) head += "Location: " + s.location + "\r\n";
        head += "Content-Type: " + s.contentType + "\r\nContent-Length: " + QByteArray::number(s.body.size()) + "\r\n";
        outgoing.body = s.body;
    } else {
        const qint64 size = document_.size();
        qint64 from = 0;
        bool ranged = false;
        const QByteArray range = request.header("range");
        // Only the open-ended form counts: "bytes=100-" starts at 100, while "bytes=0-99" gets the
        // whole document with 200.
        if (honourRanges && range.startsWith("bytes=") && range.endsWith('-')) {
            const QByteArray ifRange = request.header("if-range");
            // An If-Range that matches neither validator means the client holds part of another
            // version, so it gets everything from byte 0.
            const bool current = ifRange.isEmpty() || ifRange == etag_ || ifRange == lastModified_;
            if (current) {
                from = range.mid(6, range.size() - 7).toLongLong();
                ranged = true;
            }
        }
        // Starting exactly at the end is refused too, since no byte is left to send; with an empty
        // document that includes "bytes=0-".
        if (ranged && from >= size) {
            line(416);
            head += "Content-Range: bytes */" + QByteArray::number(size) + "\r\nContent-Length: 0\r\n";
        } else {
            line(ranged ? 206 : 200);
            head += "Content-Type: " + contentType + "\r\n";
            if (!etag_.isEmpty()) head += "ETag: " + etag_ + "\r\n";
            if (!lastModified_.isEmpty()) head += "Last-Modified: " + lastModified_ + "\r\n";
            head += "Accept-Ranges: bytes\r\n";
            // Resuming a document of 1000 bytes at 400 gives "bytes 400-999/1000" and a length of
            // 600.
            if (ranged)
                head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/' +
                        QByteArray::number(size) + "\r\n";
            if (chunked) head += "Transfer-Encoding: chunked\r\n";
            else if (sendLength) head += "Content-Length: " + QByteArray::number(size - from) + "\r\n";
            outgoing.body = document_.mid(from);
            outgoing.chunked = chunked;
        }
    }
    head += "Connection: close\r\n\r\n";
    // Both limits count body bytes of this answer, not positions in the document, and are used up
    // by it. If both are set, the close goes first and the stall waits for the next answer.
    if (closeAfter) {
        outgoing.limit = *closeAfter;
        closeAfter.reset();
    } else if (stallAfter) {
        outgoing.limit = *stallAfter;
        outgoing.stallWhenLimited = true;
        stallAfter.reset();
    }
    socket->write(head);
    out_.insert(socket, outgoing);
    pump(socket);
}

void RangedFileServer::pump(QTcpSocket *socket) {
    const auto it = out_.find(socket);
    // Each call queues at most one slice and relies on bytesWritten for the next. Above 256 KiB of
    // unsent data it waits, so a large body is not copied into the socket at once.
    if (it == out_.end() || socket->bytesToWrite() > 4 * kRangedSlice || socket == stalledSocket_) return;
    Outgoing &o = *it;
    // A limit beyond the body has no effect: 5000 on a body of 1000 bytes sends it all and ends
    // normally.
    const qint64 end = o.limit >= 0 ? std::min<qint64>(o.limit, o.body.size()) : o.body.size();
    if (o.at < end) {
        const qint64 n = std::min<qint64>(kRangedSlice, end - o.at);
        const QByteArray piece = o.body.mid(o.at, n);
        if (o.chunked) socket->write(QByteArray::number(n, 16) + "\r\n" + piece + "\r\n");
        else socket->write(piece);
        o.at += n;
        return;
    }
    if (o.limit >= 0 && o.limit < o.body.size()) {
        if (o.stallWhenLimited) {
            // The entry stays in out_ with its position, so that release() goes on at the very
            // next byte.
            stalledSocket_ = socket;
            return;
        }
        // Bytes already queued still go out before the close. A chunked body gets no closing chunk
        // here, so the client can tell that it was cut.
        socket->disconnectFromHost();  // early close: the rest never comes
        return;
    }
    if (o.chunked) socket->write("0\r\n\r\n");
    // Erased before the close, so that a late bytesWritten finds nothing more to send.
    out_.erase(it);
    socket->disconnectFromHost();
}

void RangedFileServer::release() {
    QTcpSocket *socket = stalledSocket_;
    // Cleared first, because pump passes over the stalled socket. If the client has gone, there is
    // nothing to resume.
    stalledSocket_ = nullptr;
    if (!socket) return;
    const auto it = out_.find(socket);
    if (it != out_.end()) it->limit = -1;
    pump(socket);
}

} // namespace testing_support
