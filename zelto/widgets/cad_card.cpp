/*
 * Shows a CAD attachment as a card with a preview picture, name, meta line, optional scan chip and
 * two buttons, in two forms. The free functions measure and paint it from a CadCardLook, with the
 * button rectangles computed by the same functions that painting uses. CadAttachmentCard builds it
 * from child widgets and replaces them all in rebuild(), falling back to a plain AttachmentCard
 * when there is no preview or it failed. In the widget, opening and downloading first wait for
 * guard(), and since the card may be deleted meanwhile, they go on only through a QPointer.
 */
#include "zelto/widgets/cad_card.h"

#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/attachment_card.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/media_paint.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/scan_chip.h"
#include "zelto/widgets/video_card.h"

#include "framework/clock.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {

// The one form of the name that the label, the accessible name, the scan dialog and the saved file
// share.
QString cadCardName(const QString &name) { return AttachmentFacts::fileName(name); }

// The kind's tag top left of the preview area and, for a model, a 3D glyph bottom right.
void paintCadTags(QPainter &p, const QRectF &area, const QString &kind) {
    const bool glb = kind == QLatin1String("glb");
    // There are just two looks: any kind other than "glb" gets the DXF tag and no corner glyph.
    const QString tag = glb ? QStringLiteral("3D") : QStringLiteral("DXF");
    const QFont f = media_paint::font(10, QFont::Bold);
    // The tag is as wide as its text plus 6 on each side: in an area starting at 0, a text 14 wide
    // gives a box from 8 to 34.
    const QRectF r(area.left() + 8, area.top() + 8, QFontMetricsF(f).horizontalAdvance(tag) + 12, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0F, 0x17, 0x2A, 210));
    p.drawRoundedRect(r, 4, 4);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, tag);
    if (glb) media_paint::glyph(p, QRectF(area.right() - 8 - 20, area.bottom() - 8 - 20, 20, 20), kGlyphBox3d, 16, QColor(0x33, 0x41, 0x55));
}

// The white preview area: the picture fitted inside, a spinner while it
// loads, the kind's tag top left and, for a model, a 3D glyph bottom right.
class CadPreviewArea : public QWidget {
public:
    CadPreviewArea(const QString &kind, const QString &url, qreal width, std::function<void()> onTap,
                   std::function<void()> onFail, QWidget *parent)
        : QWidget(parent), kind_(kind), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("cad-preview"));
        // The size is fixed by the width alone, before any picture is known: 240 wide gives 150
        // high. The card's height therefore doesn't jump when the picture arrives.
        setFixedSize(qRound(width), qRound(width / 1.6));
        setCursor(Qt::PointingHandCursor);
        image_ = new NetImage(this);
        // Lets clicks on the picture fall through to this widget, whose mouseReleaseEvent()
        // carries the tap.
        image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        image_->setFit(ImageFit::Contain);
        image_->setBox(width, width / 1.6);
        image_->setCacheWidth(width);
        image_->setWithAuth(false);
        // An empty widget as the placeholder, and another as the error view: the spinner is
        // painted by paintEvent() below the image and has to show through.
        auto *spin = new QWidget;
        spin->setObjectName(QStringLiteral("cad-preview-loading"));
        image_->setPlaceholder(spin);
        image_->setErrorView(new QWidget);
        image_->setGeometry(rect());
        // Connected before setUrl(), so that a state change reported during that call isn't
        // missed. The update() repaints the area, which adds or removes the spinner.
        connect(image_, &NetImage::stateChanged, this, [this, onFail = std::move(onFail)] {
            if (image_->state() == NetImage::State::Failed) onFail();
            update();
        });
        image_->setUrl(url);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (image_->state() == NetImage::State::Loading || image_->state() == NetImage::State::Empty)
            media_paint::spinner(p, QRectF(rect()).center(), 18, QColor(0x0D, 0x6E, 0xFD));
    }
    void resizeEvent(QResizeEvent *) override { image_->setGeometry(rect()); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && onTap_) onTap_();
    }

