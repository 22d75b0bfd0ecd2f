/*
 * Supplies the shared pieces of the partner screens: grid cards, status and error displays, action
 * chips, the table header, error texts and the choosing of card photos. A grid card exists in two
 * forms, the PartnerGridCard widget and paintPartnerTile(), which draws a similar card straight
 * onto a painter, so a change of look usually concerns both. The widgets take callbacks and leave
 * the reaction to their owner. pickCardPhoto() may create a temporary JPEG, and its caller then
 * has to pass the result to deleteQuietly() once the file is no longer needed.
 */
#include "zelto/screens/partners/partner_widgets.h"

#include "zelto/core/api.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "platform/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

namespace {

constexpr char32_t kGridStarGlyph = 0xe176;   // Lucide "star"
constexpr char32_t kGridDraftGlyph = 0xe31f;  // Lucide "file-pen"
constexpr char32_t kAlertGlyph = 0xe193;      // Lucide "triangle-alert"
constexpr char32_t kRetryGlyph = 0xe145;      // Lucide "refresh-cw"
const QColor kGridAmber{0xF5, 0x9E, 0x0B};
const QColor kGridViolet{0x7C, 0x3A, 0xED};
const QColor kGridDark{0x0F, 0x17, 0x2A};
const QColor kBannerAmber{0xB4, 0x53, 0x09};
const QColor kChipRed{0xDC, 0x26, 0x26};
const QColor kChipRedTint{0xFE, 0xF2, 0xF2};
const QColor kChipRedBorder{0xFE, 0xCA, 0xCA};
const QColor kHeaderBand{0xF8, 0xFA, 0xFC};
// Used by paintPartnerTile(), heightForWidth() and resizeEvent() alike;
// PartnerSlimRow::kCardAspect holds the same ratio separately.
constexpr qreal kGridCardAspect = 1.58;

// Mouse events pass through the glyph to the widget below, so a click on an icon counts as a click
// on its card or chip.
QLabel *partnerGlyph(char32_t glyph, int size, const QColor &color, const char *name, QWidget *parent) {
    auto *label = new QLabel(lucideGlyph(glyph), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(lucideFont(size));
    // The app's style sheet sets label colours: a palette alone would not hold.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// With elided set the text stays on one line and is shortened to fit; callers pass false where the
// label should wrap or keep its full text.
QLabel *partnerText(const QString &text, int size, QFont::Weight weight, const QColor &color, const char *name,
                    QWidget *parent, bool elided = true) {
    QLabel *label = elided ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    // Names and the server's messages show as they stand, also where they look like markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(kitFont(size, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

QString dashed(const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("—") : text; }

// The small pill over a grid card's corner: a white icon and an optional label.
class GridBadge : public QWidget {
public:
    // An empty label gives an icon-only badge with even side margins of 5; with a label they are 7
    // and 8.
    GridBadge(char32_t icon, QColor color, const QString &label, QWidget *parent) : QWidget(parent), color_(color) {
        setObjectName(QStringLiteral("partner-grid-badge"));
        color_.setAlphaF(0.85);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(label.isEmpty() ? 5 : 7, 3, label.isEmpty() ? 5 : 8, 3);
        row->setSpacing(4);
        row->addWidget(partnerGlyph(icon, 11, Qt::white, "partner-grid-badge-icon", this));
        if (!label.isEmpty()) row->addWidget(partnerText(label, 10, QFont::DemiBold, Qt::white, "partner-grid-badge-label", this, false));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The badge sits in no layout, so it must take its size here:
        // PartnerGridCard::resizeEvent() only moves it and relies on its height.
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        // A radius of half the height turns the short sides into half circles at any badge size.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QColor color_;
};

// Turns known service codes into texts for the user. Anything else comes back unchanged, so a code
// without an entry here appears on screen as it is.
QString partnersCodeText(const QString &base) {
    if (base == u"name_or_company_required") return s(QStringLiteral("partners_add_hint"));
    if (base == u"invalid_image")
        return zelto::tr("Imagem inválida (JPG/PNG/WebP até 8 MB).", "画像が無効です（JPG/PNG/WebP、8MBまで）。",
                         "Invalid image (JPG/PNG/WebP up to 8 MB).");
    if (base == u"synced_visibility")
        return zelto::tr("Cartão sincronizado com o REVAVE: a visibilidade fica \"Equipe\".",
                         "REVAVEと同期中の名刺は公開範囲「チーム」のままです。",
                         "Card synced with REVAVE: visibility stays \"Team\".");
    if (base == u"not_found") return zelto::tr("Não encontrado.", "見つかりません。", "Not found.");
    if (base == u"forbidden") return s(QStringLiteral("module_forbidden_body"));
    return base;
}

} // namespace

// This overload serves errors kept as an exception_ptr, the next one those caught by reference;
// both go through the same table.
QString partnersError(const std::exception_ptr &error) { return partnersCodeText(apiErrorText(error)); }
QString partnersError(const std::exception &error) { return partnersCodeText(apiErrorText(error)); }

QCoro::Task<std::optional<ImageSource>> askImageSource() { co_return ImageSource::gallery; }

// Yields nothing when the picker fails, is cancelled or returns a missing or empty file. Otherwise
// the second field of CardPhoto tells who owns the path: false means the user's own file, true a
// temporary JPEG made here. Every failure to convert falls back to the user's file.
QCoro::Task<std::optional<CardPhoto>> pickCardPhoto(ImageSource, QWidget *parent) {
    QList<platform::PickedFile> picked;
    try {
        picked = platform::FileDialog::I().pickFiles(parent, platform::FileKind::Image);
    } catch (const std::exception &) {
        toast(zelto::tr("Não foi possível abrir a câmera/galeria.", "カメラ／ギャラリーを開けませんでした。",
                        "Could not open the camera/gallery."));
        co_return std::nullopt;
    }
    // A cancelled choice ends without a toast; only an exception from the picker is reported.
    if (picked.isEmpty() || picked.first().path.isEmpty()) co_return std::nullopt;
    const QFileInfo info(picked.first().path);
    if (!info.exists() || info.size() <= 0) co_return std::nullopt;

    QImageReader reader(info.absoluteFilePath());
    // Applies the orientation stored in the picture while reading, so the pixels written to the
    // copy are already upright.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    // This is the size before any rotation, which does no harm because both sides have the same
    // limit. A format that cannot tell its size counts as not fitting.
    const bool fits = size.isValid() && size.width() <= kMaxCardPhotoSide && size.height() <= kMaxCardPhotoSide;
    // A JPEG within the bounds goes as it is; an unreadable file too (the
    // service answers it with its own refusal).
    if ((format == "jpeg" && fits) || !reader.canRead()) co_return CardPhoto{info.absoluteFilePath(), false};
    // Must be set before read(). The longer side becomes kMaxCardPhotoSide and the other follows:
    // a 4:3 picture ends with a short side three quarters of that. Pictures that already fit are
    // not enlarged.
    if (!fits) reader.setScaledSize(size.scaled(kMaxCardPhotoSide, kMaxCardPhotoSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // canRead() looks only at the start of the file, so damaged picture data shows up no earlier
    // than here.
    if (image.isNull()) co_return CardPhoto{info.absoluteFilePath(), false};

    // Qt replaces the XXXXXX with characters that make the name unique and keeps the .jpg ending.
    QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("zelto_card_XXXXXX.jpg")));
    // The path has to outlive this object, which is destroyed when the coroutine ends. From here
    // on the file must be removed by hand, below on failure or through deleteQuietly() later.
    copy.setAutoRemove(false);
    if (!copy.open()) co_return CardPhoto{info.absoluteFilePath(), false};
    QImageWriter writer(&copy, "jpeg");
    writer.setQuality(kCardPhotoQuality);
    // JPEG stores no transparency, so the picture goes to an opaque format first.
    const bool written = writer.write(image.convertToFormat(QImage::Format_RGB32));
    // Closing flushes buffered bytes into the file before anyone else opens the path; fileName()
    // stays valid afterwards.
    copy.close();
    if (!written) {
        // Automatic removal is off, so a partly written copy would otherwise stay in the temp
        // folder.
        QFile::remove(copy.fileName());
        co_return CardPhoto{info.absoluteFilePath(), false};
    }
    co_return CardPhoto{copy.fileName(), true};
}

// The flag test protects the user's own picture: only a copy made by pickCardPhoto() is deleted. A
// failed removal is ignored.
void deleteQuietly(const CardPhoto &photo) {
    if (!photo.temporaryCopy || photo.path.isEmpty()) return;
    QFile::remove(photo.path);
}

// The queued call runs when the event loop of the context's thread next gets to it, after the
// current click handler has returned. That lets run destroy the clicked widget. If context is
// deleted first, Qt drops the call.
void afterClick(QObject *context, std::function<void()> run) {
    QMetaObject::invokeMethod(context, std::move(run), Qt::QueuedConnection);
}

// Paints in layers: white card, face, markers, border, then texts. The loading flag matters only
// while front is null. The texts are not clipped to box, so the caller must provide enough height
// for the face, two lines and the title pill.
void paintPartnerTile(QPainter &p, const QRectF &box, const PartnerRow &row, const QImage &front, bool loading) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps its straight
    // edges sharp.
    outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(outline, Qt::white);

    // Rounded up as in PartnerGridCard: a box 200 wide has 200 / 1.58 = 126.6, so a face 127 high.
    const qreal faceHeight = std::ceil(box.width() / kGridCardAspect);
    const QRectF face(box.left(), box.top(), box.width(), faceHeight);
    const QColor color = partnerColor(row);
    p.save();
    QPainterPath rounded;
    // The clip follows the whole box and not just the face, so the face gets round corners at the
    // top and a straight lower edge against the text.
    rounded.addRoundedRect(box, 10, 10);
    p.setClipPath(rounded);
    if (!front.isNull()) {
        // Cover: the middle of the picture at the face's aspect.
        const QSizeF picture = QSizeF(front.size()) / front.devicePixelRatio();
        // The larger ratio fills the face in both directions and crops the rest. For a 200 by 127
        // face and a 400 by 400 picture the ratios are 0.5 and 0.3175; 0.5 wins, the visible part
        // is 400 by 254, and it starts 73 below the top.
        const qreal scale = std::max(face.width() / picture.width(), face.height() / picture.height());
        const QSizeF shown(face.width() / scale, face.height() / scale);
        const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
                            shown);
        // The source rectangle was worked out in logical units, while drawImage() expects image
        // pixels: at a device pixel ratio of 2 an offset of 73 becomes 146.
        p.drawImage(face, front,
                    QRectF(source.topLeft() * front.devicePixelRatio(), source.size() * front.devicePixelRatio()));
    } else if (loading) {
        // While the picture loads the face is only a pale tint; the full colour with the initial
        // appears once loading is false and there is still no picture.
        QColor tint = color;
        tint.setAlphaF(0.35);
        p.fillRect(face, tint);
    } else {
        p.fillRect(face, color);
        p.setFont(kitFont(30, QFont::Bold));
        p.setPen(Qt::white);
        const QString initial = row.initial.trimmed();
        p.drawText(face, Qt::AlignCenter, initial.isEmpty() ? QStringLiteral("?") : initial);
    }
    // Ends the rounded clip, which was meant for the face alone.
    p.restore();

    if (row.favorite) {
        p.setFont(lucideFont(16));
        p.setPen(kGridAmber);
        p.drawText(QRectF(face.right() - 8 - 20, face.top() + 8, 20, 20), Qt::AlignCenter, lucideGlyph(kGridStarGlyph));
    }
    const bool draft = row.isDraft();
    if (draft || row.visibilityState != u"team") {
        // An empty label stands for the lock-only badge; the widths and the icon position below
        // depend on it.
        const QString label = draft ? s(QStringLiteral("quenda_filter_drafts")) : QString();
        const QFont iconFont = lucideFont(11), labelFont = kitFont(10, QFont::DemiBold);
        const qreal labelWidth = label.isEmpty() ? 0 : QFontMetricsF(labelFont).horizontalAdvance(label) + 4;
        // A label 40 wide has labelWidth 44 and gives 15 + 12 + 44 = 71: 7 before the icon, 12 for
        // it, a gap of 4, the text, and 8 after it. The lock alone gives 10 + 12 = 22.
        const qreal height = 20, width = (label.isEmpty() ? 10 : 15) + 12 + labelWidth;
        const QRectF badge(face.left() + 8, face.bottom() - height - 8, width, height);
        QColor fill = draft ? kGridViolet : kGridDark;
        fill.setAlphaF(0.85);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(badge, height / 2, height / 2);
        p.setPen(Qt::white);
        p.setFont(iconFont);
        const QRectF icon(badge.left() + (label.isEmpty() ? 4 : 7), badge.top(), 12, height);
        p.drawText(icon, Qt::AlignCenter, lucideGlyph(draft ? kGridDraftGlyph : lucide::kLock));
        if (!label.isEmpty()) {
            p.setFont(labelFont);
            p.drawText(QRectF(icon.right() + 4, badge.top(), labelWidth, height), Qt::AlignVCenter | Qt::AlignLeft, label);
        }
    }
    p.setPen(QPen(palette::kBorder, 1));
    // The badge may have left its fill colour in the painter; without this reset drawPath() would
    // paint over the whole card.
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    const qreal left = box.left() + 10, width = box.width() - 20;
    qreal y = face.bottom() + 8;
    // Each call draws at y and then moves y down by the line height plus 2, so the order of the
    // calls is the order on the card.
    const auto line = [&](const QString &text, const QFont &font, const QColor &pen) {
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(pen);
        p.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text, Qt::ElideRight, width));
        y += metrics.height() + 2;
    };
    line(dashed(row.name), kitFont(13, QFont::Bold), palette::kInk);
    line(dashed(row.company), kitFont(12), palette::kSlateLight);
    const QString title = row.title.trimmed();
    if (!title.isEmpty()) {
        const QFont font = kitFont(10, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // The 12 pixels kept back are the pill's side padding, 6 on each side. In a box 200 wide
        // the line has 180, the text at most 168, and the pill never exceeds the line.
        const QString shown = metrics.elidedText(row.title, Qt::ElideRight, width - 12);
        const QRectF pill(left, y + 2, metrics.horizontalAdvance(shown) + 12, metrics.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kTint);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setFont(font);
        p.setPen(palette::kSlate);
        p.drawText(pill, Qt::AlignCenter, shown);
    }
    p.restore();
}

// The face, markers and text block sit in no layout; resizeEvent() places them. Later siblings lie
// on top, so the face must be created before the star and the badge. Both markers are optional and
// checked before use.
PartnerGridCard::PartnerGridCard(const PartnerRow &row, std::function<void()> onTap, qreal cacheWidth,
                                 QWidget *parent)
    : QWidget(parent), row_(row), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("partner-grid-card"));
    setCursor(Qt::PointingHandCursor);
    face_ = new PartnerCardFace(row_, 30, cacheWidth, this);
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (row_.favorite) star_ = partnerGlyph(kGridStarGlyph, 16, kGridAmber, "partner-grid-star", this);
    if (row_.isDraft())
        badge_ = new GridBadge(kGridDraftGlyph, kGridViolet, s(QStringLiteral("quenda_filter_drafts")), this);
    else if (row_.visibilityState != u"team")
        badge_ = new GridBadge(lucide::kLock, kGridDark, QString(), this);

    text_ = new QWidget(this);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *lines = new QVBoxLayout(text_);
    lines->setContentsMargins(10, 8, 10, 10);
    lines->setSpacing(2);
    lines->addWidget(partnerText(dashed(row_.name), 13, QFont::Bold, palette::kInk, "partner-grid-name", text_));
    lines->addWidget(partnerText(dashed(row_.company), 12, QFont::Normal, palette::kSlateLight,
                                 "partner-grid-company", text_));
    auto *slot = new QWidget(text_);
    // The slot keeps its height even without a title, so cards of equal width do not differ in
    // height because of it.
    slot->setFixedHeight(kTitleSlotHeight);
    auto *slotRow = new QHBoxLayout(slot);
    slotRow->setContentsMargins(0, 4, 0, 0);
    if (!row_.title.trimmed().isEmpty()) {
        auto *pill = new Pill(row_.title, palette::kSlate, palette::kTint, false, {}, slot);
        pill->setObjectName(QStringLiteral("partner-grid-title"));
        slotRow->addWidget(pill, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    slotRow->addStretch(1);
    lines->addWidget(slot);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth() and the face could not keep its
    // aspect.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The face height must be rounded exactly as in resizeEvent(), or the text block gets a pixel too
// few or too many. A width of 180 gives 114 plus the height of the text block.
int PartnerGridCard::heightForWidth(int width) const {
    return int(std::ceil(width / kGridCardAspect)) + text_->sizeHint().height();
}

void PartnerGridCard::resizeEvent(QResizeEvent *) {
    const int faceHeight = int(std::ceil(width() / kGridCardAspect));
    face_->setGeometry(0, 0, width(), faceHeight);
    if (star_) {
        // The star is a bare label outside any layout, so its size has to be set before its width
        // is used for the right edge.
        star_->adjustSize();
        star_->move(width() - star_->width() - 8, 8);
    }
    if (badge_) badge_->move(8, faceHeight - badge_->height() - 8);
    // A card shorter than its face would give a negative height, hence the lower bound of 0.
    text_->setGeometry(0, faceHeight, width(), qMax(0, height() - faceHeight));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    // Children paint over the card's own background, so the mask cuts them off at the rounded
    // corners too.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void PartnerGridCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::kBorder, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void PartnerGridCard::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // The face and the text block let the mouse through, so the position is already in the card's
    // coordinates.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

// Centres an icon, a title and optional parts between two equal stretches. The resizable scroll
// area lets the body fill the view when there is room and scroll when there is not.
PartnersStatusBlock::PartnersStatusBlock(char32_t icon, const QString &title, const QString &message,
                                         const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("partners-status-block"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // Has no parent yet; setWidget() at the end hands it to the scroll area, which then owns it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    column->addStretch(1);
    auto *square = new QLabel(lucideGlyph(icon), body);
    square->setObjectName(QStringLiteral("partners-status-icon"));
    square->setFont(lucideFont(30));
    square->setAlignment(Qt::AlignCenter);
    square->setFixedSize(64, 64);
    square->setStyleSheet(QStringLiteral("background:#F1F5F9;border-radius:16px;color:#475569;"));
    column->addWidget(square, 0, Qt::AlignHCenter);
    auto *heading = partnerText(title, 17, QFont::DemiBold, palette::kInk, "partners-status-title", body, false);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (!message.trimmed().isEmpty()) {
        auto *text = partnerText(message, 13, QFont::Normal, palette::kSlateLight, "partners-status-message", body, false);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    // The button needs both a label and a callback; with only one of them it is left out.
    if (!actionLabel.isEmpty() && onAction) {
        auto *button = new QPushButton(lucideIcon(kRetryGlyph, palette::kPrimary, 16), actionLabel, body);
        button->setObjectName(QStringLiteral("partners-status-action"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #CBD5E1;border-radius:8px;padding:7px 14px;"
                                             "color:#0A58CA;background:white;}"));
        // The callback is captured by copy, because the constructor's argument is gone by the time
        // of a click.
        connect(button, &QPushButton::clicked, this, [onAction] { onAction(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    scroll->setWidget(body);
}

// The close button only calls onDismiss; the banner does not hide or delete itself, so the owner
// has to do that in the callback.
PartnersErrorBanner::PartnersErrorBanner(const QString &message, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("partners-error-banner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 6, 8);
    row->setSpacing(10);
    row->addWidget(partnerGlyph(kAlertGlyph, 17, Qt::white, "partners-error-icon", this));
    auto *text = partnerText(message, 13, QFont::Normal, Qt::white, "partners-error-text", this, false);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto *close = new QPushButton(lucideIcon(lucide::kX, Qt::white, 16), QString(), this);
    close->setObjectName(QStringLiteral("partners-error-close"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px;}"));
    connect(close, &QPushButton::clicked, this, [onDismiss] {
        if (onDismiss) onDismiss();
    });
    // Aligned to the top so the button stays beside the first line when a long message wraps.
    row->addWidget(close, 0, Qt::AlignTop);
}

void PartnersErrorBanner::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), kBannerAmber); }

PartnerActionChip::PartnerActionChip(char32_t icon, const QString &label, std::function<void()> onTap, bool danger,
                                     QWidget *parent)
    : QWidget(parent), onTap_(std::move(onTap)), danger_(danger) {
    setObjectName(QStringLiteral("partner-action-chip"));
    // Tests the member, since the argument has been moved from. A chip without a callback keeps
    // the normal cursor and ignores taps.
    if (onTap_) setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    row->addWidget(partnerGlyph(icon, 14, danger_ ? kChipRed : palette::kPrimary, "partner-chip-icon", this));
    row->addWidget(partnerText(label, 12, QFont::DemiBold, danger_ ? kChipRed : palette::kInk, "partner-chip-label",
                               this, false));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PartnerActionChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(danger_ ? kChipRedBorder : palette::kBorder, 1));
    p.setBrush(danger_ ? kChipRedTint : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void PartnerActionChip::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

// Draws the headings over wide PartnerSlimRow rows and repeats their geometry: side margins of 16,
// no spacing, and stretch factors 4, 4, 3, 2, 2. At a width of 704 the columns share 704 - 32 - 72
// = 600, so they get 160, 160, 120, 80 and 80.
PartnerSlimHeader::PartnerSlimHeader(bool showCategory, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("partner-slim-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    // Skips the face of the rows, 60 wide, and the 12 pixels after it.
    row->addSpacing(72);
    const auto heading = [this](const QString &text, const char *name, bool oneLine) {
        QLabel *label = partnerText(text, 11, QFont::Bold, palette::kSlateLight, name, this, oneLine);
        if (!oneLine) {
            label->setWordWrap(true);
            // A wrapped heading may use two lines at most, so a narrow window cannot make the band
            // grow further.
            label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2);
        }
        // As in the cells of the rows, the text's own width must not count, or a long translation
        // would push the columns out of line.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The same 8 pixels on the right as in slimColumn().
        label->setContentsMargins(0, 0, 8, 0);
        return label;
    };
    row->addWidget(heading(zelto::tr("Nome", "氏名", "Name"), "partner-head-name", true), 4);
    row->addWidget(heading(zelto::tr("Empresa", "会社", "Company"), "partner-head-company", false), 4);
    row->addWidget(heading(zelto::tr("Cargo", "役職", "Title"), "partner-head-title", false), 3);
    // Has to match the rows' showCategory: leaving out the column changes the sum of the factors
    // from 15 to 13 and so every width.
    if (showCategory)
        row->addWidget(heading(zelto::tr("Categoria", "カテゴリ", "Category"), "partner-head-category", false), 2);
    row->addWidget(heading(zelto::tr("Registrado por", "登録者", "Added by"), "partner-head-owner", false), 2);
}

void PartnerSlimHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kHeaderBand);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

} // namespace zelto
