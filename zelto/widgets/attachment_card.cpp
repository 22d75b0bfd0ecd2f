/*
 * Turns a file's name, address, type and size into a card with a preview on top and the name,
 * details, scan chip and download mark below. The widget's look() gathers the derived facts and
 * its own state into one plain struct; height, hit test and painting all work from that struct,
 * which keeps them in agreement. Thumbnails come from a ready file or from a replaceable
 * coroutine, for the widget and for attachmentThumbFor alike. Opening and saving both pass guard()
 * first, and check through a QPointer that the card still exists after waiting.
 */
#include "zelto/widgets/attachment_card.h"

#include "zelto/core/attachment_files.h"
#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/media_paint.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/paint_stamps.h"
#include "zelto/widgets/scan_chip.h"

#include "framework/task.h"

#include <QCache>
#include <QMouseEvent>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>

namespace zelto {

namespace mp = media_paint;

namespace {

constexpr QRgb kCardSlate = 0xFF64748B;
constexpr QRgb kCardDarkSlate = 0xFF0F172A;

bool extOneOf(const QString &ext, std::initializer_list<const char *> set) {
    for (const char *e : set)
        if (ext == QLatin1String(e)) return true;
    return false;
}

} // namespace

QString AttachmentFacts::fileName(const QString &name) { return name.isEmpty() ? zelto::tr("arquivo", "ファイル", "file") : name; }

// The name decides, and the address is used only when the name is empty, with its query cut off
// first. "report.PDF" gives "pdf", while "notes." and a name without a dot give nothing. More than
// five characters after the last dot do not count as an extension.
QString AttachmentFacts::ext(const QString &name, const QString &url) {
    QString from = name;
    if (from.isEmpty()) {
        from = url;
        if (const qsizetype q = from.indexOf(u'?'); q >= 0) from.truncate(q);
    }
    const qsizetype dot = from.lastIndexOf(u'.');
    if (dot < 0 || dot == from.size() - 1) return {};
    const QString e = from.mid(dot + 1).toLower();
    return e.size() > 5 ? QString() : e;
}

bool AttachmentFacts::isPdf(const QString &ext, const QString &mime) {
    return ext == QLatin1String("pdf") || mime == QLatin1String("application/pdf");
}

bool AttachmentFacts::previewable(bool autoDownload, const std::optional<AttachmentScan> &scan, const QString &ext,
                                  const QString &mime, const QString &url, qint64 size) {
    // A missing scan does not rule a preview out, only one with the status "danger" does. A size
    // equal to the limit still passes, and so does a size of zero.
    return autoDownload && !(scan && scan->status == QLatin1String("danger")) && isPdf(ext, mime) && !url.isEmpty() &&
           size <= kAttachmentThumbMaxBytes;
}

FileKind AttachmentFacts::kindOf(const QString &ext, const QString &mime) {
    using K = FileKind::Kind;
    // The first match wins, so extensions are tried before the general video and audio types:
    // "csv" stays a spreadsheet even under an audio type. Each result holds the kind, its glyph
    // and its colour as ARGB.
    if (isPdf(ext, mime)) return {K::Pdf, 0xe0cc, 0xFFEF4444};
    // "numbers" is longer than the five characters an extension keeps: it comes from the MIME type's name.
    if (extOneOf(ext, {"xls", "xlsx", "csv", "ods", "numbers"}) || mime.contains(QLatin1String("apple.numbers")))
        return {K::Spreadsheet, 0xe326, 0xFF059669};
    if (extOneOf(ext, {"doc", "docx", "odt", "rtf", "txt", "md", "pages"})) return {K::Text, 0xe329, 0xFF0D6EFD};
    if (extOneOf(ext, {"ppt", "pptx", "odp", "key"})) return {K::Presentation, 0xe4ae, 0xFFF59E0B};
    if (extOneOf(ext, {"zip", "rar", "7z", "gz", "tar", "lzh"})) return {K::Archive, 0xe30d, 0xFFB45309};
    if (mime.startsWith(QLatin1String("video/"))) return {K::Video, 0xe32b, 0xFF7C3AED};
    if (mime.startsWith(QLatin1String("audio/"))) return {K::Audio, 0xe55e, 0xFF0891B2};
    return {K::Other, 0xe0c0, 0xFF64748B};
}

QString AttachmentFacts::metaLine(const QString &ext, qint64 size) {
    QStringList parts;
    // Unknown parts are left out along with their separator: "pdf" with size 0 gives just "PDF".
    // With neither part the result is empty, and the card then reserves no line for it.
    if (!ext.isEmpty()) parts << ext.toUpper();
    if (size > 0) parts << formatBytes(size);
    return parts.join(QStringLiteral(" · "));
}

// ---- painting

namespace {

constexpr qreal kCardPad = 10;

// `r` with its top corners rounded as the card's outline rounds them.
QPainterPath topRounded(const QRectF &r, qreal radius) {
    // Runs clockwise from the bottom left. Qt counts angles anticlockwise from three o'clock, so
    // the negative sweep turns the first arc from the left side (180) to the top (90).
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

// The taller area is reserved as soon as a thumbnail is expected, so the card does not grow when
// the picture arrives.
qreal cardPreviewHeight(const AttachmentCardLook &l) { return !l.thumb.isNull() || l.previewable ? 132 : 92; }

QRectF cardNameBox(const AttachmentCardLook &l) {
    const qreal top = l.box.top() + cardPreviewHeight(l) + kCardPad;
    // The 30 and 6 leave room for the download button and a gap: a card 240 wide has 240 - 20 - 36
    // = 184 for the name. The height is 0 because the number of lines is not known here; callers
    // use only the position and width.
    return {l.box.left() + kCardPad, top, l.box.width() - 2 * kCardPad - 30 - 6, 0};
}

} // namespace

namespace {

// The name's lines for a font and width, laid out once: every file row paints
// its name on every frame, and breaking and eliding it anew cost more than
// drawing it.
const QStringList *keptNameLines(const QString &text, const QFont &font, qreal width) {
    // Each thread has its own cache, as QCache does no locking. A returned list belongs to the
    // cache and may be deleted by a later insert, so use it at once and do not keep the pointer.
    thread_local QCache<QString, QStringList> kept(512);
    // The null characters keep text, font and width from running into each other. The width counts
    // in 64ths of a pixel, 184 becoming 11776, so tiny rounding differences still find the same
    // entry.
    const QString key = text + QChar(0) + font.key() + QChar(0) + QString::number(qRound64(width * 64));
    if (const QStringList *hit = kept.object(key)) return hit;
    auto *lines = new QStringList(attachmentNameLines(text, font, width));
    kept.insert(key, lines);
    return lines;
}

} // namespace

// The name on at most two lines, the second cut with an ellipsis.
QStringList attachmentNameLines(const QString &text, const QFont &font, qreal width) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        start = line.textStart();
        if (i == 1) {
            // The second line takes all the text that is left, not just what fits on it;
            // elidedText adds the ellipsis only when that is too wide.
            out << QFontMetricsF(font).elidedText(text.mid(start), Qt::ElideRight, width);
            break;
        }
        out << text.mid(start, line.textLength());
    }
    layout.endLayout();
    // The list is never empty, so the card's height counts at least one line.
    if (out.isEmpty()) out << QString();
    return out;
}