public:
    // Paints the tags over the picture (a child drawn after the image).
    class Tags : public QWidget {
    public:
        // A widget of its own because a parent paints before its children: tags drawn in the
        // area's paintEvent() would end up under the picture. It ignores the mouse so that a tap
        // on a tag still reaches the area.
        Tags(const QString &kind, QWidget *parent) : QWidget(parent), kind_(kind) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            paintCadTags(p, QRectF(rect()), kind_);
        }

    private:
        QString kind_;
    };

    NetImage *image() const { return image_; }

private:
    QString kind_;
    std::function<void()> onTap_;
    NetImage *image_ = nullptr;
};

} // namespace

// ---- the painted card

namespace {

// The side margin of the text and buttons, and the space left under the lowest button.
constexpr qreal kCadPad = 10;
constexpr qreal kCadButtonH = 32;

QString cadOpenLabel(const QString &kind) {
    return kind == QLatin1String("glb") ? zelto::tr("Abrir 3D", "3Dで開く", "Open 3D") : zelto::tr("Abrir", "開く", "Open");
}

qreal cadButtonWidth(const QString &label) {
    // Padding 12, glyph 14, gap 6, the text, padding 12: a label 40 wide makes a button of 84.
    // paintCadButton() places its parts by the same numbers, so change both together.
    return 12 + 14 + 6 + QFontMetricsF(media_paint::font(12, QFont::DemiBold)).horizontalAdvance(label) + 12;
}

// The top of the button row: under the name, the meta line and the chip.
qreal cadButtonsTop(const CadCardLook &l) {
    const QFont nameFont = media_paint::font(13, QFont::Medium);
    qreal y = cadPreviewRect(l).bottom() + 6 +
              QFontMetricsF(nameFont).height() * attachmentNameLines(l.fileName, nameFont, l.box.width() - 2 * kCadPad).size();
    // The same steps that paintCadCard() takes below the name: 2 and 14 for the meta line, then 4
    // and the chip's height if there is a scan. With a chip 20 high, this and the final gap add 16
    // + 24 + 8 = 48.
    y += 2 + 14;
    if (l.scan) y += 4 + scanChipSize(*l.scan).height();
    return y + 8;
}

void paintCadButton(QPainter &p, const QRectF &r, char32_t glyph, const QString &label, bool filled, bool mine, bool enabled) {
    QColor ink;
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(mine ? QColor(Qt::white) : QColor(0x0D, 0x6E, 0xFD));
        p.drawRoundedRect(r, 8, 8);
        ink = mine ? QColor(0x1E, 0x3A, 0x8A) : QColor(Qt::white);
    } else {
        p.setPen(QPen(mine ? QColor(255, 255, 255, 120) : QColor(0xCB, 0xD5, 0xE1), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so that the outline, 1 wide and centred on its path, stays inside
        // the rectangle and isn't smeared over two pixels.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        ink = mine ? QColor(Qt::white) : QColor(0x33, 0x41, 0x55);
    }
    // A disabled button fades only its glyph and label; the fill or outline keeps its colour.
    if (!enabled) ink.setAlpha(90);
    media_paint::glyph(p, QRectF(r.left() + 12, r.top(), 14, r.height()), glyph, 14, ink);
    p.setPen(ink);
    p.setFont(media_paint::font(12, QFont::DemiBold));
    p.drawText(QRectF(r.left() + 12 + 14 + 6, r.top(), r.width() - 12 - 14 - 6 - 12, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace

// The same 1.6 ratio as CadPreviewArea, so both forms of the card give the picture the same shape.
QRectF cadPreviewRect(const CadCardLook &l) { return {l.box.left(), l.box.top(), l.box.width(), l.box.width() / 1.6}; }

QRectF cadOpenRect(const CadCardLook &l) {
    return {l.box.left() + kCadPad, l.box.top() + cadButtonsTop(l), cadButtonWidth(cadOpenLabel(l.kind)), kCadButtonH};
}

QRectF cadDownloadRect(const CadCardLook &l) {
    const QRectF open = cadOpenRect(l);
    const qreal w = cadButtonWidth(mediaDownloadWord());
    // Side by side if both fit within the right margin, else the download button goes 8 below. In
    // a box from 0 to 240 the limit is 230: with the open button ending at 110, a width of 100
    // ends at 218 and fits, while 120 would end at 238 and wraps. Label widths vary with the
    // language, so either case can occur.
    if (open.right() + 8 + w <= l.box.right() - kCadPad) return {open.right() + 8, open.top(), w, kCadButtonH};
    return {open.left(), open.bottom() + 8, w, kCadButtonH};
}

// Measured from the download button, which is the lowest part in both placements, so a wrapped
// button makes the card taller.
qreal cadCardHeight(const CadCardLook &l) { return cadDownloadRect(l).bottom() - l.box.top() + kCadPad; }

void paintCadCard(QPainter &p, const CadCardLook &l, CadPreviewState state, const QImage &preview) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(l.box, 8, 8);
    p.fillPath(outline, l.isMine ? QColor(255, 255, 255, 38) : QColor(0xF1, 0xF5, 0xF9));
    // Clips what follows to the rounded outline; without it the white preview area would cover the
    // card's top corners with square ones.
    p.setClipPath(outline);
    // 1. the preview area: the picture fitted inside, a spinner while it loads, the tags
    const QRectF area = cadPreviewRect(l);
    p.fillRect(area, Qt::white);
    // In any other state, or with a null image, the area stays white with just its tags.
    if (state == CadPreviewState::Shown && !preview.isNull()) {
        // Scaled up or down to touch two sides, then centred: a picture of 800 by 400 in an area
        // of 240 by 150 becomes 240 by 120, with 15 of white above and below.
        const QSizeF s = preview.deviceIndependentSize().scaled(area.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height()), preview);
    } else if (state == CadPreviewState::Loading) {
        media_paint::spinner(p, area.center(), 18, QColor(0x0D, 0x6E, 0xFD));
    }
    paintCadTags(p, area, l.kind);
    const bool glb = l.kind == QLatin1String("glb");
    // 2. the name and the meta line, 3. the chip, 4. the buttons
    const QFont nameFont = media_paint::font(13, QFont::Medium);
    const qreal lineH = QFontMetricsF(nameFont).height();
    const qreal textW = l.box.width() - 2 * kCadPad;
    qreal y = area.bottom() + 6;
    p.setFont(nameFont);
    p.setPen(l.isMine ? QColor(Qt::white) : QColor(0x0F, 0x17, 0x2A));
    for (const QString &line : attachmentNameLines(l.fileName, nameFont, textW)) {
        p.drawText(QRectF(l.box.left() + kCadPad, y, textW, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH;
    }
    p.setFont(media_paint::font(10));
    p.setPen(l.isMine ? QColor(255, 255, 255, 179) : QColor(0x64, 0x74, 0x8B));
    p.drawText(QRectF(l.box.left() + kCadPad, y + 2, textW, 14), Qt::AlignLeft | Qt::AlignVCenter, l.meta);
    y += 2 + 14;
    if (l.scan) paintScanChip(p, QRectF(QPointF(l.box.left() + kCadPad, y + 4), scanChipSize(*l.scan)), *l.scan);
    paintCadButton(p, cadOpenRect(l), glb ? kGlyphBox3d : kGlyphExpand, cadOpenLabel(l.kind), true, l.isMine, true);
    // canDownload only fades the button here; its place and size stay the same.
    paintCadButton(p, cadDownloadRect(l), kGlyphDownload, mediaDownloadWord(), false, l.isMine, l.canDownload);
    p.restore();
}

// ---- the widget

CadAttachmentCard::CadAttachmentCard(Config config, QWidget *parent) : QWidget(parent), config_(std::move(config)) {
    // The layout must exist before rebuild(), which adds the card's body to it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void CadAttachmentCard::setConfig(Config config) {
    // Compared before the move overwrites the old address. Only a different preview address clears
    // an earlier failure; any other change of the config keeps the fallback card.
    const bool newPreview = config.previewUrl != config_.previewUrl;
    config_ = std::move(config);
    if (newPreview) previewFailed_ = false;
    rebuild();
}

void CadAttachmentCard::markFailed() {
    if (previewFailed_) return;
    // At the end of the current frame: the card changes after the failing image has done its work.
    QPointer<CadAttachmentCard> self(this);
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while the captures would die with this temporary lambda at the first
    // suspension.
    framework::detach([](QPointer<CadAttachmentCard> self) -> QCoro::Task<void> {
        co_await framework::sleepFor(framework::Duration(0));
        // Checked again after the wait: the card may have been deleted, or an earlier call may
        // have switched it to the fallback already.
        if (!self || self->previewFailed_) co_return;
        self->previewFailed_ = true;
        self->rebuild();
    }(self), QStringLiteral("cad-preview-failed"));
}

void CadAttachmentCard::rebuild() {
    if (body_) {
        // Hidden at once because deleteLater() leaves the old body alive until the event loop
        // runs, which also keeps it valid if one of its own signals led here.
        body_->hide();
        body_->deleteLater();
    }
    body_ = nullptr;
    fallback_ = nullptr;
    setFixedWidth(qRound(config_.width));
    if (previewFailed_ || config_.previewUrl.isEmpty()) {
        AttachmentCard::Config c;
        c.autoDownload = true;
        c.scan = config_.scan;
        c.url = config_.url;
        c.name = config_.name;
        c.mime = config_.mime;
        c.size = config_.size;
        c.isMine = config_.isMine;
        c.onOpen = config_.onOpen;
        fallback_ = new AttachmentCard(std::move(c), this);
        fallback_->setObjectName(QStringLiteral("cad-fallback"));
        body_ = fallback_;
        column_->addWidget(fallback_);
        setFixedHeight(fallback_->height());
        // Sent after the height is set, here and at the end of the method, so that a listener
        // reads the new size.
        emit changed();
        return;
    }
    const bool mine = config_.isMine;
    const bool glb = config_.kind == QLatin1String("glb");
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("cad-card-") + config_.kind);
    card->setAccessibleName(cadCardName(config_.name));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(card->objectName(), mine ? QStringLiteral("rgba(255,255,255,38)") : QStringLiteral("#F1F5F9")));
    auto *col = new QVBoxLayout(card);
    // No side margins, so the preview runs from edge to edge; the labels bring their own padding
    // of 10, and the chip and button rows their own margins.
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(4);
    QPointer<CadAttachmentCard> self(this);
    auto *area = new CadPreviewArea(
        config_.kind, config_.previewUrl, config_.width,
        [self] {
            if (self) framework::detach(self->open(), QStringLiteral("cad-open"));
        },
        [self] {
            if (self) self->markFailed();
        },
        card);
    auto *tags = new CadPreviewArea::Tags(config_.kind, area);
    // Set just once, which is enough because the area has a fixed size.
    tags->setGeometry(area->rect());
    tags->raise();
    col->addWidget(area);
    auto *name = new QLabel(cadCardName(config_.name), card);
    name->setObjectName(QStringLiteral("cad-name"));
    name->setTextFormat(Qt::PlainText);  // the sender's name, never markup
    name->setWordWrap(true);
    // Room for two lines and 2 spare pixels: a line height of 17 allows 36. A longer name can't
    // make the card grow further.
    name->setMaximumHeight(QFontMetrics(media_paint::font(13, QFont::Medium)).height() * 2 + 2);
    name->setFont(media_paint::font(13, QFont::Medium));
    name->setStyleSheet(mine ? QStringLiteral("color: white; padding: 0 10px;") : QStringLiteral("color: #0F172A; padding: 0 10px;"));
    col->addWidget(name);
    auto *meta = new QLabel(AttachmentFacts::metaLine(config_.kind, config_.size), card);
    meta->setObjectName(QStringLiteral("cad-meta"));
    meta->setFont(media_paint::font(10));
    meta->setStyleSheet(mine ? QStringLiteral("color: rgba(255,255,255,179); padding: 0 10px;") : QStringLiteral("color: #64748B; padding: 0 10px;"));
    col->addWidget(meta);
    if (config_.scan) {
        auto *chipRow = new QHBoxLayout;
        chipRow->setContentsMargins(10, 0, 10, 0);
        chipRow->addWidget(new ScanChip(*config_.scan, card));
        chipRow->addStretch();
        col->addLayout(chipRow);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 4, 10, 0);
    buttons->setSpacing(8);
    auto *openButton = new QPushButton(card);
    openButton->setObjectName(QStringLiteral("cad-open"));
    openButton->setText(cadOpenLabel(config_.kind));
    openButton->setIcon(lucideIcon(glb ? kGlyphBox3d : kGlyphExpand, mine ? QColor(0x1E, 0x3A, 0x8A) : QColor(Qt::white), 14));
    openButton->setFixedHeight(32);
    openButton->setCursor(Qt::PointingHandCursor);
    openButton->setStyleSheet(mine ? QStringLiteral("QPushButton { background: white; color: #1E3A8A; border: none; border-radius: 8px; padding: 0 12px; font-weight: 600; }")
                                   : QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 8px; padding: 0 12px; font-weight: 600; }"));
    connect(openButton, &QPushButton::clicked, this, [self] {
        if (self) framework::detach(self->open(), QStringLiteral("cad-open"));
    });
    auto *dl = new QPushButton(card);
    dl->setObjectName(QStringLiteral("cad-download"));
    dl->setText(mediaDownloadWord());
    dl->setIcon(lucideIcon(kGlyphDownload, mine ? QColor(Qt::white) : QColor(0x33, 0x41, 0x55), 14));
    dl->setFixedHeight(32);
    dl->setCursor(Qt::PointingHandCursor);
    dl->setStyleSheet(mine ? QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid rgba(255,255,255,120); border-radius: 8px; padding: 0 12px; }")
                           : QStringLiteral("QPushButton { background: transparent; color: #334155; border: 1px solid #CBD5E1; border-radius: 8px; padding: 0 12px; }"));
    // The card can be rebuilt while a download runs, so the new button has to start disabled if
    // busy_ is set.
    dl->setEnabled(!config_.url.isEmpty() && !busy_);
    connect(dl, &QPushButton::clicked, this, [self] {
        if (self) framework::detach(self->download(), QStringLiteral("cad-download"));
    });
    // Points at the current button, so a download started before a rebuild enables the new one
    // when it ends.
    downloadButton_ = dl;
    buttons->addWidget(openButton);
    buttons->addWidget(dl);
    buttons->addStretch();
    col->addLayout(buttons);
    body_ = card;
    column_->addWidget(card);
    card->adjustSize();
    setFixedHeight(card->sizeHint().height());
    emit changed();
}

QCoro::Task<bool> CadAttachmentCard::guard() {
    // No scan, or one that doesn't warn, passes without a question. A warning needs the user's
    // consent, so with no dialog installed the answer is no.
    if (!config_.scan || !config_.scan->warns()) co_return true;
    const auto &dialog = AttachmentCard::scanDialog();
    if (!dialog) co_return false;
    co_return co_await dialog(this, cadCardName(config_.name), *config_.scan);
}

QCoro::Task<void> CadAttachmentCard::open() {
    // Taken before the first suspension: the card may be deleted while the dialog is up, and after
    // the wait only this pointer tells.
    QPointer<CadAttachmentCard> self(this);
    const bool go = co_await guard();
    if (!go || !self || !self->config_.onOpen) co_return;
    // Copied, because the callback may delete the card or change its config, which would destroy
    // the function while it runs.
    auto onOpen = self->config_.onOpen;
    onOpen();
}

QCoro::Task<void> CadAttachmentCard::download() {
    if (busy_ || config_.url.isEmpty()) co_return;
    QPointer<CadAttachmentCard> self(this);
    const bool go = co_await guard();
    // busy_ is set only after the dialog, so two clicks can both pass the first check; this one
    // lets a single download through.
    if (!go || !self || self->busy_) co_return;
    self->busy_ = true;
    if (self->downloadButton_) self->downloadButton_->setEnabled(false);
    AttachmentRef ref;
    // Only the status "danger" sends the address through ackUrl(); with another status or no scan,
    // the plain address is used.
    ref.address = self->config_.scan && self->config_.scan->status == QLatin1String("danger")
                      ? self->config_.scan->ackUrl(self->config_.url)
                      : self->config_.url;
    ref.name = cadCardName(self->config_.name);
    ref.mime = self->config_.mime;
    // Kept until the state is restored: a failed download must still clear busy_, or the button
    // would stay disabled. The error then goes on to the caller, even if the card is gone.
    std::exception_ptr error;
    try {
        co_await AttachmentCard::download()(ref);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->busy_ = false;
        // The config may have changed during the download, so the button is enabled only if there
        // is still an address.
        if (self->downloadButton_) self->downloadButton_->setEnabled(!self->config_.url.isEmpty());
    }
    if (error) std::rethrow_exception(error);
}

} // namespace zelto
