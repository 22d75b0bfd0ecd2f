// Delivering a message with ten attachments of 25 MiB through the mail kit's
// send (MailApi::send: one multipart over the shared transport, the parts
// read from disk as they go out) to a service on loopback that reads and
// drops what it gets, against writing the same files through a QTcpSocket to
// the same kind of service in the same run (the floor). Both report their
// time (best of three) and their peak memory above what the program held
// right before (the most of three). The files are sparse: the disk is not
// what is measured. A form this large goes out from the asking thread
// straight into its own socket (platform/streamed_upload.h); through Qt's
// network thread it took several times the floor, the thread asking the
// window's thread for the body 16 KiB at a time.

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/mail_api.h"

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include "bench/bench_floor.h"
#include "bench/bench_mail_kit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFiles = 10;
constexpr qint64 kFileBytes = 25LL * 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr int kRounds = 3;

// A kilobyte figure of /proc/self/status ("VmRSS", "VmHWM").
qint64 statusKb(const QByteArray &key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Sets the peak resident size back to the present one.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// An HTTP/1.1 service that reads every request whole, keeps only its
// length, and answers "me" with a signed-in user and anything else with
// {"ok": true, "savedToSent": true}.
class SinkServer : public QTcpServer {
public:
    explicit SinkServer(std::atomic<qint64> &lastBody) : lastBody_(lastBody) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                auto conn = std::make_shared<Conn>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, conn] { read(s, *conn); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
private:
    struct Conn {
        QByteArray head;
        qint64 remaining = -1;  // -1: reading the head
        qint64 body = 0;
        QByteArray path;
    };

    void read(QTcpSocket *s, Conn &c) {
        static char buf[256 * 1024];
        qint64 n = 0;
        while ((n = s->read(buf, sizeof buf)) > 0) {
            qint64 at = 0;
            while (at < n) {
                if (c.remaining < 0) {
                    c.head.append(buf + at, n - at);
                    const qsizetype end = c.head.indexOf("\r\n\r\n");
                    if (end < 0) break;
                    const QByteArray head = c.head.left(end);
                    at = n - (c.head.size() - (end + 4));
                    c.head.clear();
                    c.path = head.split(' ').value(1);
                    c.remaining = 0;
                    c.body = 0;
                    for (const QByteArray &line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:")) c.remaining = line.mid(15).trimmed().toLongLong();
                } else {
                    const qint64 take = std::min(c.remaining, n - at);
                    c.remaining -= take;
                    c.body += take;
                    at += take;
                }
                if (c.remaining == 0) {
                    answer(s, c);
                    c.remaining = -1;
                }
            }
        }
    }

    std::atomic<qint64> &lastBody_;

    void answer(QTcpSocket *s, const Conn &c) {
        lastBody_.store(c.body);
        const QByteArray body = c.path.endsWith("/me") ? QByteArray(R"({"email":"bench@mail.test","displayName":"Bench"})")
                                                       : QByteArray(R"({"ok":true,"savedToSent":true})");
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    }
};

// The service runs on a thread of its own, as a server in another process
// would: neither the send nor the floor shares its thread with it.
class SinkThread : public QThread {
public:
    SinkThread() {
        start();
        while (port_.load() == 0) QThread::yieldCurrentThread();
    }
    ~SinkThread() override {
        quit();
        wait();
    }
    quint16 port() const { return port_.load(); }
    qint64 lastBody() const { return lastBody_.load(); }

protected:
    void run() override {
        SinkServer sink(lastBody_);
        port_.store(sink.serverPort());
        exec();
    }

private:
    std::atomic<quint16> port_{0};
    std::atomic<qint64> lastBody_{0};
};

struct Files {
    QTemporaryDir dir;
    std::vector<QString> paths;
    Files() {
        for (int i = 0; i < kFiles; ++i) {
            const QString path = dir.filePath(QStringLiteral("part-%1.bin").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.resize(kFileBytes);
            paths.push_back(path);
        }
    }
};

struct Figure {
    double ns = 0;
    qint64 peakKb = 0;
};

// The floor: one request whose body is the ten files one after another,
// written as the socket takes them.
Figure copyToSocket(const SinkThread &sink, const Files &files) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sink.port());
    socket.waitForConnected();
    std::vector<char> buf(kChunk);
    const qint64 own = statusKb("VmRSS");
    resetPeak();
    QElapsedTimer t;
    t.start();
    socket.write("POST /floor HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(kFiles * kFileBytes) +
                 "\r\n\r\n");
    size_t index = 0;
    QFile file;
    QEventLoop loop;
    const auto feed = [&] {
        while (socket.bytesToWrite() < 4 * kChunk) {
            if (!file.isOpen()) {
                if (index == files.paths.size()) return;
                file.setFileName(files.paths[index++]);
                file.open(QIODevice::ReadOnly);
            }
            const qint64 got = file.read(buf.data(), kChunk);
            if (got <= 0) {
                file.close();
                continue;
            }
            socket.write(buf.data(), got);
        }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, feed);
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        if (socket.readAll().contains("\r\n\r\n")) loop.quit();
    });
    feed();
    loop.exec();
    Figure f;
    f.ns = double(t.nsecsElapsed());
    f.peakKb = statusKb("VmHWM") - own;
    return f;
}