// Adds up the same steps the painter takes, so a changed gap or line height must change in both.
// With a preview of 132, two lines of 16, a meta line and a chip it gives 132 + 10 + 32 + 16 + 26
// + 10 = 226. Nothing here reads the box's height, so a look taken at the widget's old height
// gives the right new one.
qreal attachmentCardHeight(const AttachmentCardLook &l) {
    const QFont nameFont = mp::font(13, QFont::Medium);
    const qreal lineH = QFontMetricsF(nameFont).height();
    qreal h = cardPreviewHeight(l) + kCardPad + lineH * keptNameLines(l.fileName, nameFont, cardNameBox(l).width())->size();
    if (!l.meta.isEmpty()) h += 2 + 14;
    if (l.scan) h += 4 + 22;
    // The second value keeps the download button and its padding inside the card: with one line of
    // 16 and a preview of 132 the text needs 168, but the button needs 182.
    return std::max(h + kCardPad, cardPreviewHeight(l) + kCardPad + 30 + kCardPad);
}

// Shared by the painter and the mouse handler, so the mark drawn and the area that reacts to a
// click stay the same.
QRectF attachmentDownloadRect(const AttachmentCardLook &l) {
    return {l.box.right() - kCardPad - 30, l.box.top() + cardPreviewHeight(l) + kCardPad, 30, 30};
}

