#include "runner/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QtEndian>

#include <memory>
#include <optional>

namespace runner {

Q_LOGGING_CATEGORY(lcInstance, "zelto-instance")

namespace {

constexpr quint32 kMaxMessage = 1 << 20;  // a command line never comes near this

QByteArray frameOf(const QByteArray &body) {
    QByteArray frame;
    QDataStream head(&frame, QIODevice::WriteOnly);
    head << quint32(body.size());
    return frame + body;
}

QByteArray encode(const QStringList &args) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << args;
    return frameOf(body);
}

quint32 readCount(const char *at) { return qFromBigEndian<quint32>(at); }

// The body of a frame as QDataStream writes a QStringList: a count, then per
// string its byte length (0xffffffff for a null string) and its UTF-16
// big-endian units. Every count and length is checked against the bytes
// that are there before anything is allocated for it: the other end is any
// local process of the user, and a count is not a promise.
std::optional<QStringList> parseArguments(QByteArrayView body) {
    constexpr quint32 kNullString = 0xffffffffu;
    if (body.size() < 4) return std::nullopt;
    const quint32 count = readCount(body.data());
    qsizetype at = 4;
    // Each string takes at least its 4-byte length.
    if (count > quint32((body.size() - at) / 4)) return std::nullopt;
    QStringList args;
    args.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        if (body.size() - at < 4) return std::nullopt;
        const quint32 bytes = readCount(body.data() + at);
        at += 4;
        if (bytes == kNullString) {
            args << QString();
            continue;
        }
        if (bytes % 2 != 0 || bytes > quint32(body.size() - at)) return std::nullopt;
        QString text(qsizetype(bytes / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(body.data() + at, text.size(), text.data());
        at += bytes;
        args << text;
    }
    if (at != body.size()) return std::nullopt;
    return args;
}

// What a frame carries: a command line, or the quit request (whose bytes
// can never start a command line: their count would exceed the frame).
struct Received {
    bool quit = false;
    QStringList args;
};

// A complete frame at the start of `buffer`, or none yet; `bad` when the
// bytes cannot be a frame.
std::optional<Received> decode(const QByteArray &buffer, bool &bad) {
    bad = false;
    if (buffer.size() < 4) return std::nullopt;
    const quint32 size = readCount(buffer.constData());
    if (size > kMaxMessage) {
        bad = true;
        return std::nullopt;
    }
    if (quint32(buffer.size()) < 4 + size) return std::nullopt;
    const QByteArrayView body = QByteArrayView(buffer).sliced(4, size);
    if (body == QByteArrayView(SingleInstance::kQuitRequest)) return Received{true, {}};
    auto args = parseArguments(body);
    bad = !args;
    if (!args) return std::nullopt;
    return Received{false, *args};
}

// One connection of a later start, until its frame is complete or it is dropped.
struct Incoming {
    QByteArray buffer;
    bool done = false;
    framework::Timer limit;
};

} // namespace

QString SingleInstance::defaultName() {
#ifdef Q_OS_WIN
    // Named pipes are per machine: the user name keeps users apart.
    return QStringLiteral("ZELTO-Desktop-Orvane-") + qEnvironmentVariable("USERNAME");
#else
    // The runtime directory belongs to the user alone (mode 0700).
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("ZELTO-Desktop-Orvane"));
#endif
}

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim(const QStringList &args, std::chrono::milliseconds timeout) {
    // Two starts at the same moment decide one after the other.
    const QString lockPath = QDir::isAbsolutePath(name_) ? name_ + QStringLiteral(".lock")
                                                         : QDir::temp().filePath(name_ + QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    if (!lock.tryLock(int(timeout.count())))
        qCWarning(lcInstance) << "instance lock unavailable:" << lock.error();

    if (deliver(name_, encode(args), timeout)) return Role::Secondary;
    if (listen()) return Role::Primary;
    qCWarning(lcInstance) << "single instance unavailable:" << server_.errorString();
    return Role::Alone;
}

void SingleInstance::release() { server_.close(); }

bool SingleInstance::sendQuitRequest(const QString &name, std::chrono::milliseconds timeout) {
    return deliver(name, frameOf(QByteArray(kQuitRequest)), timeout);
}

bool SingleInstance::deliver(const QString &name, const QByteArray &frame, std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    const auto left = [&] { return int(std::max<qint64>(1, timeout.count() - t.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(left())) return false;  // nobody listens (or a stale socket)
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left())) {
            qCWarning(lcInstance) << "could not hand over the arguments:" << socket.errorString();
            return true;  // an instance runs: a second window would be worse than a lost command line
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(left());
    return true;
}

bool SingleInstance::listen() {
    if (server_.listen(name_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Left behind by an instance that ended without cleaning up: nobody
    // answered on it above, so it is free to take.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

void SingleInstance::accept() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        auto incoming = std::make_shared<Incoming>();
        const auto finish = [](Incoming &in) {
            in.done = true;
            in.limit.stop();
        };
        const auto read = [this, socket, incoming, finish] {
            if (incoming->done) return;
            incoming->buffer.append(socket->readAll());
            bool bad = false;
            const auto received = decode(incoming->buffer, bad);
            if (bad) {
                qCWarning(lcInstance) << "invalid message from another instance";
                finish(*incoming);
                socket->abort();
                return;
            }
            if (!received) return;
            finish(*incoming);
            if (received->quit)
                emit quitRequested();
            else
                emit argumentsReceived(received->args);
            socket->disconnectFromServer();
        };
        // A start hands its command line over at once: a frame that does not
        // complete in time holds nothing open for longer. The timer belongs to
        // the connection's state, so it is alive whenever it fires.
        Incoming *in = incoming.get();
        in->limit.setCallback([in, finish, weak = QPointer<QLocalSocket>(socket)] {
            qCWarning(lcInstance) << "another instance did not complete its message in time";
            finish(*in);
            if (weak) weak->abort();
        });
        in->limit.start(kFrameWait);
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [socket, read, incoming, finish] {
            read();  // whatever arrived with the end of the connection
            finish(*incoming);
            socket->deleteLater();
        });
        read();
    }
}

} // namespace runner
