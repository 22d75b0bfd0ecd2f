#include "zelto/screens/stickers/sticker_editor.h"

#include "zelto/core/attachment_bundle.h"
#include "zelto/core/attachment_scan.h"
#include "zelto/core/config.h"
#include "zelto/core/sticker_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {
namespace {

const QColor kEditorBack(0x0F, 0x17, 0x2A);
const QColor kTileDark(0x1E, 0x29, 0x3B);
const QColor kTileLight(0x33, 0x41, 0x55);

QString savedToMineText() {
    return zelto::tr("Figurinha salva em Minhas figurinhas", "マイスタンプに保存しました", "Sticker saved to My stickers");
}

// Draws `picture` fitted and centred into `square`.
void drawFitted(QPainter &p, const QImage &picture, const QRectF &square) {
    QRectF target = stickerFitRect(picture.size(), square.width());
    target.translate(square.topLeft());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
}

} // namespace

QImage decodeStickerSource(const QByteArray &bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRectF stickerFitRect(QSize picture, double side) {
    if (picture.isEmpty() || side <= 0) return {};
    const double scale = std::min(side / picture.width(), side / picture.height());
    const double w = picture.width() * scale;
    const double h = picture.height() * scale;
    return {(side - w) / 2, (side - h) / 2, w, h};
}

QByteArray stickerPng(const QImage &picture, int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        drawFitted(p, picture, QRectF(0, 0, side, side));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    out.save(&buffer, "PNG");
    return png;
}

// ---- the canvas

StickerCanvas::StickerCanvas(QImage picture, QWidget *parent) : QWidget(parent), picture_(std::move(picture)) {
    setObjectName(QStringLiteral("sticker-canvas"));
    setMinimumSize(160, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRect StickerCanvas::square() const {
    const int side = std::max(0, std::min(width(), height()) - 24);
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

void StickerCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect sq = square();
    if (sq.isEmpty()) return;
    // The transparent background as a checkerboard.
    const int tile = 16;
    p.save();
    p.setClipRect(sq);
    for (int y = sq.top(); y < sq.bottom(); y += tile)
        for (int x = sq.left(); x < sq.right(); x += tile)
            p.fillRect(x, y, tile, tile, (((x - sq.left()) / tile + (y - sq.top()) / tile) % 2) ? kTileLight : kTileDark);
    drawFitted(p, picture_, sq);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 60), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(sq).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- the screen

StickerEditorScreen::StickerEditorScreen(QImage picture, qint64 conversationId, std::shared_ptr<std::optional<MediaItem>> saved,
                                         QWidget *parent)
    : QWidget(parent), picture_(std::move(picture)), conversationId_(conversationId), saved_(std::move(saved)) {
    setObjectName(QStringLiteral("sticker-editor"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kEditorBack);
    setPalette(pal);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(8);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 0);
    bar->setSpacing(8);
    auto *closeBtn = new IconBtn(lucide::kX, [this] { dismiss(); }, zelto::tr("Fechar", "閉じる", "Close"), 40, 20, false,
                                 QColor(Qt::white), this);
    closeBtn->setObjectName(QStringLiteral("sticker-close"));
    bar->addWidget(closeBtn);
    auto *title = new QLabel(zelto::tr("Criar figurinha", "スタンプを作成", "Create sticker"), this);
    title->setFont(kitFont(16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    bar->addWidget(title, 1);
    col->addLayout(bar);

    col->addWidget(new StickerCanvas(picture_, this), 1);

    auto *noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(16, 0, 16, 0);
    noticeRow->setSpacing(8);
    noticeRow->addStretch(1);
    spinner_ = new Spinner(16, QColor(0x94, 0xA3, 0xB8), this);
    spinner_->hide();
    noticeRow->addWidget(spinner_);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("sticker-notice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setFont(kitFont(13));
    notice_->hide();
    noticeRow->addWidget(notice_);
    noticeRow->addStretch(1);
    col->addLayout(noticeRow);

    save_ = new QPushButton(conversationId_ > 0 ? zelto::tr("Salvar", "保存", "Save")
                                                : zelto::tr("Salvar figurinha", "スタンプを保存", "Save sticker"),
                            this);
    save_->setObjectName(QStringLiteral("sticker-save"));
    save_->setFixedHeight(44);
    save_->setFont(kitFont(14, QFont::DemiBold));
    save_->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 10px; }"
                                        "QPushButton:disabled { background: #334155; color: #94A3B8; }"));
    connect(save_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("save sticker")); });
    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(16, 0, 16, 0);
    saveRow->addWidget(save_);
    col->addLayout(saveRow);
}

QString StickerEditorScreen::noticeText() const { return notice_->isHidden() ? QString() : notice_->text(); }

void StickerEditorScreen::say(const QString &text, bool error) {
    noticeError_ = error;
    notice_->setText(text);
    notice_->setStyleSheet(error ? QStringLiteral("color: #F87171;") : QStringLiteral("color: #CBD5E1;"));
    notice_->setVisible(!text.isEmpty());
    spinner_->setVisible(saving_);
}

void StickerEditorScreen::dismiss() {
    framework::Navigator *nav = framework::Navigator::of(this);
    if (nav && nav->currentPage() == this) nav->pop();
}

QCoro::Task<void> StickerEditorScreen::save() {
    if (saving_) co_return;
    QPointer<StickerEditorScreen> self(this);
    saving_ = true;
    save_->setEnabled(false);
    say(zelto::tr("Salvando…", "保存しています…", "Saving…"));
    // Taken before the upload: what the editor shows now is what is saved.
    const QByteArray png = stickerPng(picture_);
    std::optional<MediaItem> item;
    QString failure;
    try {
        auto creating = MyStickersStore::I().create(png, QString());
        item = co_await std::move(creating);
    } catch (...) {
        failure = MyStickerError::fromApi(std::current_exception()).message();
    }
    if (item) {
        // The sticker is in the collection whether or not the editor is still open.
        toast(savedToMineText());
        if (!self) co_return;
        *self->saved_ = item;
        self->saving_ = false;
        framework::Navigator *nav = framework::Navigator::of(self);
        if (nav && nav->currentPage() == self) nav->pop();
        co_return;
    }
    if (!self) co_return;
    self->saving_ = false;
    self->save_->setEnabled(true);
    self->say(failure, true);
}

// ---- the ways in

QCoro::Task<std::optional<MediaItem>> openStickerEditor(QWidget *context, QByteArray bytes, qint64 conversationId) {
    QImage picture = decodeStickerSource(bytes);
    if (picture.isNull()) {
        toast(zelto::tr("Formato de imagem não suportado.", "この画像形式は使えません。", "Image format not supported."));
        co_return std::nullopt;
    }
    if (!context) co_return std::nullopt;
    framework::Navigator *nav = framework::Navigator::of(context);
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return std::nullopt;
    auto saved = std::make_shared<std::optional<MediaItem>>();
    auto *screen = new StickerEditorScreen(std::move(picture), conversationId, saved);
    auto shown = nav->push(screen, QStringLiteral("sticker_editor"));
    co_await std::move(shown);
    co_return *saved;
}

QCoro::Task<std::optional<MediaItem>> openStickerFromMessage(QWidget *context, Message m, qint64 conversationId) {
    QPointer<QWidget> ctx(context);
    QByteArray bytes;
    bool failed = false;
    try {
        AttachmentRef ref;
        ref.name = m.attachmentName.isEmpty() ? QStringLiteral("imagem") : m.attachmentName;
        ref.mime = m.attachmentMime;
        ref.messageId = m.id;
        if (!m.localAttachmentPath.isEmpty() && QFileInfo::exists(m.localAttachmentPath)) {
            // A picture sent from this machine: read where it lies.
            ref.address = m.localAttachmentPath;
            ref.ownFile = true;
        } else {
            ref.address = AppConfig::absChat(m.attachmentUrl.trimmed());
            if (ref.address.isEmpty()) throw std::runtime_error("no picture address");
            if (const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw); scan && scan->warns()) {
                if (!ctx) co_return std::nullopt;
                auto ask = framework::guarded(ctx, showScanDialog(ctx, m.attachmentName, *scan));
                const std::optional<bool> go = co_await std::move(ask);
                if (!go || !*go) co_return std::nullopt;
                ref.address = scan->ackUrl(ref.address);
            }
        }
        auto fetching = AttachmentFiles::fetch(ref.address, ref.name, {}, ref.localAccess());
        const QString path = co_await std::move(fetching);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("picture unreadable");
        bytes = file.readAll();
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