void paintAttachmentCard(QPainter &p, const AttachmentCardLook &l) {
    const QRectF box = l.box;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(box, 8, 8);
    // 1. the preview area
    const QRectF area(box.left(), box.top(), box.width(), cardPreviewHeight(l));
    // The card and, without a thumbnail, the area under its top corners: the
    // same shapes on every file row, drawn from stamps of their ends and sides.
    {
        // The key has to tell apart whatever changes the fill; own and other messages use
        // different colours, hence the extra byte.
        QByteArray key("file-card");
        key.append(char(l.isMine));
        paint_stamps::drawBanded(p, box, 1, 8 + 1, 8 + 1, key, [&](QPainter &sp) {
            sp.fillPath(outline, l.isMine ? QColor(255, 255, 255, 38) : QColor(0xF1, 0xF5, 0xF9));
        });
        if (l.thumb.isNull()) {
            key = "file-card-area";
            key.append(char(l.isMine));
            paint_stamps::drawBanded(p, area, 1, 8 + 1, 1, key, [&](QPainter &sp) {
                sp.fillPath(topRounded(area, 8), l.isMine ? QColor(255, 255, 255, 26) : QColor(Qt::white));
            });
        }
    }
    if (!l.thumb.isNull()) {
        p.save();
        p.setClipPath(outline);
        p.fillRect(area, Qt::white);
        // The page covers the whole area and is aligned to its top, so its beginning stays
        // visible: a thumbnail of 480 by 680 in an area of 240 by 132 is drawn 240 by 340, and the
        // lower 208 are cut.
        const QSizeF s = l.thumb.deviceIndependentSize().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        p.save();
        // Intersecting keeps the rounded outline in force; replacing the clip would give the
        // picture square top corners. The inner restore then returns to the outline alone for the
        // line and the tag.
        p.setClipRect(area, Qt::IntersectClip);
        p.drawImage(QRectF(area.center().x() - s.width() / 2, area.top(), s.width(), s.height()), l.thumb);
        p.restore();
        p.fillRect(QRectF(area.left(), area.bottom() - 1, area.width(), 1), QColor(0xE2, 0xE8, 0xF0));
        const QRectF tag(area.right() - 8 - 30, area.bottom() - 8 - 16, 30, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEF, 0x44, 0x44));
        p.drawRoundedRect(tag, 4, 4);
        p.setPen(Qt::white);
        p.setFont(mp::font(9, QFont::Bold));
        p.drawText(tag, Qt::AlignCenter, QStringLiteral("PDF"));
        p.restore();
    } else {
        // The area under the card's top corners was filled with the card,
        // without clipping the whole card to its outline (a clip path makes
        // every later mark slow).
        const QColor ink = l.isMine ? QColor(Qt::white) : QColor::fromRgba(l.kind.color);
        // Centres the glyph alone (half of 38 is 19) or the glyph together with its label. In an
        // area 92 high with a label, the glyph runs from 19 to 57 and the label from 59 to 75.
        const qreal glyphTop = area.center().y() - (l.ext.isEmpty() ? 19 : 27);
        mp::glyph(p, QRectF(area.left(), glyphTop, area.width(), 38), l.kind.glyph, 38, ink);
        if (!l.ext.isEmpty()) {
            QFont f = mp::font(10, QFont::Bold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
            p.setFont(f);
            p.setPen(l.isMine ? QColor(255, 255, 255, 179) : QColor::fromRgba(l.kind.color));
            p.drawText(QRectF(area.left(), glyphTop + 40, area.width(), 16), Qt::AlignCenter, l.ext.toUpper());
        }
    }
    // 2. the name, the meta line, the chip and the download button
    const QFont nameFont = mp::font(13, QFont::Medium);
    const QRectF nb = cardNameBox(l);
    qreal y = nb.top();
    p.setFont(nameFont);
    p.setPen(l.isMine ? QColor(Qt::white) : QColor::fromRgba(kCardDarkSlate));
    const qreal lineH = QFontMetricsF(nameFont).height();
    for (const QString &line : *keptNameLines(l.fileName, nameFont, nb.width())) {
        p.drawText(QRectF(nb.left(), y, nb.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH;
    }
    const QColor metaInk = l.isMine ? QColor(255, 255, 255, 179) : QColor::fromRgba(kCardSlate);
    if (!l.meta.isEmpty()) {
        p.setFont(mp::font(10));
        p.setPen(metaInk);
        p.drawText(QRectF(nb.left(), y + 2, nb.width(), 14), Qt::AlignLeft | Qt::AlignVCenter, l.meta);
        y += 2 + 14;
    }
    // Here y already stands below the last line drawn, so the chip moves up when there is no meta
    // line, just as attachmentCardHeight counts it.
    if (l.scan) paintScanChip(p, QRectF(QPointF(nb.left(), y + 4), scanChipSize(*l.scan)), *l.scan);
    const QRectF dl = attachmentDownloadRect(l);
    if (l.busy) mp::spinner(p, dl.center(), 14, metaInk, l.spinTurn);
    else mp::glyph(p, dl, kGlyphDownload, 15, l.canDownload ? metaInk : QColor(metaInk.red(), metaInk.green(), metaInk.blue(), 90));
    p.restore();
}

// Returns at once in every case: the decoded picture, or one decoded now from a ready file, or a
// null image while the thumbnail is being made. The coroutine's answer is not used; a later call
// finds the file through thumbIfReady. The static containers have no lock, so calls must stay on
// one thread.
QImage attachmentThumbFor(const QString &url, const QString &name, qint64 size) {
    static QCache<QString, QImage> decoded(64);
    static QSet<QString> asked;
    if (url.isEmpty()) return {};
    const QString key = AttachmentFiles::key(url);
    if (QImage *hit = decoded.object(key)) return *hit;
    if (auto ready = AttachmentFiles::thumbIfReady(url)) {
        const QImage img = NetImage::decodeFile(*ready, 480);
        if (!img.isNull()) decoded.insert(key, new QImage(img));
        return img;
    }
    // Marked before the work starts, so repeated calls for one file start it a single time while
    // the program runs. An entry dropped from the cache of 64 is decoded again from its file.
    if (!asked.contains(key)) {
        asked.insert(key);
        // The lambda captures nothing and takes its values as parameters: those are copied into
        // the coroutine's frame, while captures would die with the temporary lambda at the first
        // wait.
        framework::detach([](QString u, QString n, qint64 s) -> QCoro::Task<void> {
            co_await AttachmentCard::pdfThumb()(u, n, s);
        }(url, name, size),
                          QStringLiteral("attachment-thumb"));
    }
    return {};
}

// ---- the widget

std::function<QCoro::Task<QString>(AttachmentRef)> &AttachmentCard::download() {
    // Handed out by reference, so an assignment to the result replaces the function for every
    // card. The other two hooks below work the same way.
    static std::function<QCoro::Task<QString>(AttachmentRef)> f = [](AttachmentRef r) {
        return AttachmentDownload::download(std::move(r));
    };
    return f;
}

std::function<QCoro::Task<bool>(QWidget *, QString, AttachmentScan)> &AttachmentCard::scanDialog() {
    // Empty until something assigns it; guard() then answers a warning with a refusal.
    static std::function<QCoro::Task<bool>(QWidget *, QString, AttachmentScan)> f;
    return f;
}

std::function<QCoro::Task<std::optional<QString>>(QString, QString, qint64)> &AttachmentCard::pdfThumb() {
    static std::function<QCoro::Task<std::optional<QString>>(QString, QString, qint64)> f = [](QString a, QString n, qint64 s) {
        return AttachmentFiles::pdfThumb(std::move(a), std::move(n), s);
    };
    return f;
}

AttachmentCard::AttachmentCard(Config config, QWidget *parent) : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("attachment-card"));
    setAccessibleName(AttachmentFacts::fileName(config_.name));
    setFixedWidth(qRound(kAttachmentCardWidth));
    // Must come before the height is set, since it decides whether the taller preview area is
    // needed.
    startThumb();
    setFixedHeight(qRound(attachmentCardHeight(look())));
}

