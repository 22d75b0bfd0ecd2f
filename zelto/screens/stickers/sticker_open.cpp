// The ways into the sticker editor: a picked file, a chat message's picture,
// picture bytes.

#include "zelto/screens/stickers/sticker_editor.h"

#include "zelto/core/attachment_files.h"
#include "zelto/core/attachment_scan.h"
#include "zelto/core/config.h"
#include "zelto/core/sticker_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/toast.h"

#include "platform/file_dialog.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/workers.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

namespace zelto {
namespace {

constexpr char32_t kStickerImageGlyph = 0xe0f6;

// Throws when the file can't be opened, which both callers catch and turn into their own toast. An
// empty file is no error here: it gives an empty array, which decodeStickerSource later answers
// with a null image.
QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("picture unreadable");
    return file.readAll();
}

} // namespace

QCoro::Task<std::optional<MediaItem>> openStickerCreator(QWidget *context, qint64 conversationId,
                                                         std::function<void()> beforeEditor) {
    // The raw pointer could dangle across the awaits below, so the widget is watched through a
    // QPointer and tested again after each step during which it may have been destroyed.
    QPointer<QWidget> ctx(context);
    MenuOptions options;
    options.title = zelto::tr("Criar figurinha", "スタンプを作成", "Create sticker");
    QList<MenuEntry> entries;
    MenuEntry gallery;
    gallery.value = QStringLiteral("gallery");
    gallery.label = zelto::tr("Escolher imagem…", "画像を選択…", "Choose image…");
    gallery.icon = kStickerImageGlyph;
    entries << gallery;
    auto asking = showAdaptiveMenu(ctx, entries, options);
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || *chosen != u"gallery" || !ctx) co_return std::nullopt;
    QByteArray bytes;
    try {
        // A cancelled picker or an entry without a path ends quietly; only an exception leads to
        // the toast. When several files come back, the first is used.
        const QList<platform::PickedFile> picked = platform::FileDialog::I().pickFiles(ctx, platform::FileKind::Image);
        if (picked.isEmpty() || picked.front().path.isEmpty()) co_return std::nullopt;
        bytes = readWholeFile(picked.front().path);
    } catch (...) {
        toast(zelto::tr("Não foi possível abrir a imagem.", "画像を開けませんでした。", "Could not open the image."));
        co_return std::nullopt;
    }
    if (!ctx) co_return std::nullopt;
    auto opening = openStickerEditor(ctx, std::move(bytes), conversationId, std::move(beforeEditor));
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<MediaItem>> openStickerEditor(QWidget *context, QByteArray bytes, qint64 conversationId,
                                                        std::function<void()> beforeEditor) {
    QPointer<QWidget> ctx(context);
    // Decoded off the UI thread, directly at the size the editor keeps.
    auto decoding = QtConcurrent::run(framework::workers(), decodeStickerSource, std::move(bytes), kStickerSourceMaxSide);
    // The worker result comes back as an image whose longer side is at most 1600, so a 4000 x 3000
    // photo arrives as 1600 x 1200.
    QImage picture = co_await std::move(decoding);
    // This comes before the context test, so an unreadable picture is reported even if the calling
    // screen has gone.
    if (picture.isNull()) {
        toast(zelto::tr("Formato de imagem não suportado.", "この画像形式は使えません。", "Image format not supported."));
        co_return std::nullopt;
    }
    // The calling screen went meanwhile: the picture goes with this frame.
    if (!ctx) co_return std::nullopt;
    // The navigator around the context is preferred, with the root one as fallback; with neither
    // there is nowhere to show the editor.
    framework::Navigator *nav = framework::Navigator::of(ctx);
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return std::nullopt;
    // Refreshes the background-removal switch and the limits.
    framework::detach(MyStickersStore::I().load(), QStringLiteral("my stickers"));
    // The result slot is shared by the editor, which gets it at construction, and this coroutine,
    // which reads it after the route has ended. It starts empty, so closing without saving yields
    // no sticker.
    auto saved = std::make_shared<std::optional<MediaItem>>();
    auto *screen = new StickerEditorScreen(std::move(picture), conversationId, saved);
    // The push is started before beforeEditor runs and awaited after it. From the callback on,
    // neither context nor ctx may be used, and the code below needs only the slot.
    auto shown = nav->push(screen, QStringLiteral("sticker_editor"));
    if (beforeEditor) beforeEditor();  // the context may go here
    co_await std::move(shown);
    co_return *saved;
}

// The message is taken by value, so its fields stay valid in the coroutine frame while the scan
// dialog and the download are awaited.
QCoro::Task<std::optional<MediaItem>> openStickerFromMessage(QWidget *context, Message m, qint64 conversationId) {
    QPointer<QWidget> ctx(context);
    QByteArray bytes;
    // Failures are only noted in the catch block, so that the context test can come first: if the
    // screen has gone, no download toast appears.
    bool failed = false;
    try {
        const QString name = m.attachmentName.isEmpty() ? QStringLiteral("imagem") : m.attachmentName;
        QString address;
        // Refused stands for every address that comes from the message's URL; only the branch that
        // found the existing local file changes it.
        LocalFile local = LocalFile::Refused;
        if (!m.localAttachmentPath.isEmpty() && QFileInfo::exists(m.localAttachmentPath)) {
            // A picture sent from this machine: read where it lies.
            address = m.localAttachmentPath;
            local = LocalFile::OwnPending;
        } else {
            address = AppConfig::absChat(m.attachmentUrl.trimmed());
            if (address.isEmpty()) throw std::runtime_error("no picture address");
            // Only a verdict that warns interrupts with the dialog. Declining, or an empty answer,
            // ends without a toast, and the acknowledged address is built only after the user
            // agreed.
            if (const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw); scan && scan->warns()) {
                if (!ctx) co_return std::nullopt;
                auto ask = framework::guarded(ctx, showScanDialog(ctx, m.attachmentName, *scan));
                const std::optional<bool> go = co_await std::move(ask);
                if (!go || !*go) co_return std::nullopt;
                address = scan->ackUrl(address);
            }
        }
        auto fetching = AttachmentFiles::fetch(address, name, {}, local);
        const QString path = co_await std::move(fetching);
        bytes = readWholeFile(path);
    } catch (...) {
        failed = true;
    }
    if (!ctx) co_return std::nullopt;
    if (failed) {
        toast(zelto::tr("Não foi possível baixar a imagem.", "画像をダウンロードできませんでした。", "Could not download the image."));
        co_return std::nullopt;
    }
    auto opening = openStickerEditor(ctx, std::move(bytes), conversationId);
    co_return co_await std::move(opening);
}

} // namespace zelto