QCoro::Task<ormail_kit::Json> deliver(std::vector<ormail_kit::MailUpload> files) {
    ormail_kit::MailApi api(ormail_kit::AppState::I());
    ormail_kit::MailDraft draft;
    draft.to = QStringLiteral("team@mail.test");
    draft.subject = QStringLiteral("The quarter's recordings");
    draft.body = QStringLiteral("All ten are attached.");
    co_return co_await api.send(std::move(draft), std::move(files));
}

// The kit's send of the same files as ten "files" parts.
Figure sendThroughKit(const Files &files) {
    std::vector<ormail_kit::MailUpload> uploads;
    for (const QString &path : files.paths) {
        ormail_kit::MailUpload u;
        u.fileName = path.section(QLatin1Char('/'), -1);
        u.filePath = path;
        uploads.push_back(u);
    }
    const qint64 own = statusKb("VmRSS");
    resetPeak();
    QElapsedTimer t;
    t.start();
    auto sending = deliver(std::move(uploads));
    QCoro::waitFor(sending);
    Figure f;
    f.ns = double(t.nsecsElapsed());
    f.peakKb = statusKb("VmHWM") - own;
    return f;
}

void BM_SendTenLargeFiles(benchmark::State &state) {
    QTemporaryDir home;
    platform::AppPaths::setRoot(home.filePath(QStringLiteral("paths")));
    platform::Preferences::useFile(home.filePath(QStringLiteral("prefs.ini")));
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    const SinkThread sink;
    qputenv("ZELTO_MAIL_BASE", QByteArray("http://127.0.0.1:") + QByteArray::number(sink.port()));
    ormail_kit::AppState::I().setTokenValue(QStringLiteral("bench-token"));
    auto signing = ormail_kit::AppState::I().refreshMe();
    QCoro::waitFor(signing);
    const Files files;

    Figure kit{1e300, 0}, floor{1e300, 0};
    qint64 kitBody = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const Figure c = copyToSocket(sink, files);
            floor.ns = std::min(floor.ns, c.ns);
            floor.peakKb = std::max(floor.peakKb, c.peakKb);
            const Figure k = sendThroughKit(files);
            kitBody = sink.lastBody();
            kit.ns = std::min(kit.ns, k.ns);
            kit.peakKb = std::max(kit.peakKb, k.peakKb);
        }
    }
    if (kitBody < kFiles * kFileBytes) state.SkipWithError("the send did not reach the service whole");
    bench_mail_kit::report(state, "mail_send_10x25MiB_time", kit.ns, floor.ns, "send", "ms");
    state.counters["send_peak_MiB"] = double(kit.peakKb) / 1024.0;
    state.counters["floor_peak_MiB"] = double(floor.peakKb) / 1024.0;
    std::printf("send of 10 x 25 MiB: %.1f ms, floor %.1f ms, ratio %.2fx (goal 1.5x)\n", kit.ns / 1e6, floor.ns / 1e6,
                kit.ns / floor.ns);
    std::printf("peak memory above the program's own: send %.1f MiB, floor %.1f MiB (goal under 32 MiB)\n",
                double(kit.peakKb) / 1024.0, double(floor.peakKb) / 1024.0);
    ormail_kit::AppState::resetForTests();
    qunsetenv("ZELTO_MAIL_BASE");
}
BENCHMARK(BM_SendTenLargeFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench_mail_kit::Env env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios();
    return 0;
}
