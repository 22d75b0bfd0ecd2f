/*
 * Keeps a list of renderer processes and gives each PDF request to an idle one, or to a newly
 * started one. render() stores a promise in the Renderer and writes one request line; readAnswer()
 * gathers the output until a whole PNG is there, and answer() finishes the promise. Exit, failure,
 * cancellation and a malformed answer end in dropRenderer(), which answers with empty bytes. The
 * list has no lock, so these functions must stay on one thread.
 */
#include "zelto/core/pdf_thumb_process.h"

#include "platform/on_demand.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QPromise>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zelto {

Q_LOGGING_CATEGORY(lcPdfThumbs, "zelto-pdf-thumbs")

namespace {

// One renderer process and the request it is answering.
struct Renderer {
    QPointer<QProcess> process;
    // Output not yet used up; between two reads it may hold part of the length line or part of the
    // PNG.
    QByteArray received;
    // Set while a request is being answered; null marks the renderer as free.
    std::shared_ptr<QPromise<QByteArray>> pending;
    std::unique_ptr<QFutureWatcher<QByteArray>> cancelWatch;

    // A process that is still starting counts too, since QProcess buffers what is written to it
    // until it runs.
    bool idle() const { return !pending && process && process->state() != QProcess::NotRunning; }

    // Answers the pending request with `png` and takes the next one.
    void answer(const QByteArray &png) {
        if (!pending) return;
        cancelWatch.reset();
        // Code waiting on the future can run inside finish() and call render() again, so `pending`
        // is emptied first and this renderer is already idle by then.
        const auto promise = std::move(pending);
        pending.reset();
        promise->addResult(png);
        promise->finish();
    }
};

// Allocated once and not destroyed at exit. The signal handlers hold raw Renderer pointers, which
// stay valid when the vector grows because only the unique_ptrs move.
std::vector<std::unique_ptr<Renderer>> &renderers() {
    static auto *list = new std::vector<std::unique_ptr<Renderer>>();
    return *list;
}

// Unset means the installed program is used; a set but empty path means there is no program.
std::optional<QString> &programOverride() {
    static std::optional<QString> path;
    return path;
}

QString installedProgram() {
#if defined(Q_OS_UNIX)
    // It stands beside the app library, in the folder the modules load from.
    const QString folder = QFileInfo(platform::onDemandModulePath(QStringLiteral("zelto_app"))).absolutePath();
    const QString path = QDir(folder).filePath(QStringLiteral("zelto_pdf_thumbs"));
    return QFileInfo(path).isExecutable() ? path : QString();
#else
    return {};
#endif
}

// The renderer ended: its request gets no page, and it leaves the list.
void dropRenderer(Renderer *renderer) {
    auto &list = renderers();
    // Compares addresses without following them, so a second call for a renderer that is already
    // gone does nothing.
    const auto it = std::find_if(list.begin(), list.end(), [renderer](const auto &r) { return r.get() == renderer; });
    if (it == list.end()) return;
    std::unique_ptr<Renderer> gone = std::move(*it);
    // Leaves the list before its request is answered, so a render() called from there cannot pick
    // this renderer.
    list.erase(it);
    gone->answer({});
    if (gone->process) {
        // Disconnected before kill(), whose signals would otherwise reach handlers holding a
        // Renderer about to be freed. deleteLater() is needed because this may be running inside
        // one of the process's own signals.
        gone->process->disconnect();
        gone->process->kill();
        gone->process->deleteLater();
    }
}

// Takes in what the renderer wrote: a line with the PNG's length, then the PNG.
void readAnswer(Renderer *renderer) {
    renderer->received += renderer->process->readAllStandardOutput();
    const qsizetype newline = renderer->received.indexOf('\n');
    if (newline < 0) return;
    bool ok = false;
    const qsizetype size = renderer->received.left(newline).toLongLong(&ok);
    // An answer with no request waiting, or without a readable length, means the stream is out of
    // step, and later answers could go to the wrong request.
    if (!ok || size < 0 || !renderer->pending) {
        qCWarning(lcPdfThumbs) << "the thumbnail renderer answered out of turn";
        dropRenderer(renderer);
        return;
    }
    // With "3\nABC" the newline is at 1 and 5 - 1 - 1 = 3 bytes follow, so the PNG is complete and
    // 5 bytes are removed below. A length of 0 passes at once and gives an empty PNG.
    if (renderer->received.size() - newline - 1 < size) return;
    const QByteArray png = renderer->received.mid(newline + 1, size);
    renderer->received.remove(0, newline + 1 + size);
    renderer->answer(png);
}

Renderer *startRenderer(const QString &program) {
    auto renderer = std::make_unique<Renderer>();
    Renderer *r = renderer.get();
    // Never deleted while the program runs: a renderer ends when its input
    // does, which the program's exit closes.
    auto *process = new QProcess();
    r->process = process;
    process->setProgram(program);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [r] { readAnswer(r); });
    QObject::connect(process, &QProcess::finished, process, [r] { dropRenderer(r); });
    QObject::connect(process, &QProcess::errorOccurred, process, [r](QProcess::ProcessError error) {
        qCWarning(lcPdfThumbs) << "thumbnail renderer failed:" << error << r->process->errorString();
        dropRenderer(r);
    });
    // Listed before start(), which may report a failure at once: dropRenderer() acts only on
    // renderers it finds in the list.
    renderers().push_back(std::move(renderer));
    process->start(QIODevice::ReadWrite);
    // A program that cannot be started has already been dropped.
    const auto &list = renderers();
    return std::any_of(list.begin(), list.end(), [r](const auto &it) { return it.get() == r; }) ? r : nullptr;
}

} // namespace

QString PdfThumbProcesses::program() {
    if (programOverride()) return *programOverride();
    // Looked up once per run; a program installed later is not noticed until the next start.
    static const QString installed = installedProgram();
    return installed;
}

void PdfThumbProcesses::setProgram(const QString &path) {
    if (path.isNull())
        programOverride().reset();
    else
        programOverride() = path;
}

QFuture<QByteArray> PdfThumbProcesses::render(const QString &path, int width, int minHeight, int maxHeight) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QFuture<QByteArray> future = promise->future();
    const QString exe = program();
    auto &list = renderers();
    // The program is compared as well, so after setProgram() renderers of the earlier program take
    // no new requests.
    const auto idle = std::find_if(list.begin(), list.end(), [&exe](const auto &r) { return r->idle() && r->process->program() == exe; });
    Renderer *renderer = idle != list.end() ? idle->get() : startRenderer(exe);
    if (!renderer) {
        // It could not be started; the failure was logged.
        promise->addResult(QByteArray());
        promise->finish();
        return future;
    }
    renderer->pending = promise;
    renderer->cancelWatch = std::make_unique<QFutureWatcher<QByteArray>>();
    QObject::connect(renderer->cancelWatch.get(), &QFutureWatcherBase::canceled, renderer->process.data(),
                     [renderer] { dropRenderer(renderer); });
    // Set after the connection is made, so that no cancellation is missed.
    renderer->cancelWatch->setFuture(future);
    // Percent-encoding keeps spaces and line breaks out of the path, so the line splits into
    // exactly four parts: "/a b.pdf" at 200, 100, 300 is sent as "200 100 300 %2Fa%20b.pdf".
    QByteArray request = QByteArray::number(width) + ' ' + QByteArray::number(minHeight) + ' ' + QByteArray::number(maxHeight) +
                         ' ' + path.toUtf8().toPercentEncoding() + '\n';
    renderer->process->write(request);
    return future;
}

int PdfThumbProcesses::running() { return int(renderers().size()); }

} // namespace zelto
