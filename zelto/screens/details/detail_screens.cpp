/*
 * Sets up the document preview and the 3D model viewer as placeholder screens. The model viewer
 * gets a loader, a coroutine that fetches the file, prepares its bytes on a worker thread and
 * returns them or throws.
 */
#include "zelto/screens/details/detail_screens.h"

#include "framework/workers.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"
#include "zelto/core/attachment_files.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/glb_default_material.h"
#include "zelto/widgets/profile_card.h"

#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace zelto {

DocPreviewScreen::DocPreviewScreen(QString url, QString fileName, QString kind, bool flag, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("doc-preview"), fileName,
                        zelto::tr("Pré-visualização do documento", "ドキュメントのプレビュー", "Document preview"), true,
                        parent),
      url_(std::move(url)), fileName_(std::move(fileName)), kind_(std::move(kind)), flag_(flag) {}

GlbViewerScreen::GlbViewerScreen(QString url, QString fileName, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("glb-viewer"), fileName,
                        zelto::tr("Visualizador 3D", "3D ビューア", "3D viewer"), true, parent),
      url_(std::move(url)), fileName_(std::move(fileName)) {
    // The file through the attachment cache, read and given the default material off the UI thread.
    auto loader = [url = url_, name = fileName_]() -> QCoro::Task<QByteArray> {
        const QString path = co_await AttachmentFiles::fetch(url, name);
        // The worker gets its own copy of the path. An empty optional means the file could not be
        // opened, which keeps that case apart from a file without content.
        QFuture<std::optional<QByteArray>> work = QtConcurrent::run(framework::workers(), [path]() {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return std::optional<QByteArray>();
            return std::optional<QByteArray>(glbWithDefaultMaterial(file.readAll()));
        });
        const std::optional<QByteArray> bytes = co_await work;
        // Thrown in the coroutine and not on the worker, so the error reaches whoever awaits the
        // loader.
        if (!bytes) throw std::runtime_error("the model's file cannot be read");
        co_return *bytes;
    };
    // Uses url_ because the url parameter was already moved from.
    auto *view = new orvane_sales_design_tv::Sdtv3dView(std::move(loader), viewerLanguage(AppLang::current()),
                                                       QStringLiteral("glb:") + url_, this);
    if (auto *placeholder = findChild<QWidget *>(QStringLiteral("placeholder-text"))) placeholder->hide();
    // The view takes all the spare height. Under another kind of layout it would remain a child
    // without a place in it.
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) column->addWidget(view, 1);
}

// The viewer's code for Japanese is "jp", not "ja"; languages other than Japanese and Portuguese
// get English.
QString GlbViewerScreen::viewerLanguage(const QString &appCode) {
    if (appCode == QLatin1String("ja")) return QStringLiteral("jp");
    if (appCode == QLatin1String("pt")) return QStringLiteral("pt");
    return QStringLiteral("en");
}

} // namespace zelto