AttachmentCard::~AttachmentCard() = default;

void AttachmentCard::setConfig(Config config) {
    // Compared before the move below, which overwrites the old configuration.
    const bool restart = AttachmentFiles::key(config.url) != AttachmentFiles::key(config_.url) ||
                         config.autoDownload != config_.autoDownload;
    config_ = std::move(config);
    setAccessibleName(AttachmentFacts::fileName(config_.name));
    if (restart) startThumb();
    setFixedHeight(qRound(attachmentCardHeight(look())));
    update();
}

void AttachmentCard::startThumb() {
    const QString ext = AttachmentFacts::ext(config_.name, config_.url);
    // Counted up even when no thumbnail is wanted, so that an answer still on its way for the
    // former file is dropped: a request started as 1 finds 2 on its return and does nothing.
    const quint64 generation = ++thumbGeneration_;
    thumb_ = QImage();
    thumbWanted_ = AttachmentFacts::previewable(config_.autoDownload, config_.scan, ext, config_.mime, config_.url, config_.size);
    if (!thumbWanted_) return;
    // Holds a bare `this`, so it may run only while the card is known to exist: directly in this
    // call, or after the check of `self` in the coroutine.
    auto show = [this](const QString &file) {
        const QImage img = NetImage::decodeFile(file, 480);
        if (img.isNull()) return;  // the plain preview area stays
        thumb_ = img;
        setFixedHeight(qRound(attachmentCardHeight(look())));
        update();
    };
    // A file already there is shown at once, so the card's first paint has the picture.
    if (auto ready = AttachmentFiles::thumbIfReady(config_.url)) return show(*ready);
    QPointer<AttachmentCard> self(this);
    framework::detach([](QPointer<AttachmentCard> self, quint64 generation, QString url, QString name, qint64 size,
                         std::function<void(const QString &)> show) -> QCoro::Task<void> {
        const std::optional<QString> file = co_await pdfThumb()(url, name, size);
        // During the wait the card may have been destroyed or given another file, or no thumbnail
        // may have come of it. `self` has to be tested first, as the next test reads through it.
        if (!self || self->thumbGeneration_ != generation || !file) co_return;
        show(*file);
    }(self, generation, config_.url, AttachmentFacts::fileName(config_.name), config_.size, show),
                      QStringLiteral("attachment-thumb"));
}

AttachmentCardLook AttachmentCard::look() const {
    AttachmentCardLook l;
    l.box = QRectF(0, 0, kAttachmentCardWidth, height());
    l.isMine = config_.isMine;
    l.fileName = AttachmentFacts::fileName(config_.name);
    l.ext = AttachmentFacts::ext(config_.name, config_.url);
    l.meta = AttachmentFacts::metaLine(l.ext, config_.size);
    l.kind = AttachmentFacts::kindOf(l.ext, config_.mime);
    // Takes the decision startThumb() made instead of working it out anew, so the room reserved
    // matches the request under way.
    l.previewable = thumbWanted_;
    l.thumb = thumb_;
    l.scan = config_.scan;
    l.busy = busy_;
    l.canDownload = !config_.url.isEmpty();
    return l;
}

QSize AttachmentCard::sizeHint() const { return {qRound(kAttachmentCardWidth), qRound(attachmentCardHeight(look()))}; }

void AttachmentCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintAttachmentCard(p, look());
}

void AttachmentCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const AttachmentCardLook l = look();
    // A click on the download mark ends here even when there is no address or a save is running;
    // otherwise it would fall through and open the file.
    if (attachmentDownloadRect(l).contains(event->position())) {
        if (!config_.url.isEmpty() && !busy_) framework::detach(save(), QStringLiteral("attachment-save"));
        return;
    }
    if (config_.onOpen) framework::detach(open(), QStringLiteral("attachment-open"));
}

AttachmentRef AttachmentCard::ref() const {
    AttachmentRef r;
    // A file marked "danger" is fetched by the address that ackUrl derives from the plain one.
    // save() calls this only after guard() has let the user through.
    r.address = config_.scan && config_.scan->status == QLatin1String("danger") ? config_.scan->ackUrl(config_.url) : config_.url;
    r.name = AttachmentFacts::fileName(config_.name);
    r.mime = config_.mime;
    return r;
}

// True means go on. Without a scan, or with one that does not warn, no question is asked; a
// warning with no dialog installed refuses.
QCoro::Task<bool> AttachmentCard::guard() {
    if (!config_.scan || !config_.scan->warns()) co_return true;
    const auto &dialog = scanDialog();
    if (!dialog) co_return false;
    co_return co_await dialog(this, AttachmentFacts::fileName(config_.name), *config_.scan);
}

QCoro::Task<void> AttachmentCard::open() {
    if (!config_.onOpen) co_return;
    QPointer<AttachmentCard> self(this);
    const bool go = co_await guard();
    // The configuration may have been replaced during the dialog, so the handler is looked up
    // again and not remembered from before the wait.
    if (!go || !self || !self->config_.onOpen) co_return;
    // Called through a copy, because the handler may give the card a new configuration or destroy
    // it, and with it the function that is running.
    auto onOpen = self->config_.onOpen;
    onOpen();
}

QCoro::Task<void> AttachmentCard::save() {
    if (busy_) co_return;
    QPointer<AttachmentCard> self(this);
    const bool go = co_await guard();
    // `busy_` is tested again after the wait: two clicks can both reach the dialog before either
    // sets it, and only the first to come through may start the download.
    if (!go || !self || self->busy_) co_return;
    self->busy_ = true;
    self->update();
    // Copied before the download begins, so a new configuration in the meantime does not change
    // what is being saved.
    const AttachmentRef r = self->ref();
    std::exception_ptr error;
    try {
        co_await download()(r);
    } catch (...) {
        // The exception is kept until the card has been reset; thrown on directly, it would leave
        // the spinner on and block further saves. It then reaches whoever awaits the task.
        error = std::current_exception();
    }
    if (self) {
        self->busy_ = false;
        self->update();
    }
    if (error) std::rethrow_exception(error);
}

} // namespace zelto
