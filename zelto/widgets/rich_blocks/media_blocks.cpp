/*
 * Lays out the image, file, video or 3D poster and link blocks of a rich message. Each layout
 * reads the block's JSON and returns a RichLook: pieces with their rectangles, tap areas with
 * actions, ids and texts; nothing is painted or opened at that point. Parts are built separately
 * and joined by `stacked`, which leaves out empty ones, and all but the link card then go into the
 * block frame with the title. The actions run later, on a tap, so they hold copies of the block or
 * its strings. A missing address leaves an action empty rather than removing its button.
 */
#include "zelto/widgets/rich_blocks/media_blocks.h"

#include "zelto/l10n/tr.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/attachment_card.h"
#include "zelto/widgets/rich_blocks/action_block.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"

#include "framework/task.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zelto::rich {

RichLook richCaption(const RichContext &ctx, const QString &text) {
    RichLook look;
    look.width = ctx.width;
    // Without text the height stays 0, and `stacked` then passes over the caption.
    if (text.isEmpty()) return look;
    look.add(richTextLook(text, {12.5, QFont::Normal, 1.3, ctx.pal().textSecondary}, ctx.width, ctx.scale), QPointF(0, 6));
    // The 6 px above the text belong to the caption itself, so callers stack it with a gap of 0.
    look.height = 6 + look.pieces.back().rect.height();
    return look;
}

RichLook richBroken(const RichContext &ctx, qreal height, char32_t icon) {
    RichLook look;
    look.width = ctx.width;
    look.height = height;
    look.pieces.push_back(richBox(QRectF(0, 0, ctx.width, height), ctx.pal().surface, QColor(), 0));
    look.pieces.push_back(richGlyph(QRectF(0, 0, ctx.width, height), icon, 28, ctx.pal().textMuted));
    look.ids << QStringLiteral("rich-broken");
    return look;
}

namespace {

// Loads nothing: the piece carries the address, the fit and the look for a picture that fails.
RichPiece picture(const QString &url, const QRectF &rect, ImageFit fit, const RichPalette &pal, qreal radius,
                  char32_t brokenIcon, bool brokenBox = true) {
    RichPiece p;
    p.kind = RichPiece::Kind::Picture;
    p.rect = rect;
    p.url = url;
    p.fit = fit;
    p.surface = pal.surface;
    p.radius = radius;
    p.brokenBox = brokenBox;
    p.brokenIcon = brokenIcon;
    p.brokenColor = pal.textMuted;
    return p;
}

// A column of looks stacked with `gap` between them, across `width`.
RichLook stacked(std::initializer_list<const RichLook *> parts, qreal width, qreal gap) {
    RichLook out;
    out.width = width;
    qreal y = 0;
    bool first = true;
    for (const RichLook *part : parts) {
        // An absent or empty part takes no gap either: heights 100, 0 and 30 with a gap of 8 make
        // 138, not 146.
        if (!part || part->height <= 0) continue;
        if (!first) y += gap;
        first = false;
        out.add(*part, QPointF(0, y));
        y += part->height;
    }
    out.height = y;
    return out;
}

RichLook fileButtons(const RichContext &ctx, const Json &block) {
    const RichFile f = RichFile::of(block);
    RichAction open, download;
    // Captures the block by value, since the tap comes long after this layout has returned.
    // Without an address the action stays empty, yet the button is laid out all the same.
    if (!f.url.isEmpty()) open = [block](QWidget *context) { openRichFile(context, block); };
    if (!f.downloadUrl.isEmpty()) download = [block](QWidget *) { framework::detach(downloadRichFile(block)); };
    std::vector<RichLook> buttons;
    buttons.push_back(RichSmallButton::layout(ctx, 0xe0b9, zelto::tr("Abrir", "開く", "Open"), true,
                                              QStringLiteral("rich-file-open"), open));
    buttons.push_back(RichSmallButton::layout(ctx, 0xe0b2, zelto::tr("Baixar", "ダウンロード", "Download"), false,
                                              QStringLiteral("rich-file-download"), download));
    return richFlow(buttons, ctx.width, 8, 6);
}

} // namespace

// ---- image

qreal RichImageBlock::boxHeight(qreal width) { return std::clamp(std::round(width * 0.625), kMinHeight, kMaxHeight); }

RichLook RichImageBlock::layout(const RichContext &ctx, const Json &block) {
    const QString url = rstr(json_fields::at(block, "url"));
    RichLook pic;
    if (url.isEmpty()) {
        // With no address there is nothing to open, so this look gets no tap area.
        pic = richBroken(ctx);
    } else {
        // The height follows from the width alone, never from the picture, so the block keeps its
        // size once the picture arrives. A width of 320 gives 200 before the limits apply.
        const qreal h = boxHeight(ctx.width);
        pic.width = ctx.width;
        pic.height = h;
        pic.pieces.push_back(picture(url, QRectF(0, 0, ctx.width, h), ImageFit::Contain, ctx.pal(), 8, 0xe1c0));
        const QString name = richImageName(block);
        pic.taps.push_back({QRectF(0, 0, ctx.width, h), QStringLiteral("rich-image"),
                            [url, name](QWidget *context) { openRichImage(context, url, name); }});
    }
    // Added in both cases, so a broken image carries this id beside its own.
    pic.ids << QStringLiteral("rich-image");
    const QString alt = rstr(json_fields::at(block, "alt"));
    // The alternative text is not drawn; it only joins the look's texts.
    if (!alt.isEmpty()) pic.texts << alt;
    const RichLook caption = richCaption(ctx, rstr(json_fields::at(block, "caption")));
    const RichLook body = stacked({&pic, &caption}, ctx.width, 0);
    return RichBlockFrame::layout(ctx, rstr(json_fields::at(block, "title")), body);
}

// ---- file

RichFileBlock::Form RichFileBlock::formOf(const Json &block, const RichPalette &pal) {
    // A preview wins over the palette; the light or dark theme decides only between the two forms
    // without one.
    if (!rstr(json_fields::at(block, "preview_url")).isEmpty()) return Form::Preview;
    return pal.isDark ? Form::DarkBox : Form::FileCard;
}

QString RichFileBlock::detailLine(const QString &name, qint64 size) {
    QStringList parts;
    // Takes what follows the last dot, so "a.tar.gz" gives "GZ". A name without a dot or a size of
    // 0 drops its part, and the separator goes with it.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0) parts << name.mid(dot + 1).toUpper();
    if (size > 0) parts << bytesLabel(size);
    return parts.join(QStringLiteral(" · "));
}

RichLook RichFileBlock::layout(const RichContext &ctx, const Json &block) {
    const RichPalette &pal = ctx.pal();
    const qreal W = ctx.width, s = ctx.scale;
    const RichFile f = RichFile::of(block);
    RichLook top;
    top.width = W;
    // Stays empty for the preview form, whose buttons sit inside the card; `stacked` then skips it
    // together with its gap.
    RichLook buttons;
    switch (formOf(block, pal)) {
    case Form::Preview: {
        // Laid out first, because the height of the buttons is part of the card's height. The 20
        // px are the padding of 10 on both sides.
        const RichLook inner = fileButtons(ctx.withWidth(std::max<qreal>(1, W - 20)), block);
        // What is left for the name after padding, icon, its gap and, when the size is known, 6 +
        // 70 for the size. With W = 320 and scale 1 that is 320 - 20 - 16 - 6 - 76 = 202.
        const qreal nameW = std::max<qreal>(1, W - 20 - 16 * s - 6 - (f.size > 0 ? 6 + 70 : 0));
        const RichLook name = richTextLook(f.name, {13, QFont::DemiBold, 1.3, pal.textPrimary, 2}, nameW, s);
        const RichLook size = richTextLook(f.size > 0 ? bytesLabel(f.size) : QString(), {11.5, QFont::Normal, 1.3, pal.textMuted, 1}, 70, s);
        const qreal rowH = std::max({16 * s, name.height, size.height});
        // Must add up to the same steps as the positions below: picture, 8, the row, 8, the
        // buttons and 10 at the bottom.
        const qreal h = kPreviewHeight + 8 + rowH + 8 + inner.height + 10;
        top.pieces.push_back(richBox(QRectF(0, 0, W, h), pal.surface, pal.border, 8));
        top.pieces.push_back(picture(f.previewUrl, QRectF(0, 0, W, kPreviewHeight), ImageFit::Cover, pal, 8, 0xe0cc));
        const QString preview = f.previewUrl, fileName = f.name;
        top.taps.push_back({QRectF(0, 0, W, kPreviewHeight), QStringLiteral("rich-file-preview"),
                            [preview, fileName](QWidget *context) { openRichImage(context, preview, fileName); }});
        const qreal rowY = kPreviewHeight + 8;
        top.pieces.push_back(richGlyph(QRectF(10, rowY, 16 * s, 16 * s), 0xe0cc, 16 * s, pal.textSecondary));
        top.add(name, QPointF(10 + 16 * s + 6, rowY));
        // Aligned to the right padding by its own width, which may be less than the 70 set aside.
        if (f.size > 0) top.add(size, QPointF(W - 10 - size.width, rowY));
        top.add(inner, QPointF(10, rowY + rowH + 8));
        top.height = h;
        top.ids << QStringLiteral("rich-file-card");
        break;
    }
    case Form::DarkBox: {
        // The text column begins after padding, icon and gap, at 42 for scale 1.
        const qreal colX = 10 + 22 * s + 10, colW = std::max<qreal>(1, W - colX - 10);
        const RichLook name = richTextLook(f.name, {13, QFont::DemiBold, 1.3, pal.textPrimary, 2}, colW, s);
        const QString detail = detailLine(f.name, f.size);
        const RichLook line = richTextLook(detail, {11.5, QFont::Normal, 1.3, pal.textMuted, 1}, colW, s);
        // Icon and text are each centred in this height. Text 32 high at scale 1 gives h = 50,
        // with the text at 9 and the icon at 14.
        const qreal colH = name.height + line.height, h = 9 + std::max(22 * s, colH) + 9;
        top.pieces.push_back(richBox(QRectF(0, 0, W, h), pal.surface, pal.border, 8));
        top.pieces.push_back(richGlyph(QRectF(10, (h - 22 * s) / 2, 22 * s, 22 * s), 0xe0c0, 22 * s, pal.textSecondary));
        top.add(name, QPointF(colX, (h - colH) / 2));
        top.add(line, QPointF(colX, (h - colH) / 2 + name.height));
        top.height = h;
        top.ids << QStringLiteral("rich-file-dark");
        buttons = fileButtons(ctx, block);
        break;
    }
    case Form::FileCard: {
        auto card = std::make_shared<AttachmentCardLook>();
        card->fileName = AttachmentFacts::fileName(f.name);
        // Worked out before the lines below, as the meta line, the kind and the preview check all
        // take it.
        card->ext = AttachmentFacts::ext(f.name, f.url);
        card->meta = AttachmentFacts::metaLine(card->ext, f.size);
        card->kind = AttachmentFacts::kindOf(card->ext, f.mime);
        card->previewable = AttachmentFacts::previewable(true, std::nullopt, card->ext, f.mime, f.url, f.size);
        card->canDownload = !f.url.isEmpty();
        const qreal w = std::min<qreal>(kAttachmentCardWidth, W);
        // The card gets its width first and is then measured; only after that is the height known
        // and filled in.
        card->box = QRectF(0, 0, w, 0);
        const qreal h = attachmentCardHeight(*card);
        card->box.setHeight(h);
        RichPiece piece;
        piece.kind = RichPiece::Kind::FileCard;
        piece.rect = QRectF(0, 0, w, h);
        piece.url = f.url;
        piece.card = card;
        top.pieces.push_back(piece);
        if (!f.url.isEmpty()) {
            top.taps.push_back({piece.rect, QStringLiteral("attachment-card"),
                                [block](QWidget *context) { openRichFile(context, block); }});
            // Asks the card for the rectangle, so the box must have its final height by now.
            top.taps.push_back({attachmentDownloadRect(*card), QStringLiteral("attachment-card-download"),
                                [block](QWidget *) { framework::detach(downloadRichFile(block)); }});
        }
        top.height = h;
        top.ids << QStringLiteral("attachment-card");
        top.texts << card->fileName;
        buttons = fileButtons(ctx, block);
        break;
    }
    }
    const RichLook body = stacked({&top, &buttons}, W, 8);
    return RichBlockFrame::layout(ctx, rstr(json_fields::at(block, "title")), body);
}

// ---- poster

bool RichPosterCard::isGlb(const QString &url) {
    // The query is cut off and case ignored, so "model.GLB?v=2" counts too.
    return url.section(u'?', 0, 0).toLower().endsWith(QLatin1String(".glb"));
}

// Picks the way to open by what the block offers. A 3D model goes to the GLB viewer if its address
// is one, else its poster is shown as an image, else the address opens in the app. A video opens
// as an attachment. Without an address nothing happens, even if there is a poster.
void RichPosterCard::open(QWidget *context, const Json &block, bool is3d) {
    const QString url = rstr(json_fields::at(block, "url"));
    if (url.isEmpty()) return;
    if (is3d) {
        if (isGlb(url)) {
            // A local address is not opened; the user gets the failure toast instead.
            if (isLocalAddress(url)) return toastFailed();
            framework::detach(Routes::openGlb(context, url, nameFromUrl(url, QStringLiteral("model.glb"))));
            return;
        }
        const QString poster = rstr(json_fields::at(block, "poster_url"));
        if (!poster.isEmpty()) {
            const QString caption = rstr(json_fields::at(block, "caption"));
            return openRichImage(context, poster, caption.isEmpty() ? QStringLiteral("model3d.png") : caption);
        }
        framework::detach(openInApp(url));
        return;
    }
    if (isLocalAddress(url)) return toastFailed();
    QString name = nameFromUrl(url, QStringLiteral("video.mp4"));
    // A name without a dot gets an extension, so "clip" becomes "clip.mp4" while "clip.mov" stays
    // as it is.
    if (!name.contains(u'.')) name += QStringLiteral(".mp4");
    framework::detach(Routes::openAttachment(context, url, name, QStringLiteral("video/mp4")));
}

RichLook RichPosterCard::layout(const RichContext &ctx, const Json &block, bool is3d) {
    const RichPalette &pal = ctx.pal();
    // A 16 to 9 box fixed by the width, 320 by 180 for example, whatever the poster's own shape.
    const qreal W = ctx.width, H = std::round(W * 9 / 16);
    const QString url = rstr(json_fields::at(block, "url")), poster = rstr(json_fields::at(block, "poster_url"));
    RichLook area;
    area.width = W;
    area.height = H;
    const QColor backdrop = pal.isDark ? QColor(0x111110) : QColor(0x2B2B29);
    area.pieces.push_back(richBox(QRectF(0, 0, W, H), backdrop, QColor(), 8));
    if (!poster.isEmpty()) {
        // Turns off the piece's own broken box and gives it the backdrop's colour, since the dark
        // box is already there and the round button must still stand on it.
        RichPiece pic = picture(poster, QRectF(0, 0, W, H), ImageFit::Cover, pal, 8, 0xe1c0, false);
        pic.surface = backdrop;
        area.pieces.push_back(pic);
    }
    // Fixed at 52 px and not scaled with the text; the corner radius of 26 is what makes the
    // square a circle.
    const QRectF circle(W / 2 - 26, H / 2 - 26, 52, 52);
    area.pieces.push_back(richBox(circle, QColor(0, 0, 0, 140), QColor(), 26));
    area.pieces.push_back(richGlyph(circle, is3d ? 0xe061 : 0xe13c, 24, Qt::white));
    if (is3d) {
        RichPiece badge = richText(QStringLiteral("3D"), {11, QFont::Bold, 1.2, Qt::white, 1}, 40, ctx.scale);
        // The text is measured first and its box built around it: 16 by 13 becomes 30 by 19. The
        // text is then moved in by the same 7 and 3.
        const QRectF box(8, 8, badge.rect.width() + 14, badge.rect.height() + 6);
        area.pieces.push_back(richBox(box, QColor(0, 0, 0, 140), QColor(), 6));
        badge.rect.moveTopLeft(box.topLeft() + QPointF(7, 3));
        area.pieces.push_back(badge);
        area.texts << QStringLiteral("3D");
    }
    area.ids << (is3d ? QStringLiteral("rich-model3d") : QStringLiteral("rich-video"));
    RichAction openIt;
    // Shared by the poster and the video's play button, so both go through the same choice in
    // `open`.
    if (!url.isEmpty()) openIt = [block, is3d](QWidget *context) { open(context, block, is3d); };
    area.taps.push_back({QRectF(0, 0, W, H), QStringLiteral("rich-poster"), openIt});

    const RichLook caption = richCaption(ctx, rstr(json_fields::at(block, "caption")));
    RichLook button;
    if (is3d) {
        RichAction viewer;
        // Goes straight to the address in the app and not through `open`, so this button differs
        // from a tap on the poster of a GLB model.
        if (!url.isEmpty()) viewer = [url](QWidget *) { framework::detach(openInApp(url)); };
        button = RichSmallButton::layout(ctx, 0xe061, zelto::tr("Abrir visualizador 3D", "3Dビューアで開く", "Open 3D viewer"),
                                         false, QStringLiteral("rich-3d-viewer"), viewer);
    } else {
        button = RichSmallButton::layout(ctx, 0xe13c, zelto::tr("Assistir", "再生", "Play"), true,
                                         QStringLiteral("rich-video-play"), openIt);
    }
    // Stacked in two rounds because the gaps differ: the caption brings its own 6 px, while the
    // button needs 8 below whatever comes last.
    RichLook top = stacked({&area, &caption}, W, 0);
    const RichLook body = stacked({&top, &button}, W, 8);
    return RichBlockFrame::layout(ctx, rstr(json_fields::at(block, "title")), body);
}

// ---- link

QString RichLinkBlock::hostOf(const QString &url) {
    const QUrl u(url, QUrl::StrictMode);
    // An address that fails strict parsing is shown whole. One that parses but names no host gives
    // an empty text.
    return u.isValid() ? u.host() : url;
}

RichLook RichLinkBlock::layout(const RichContext &ctx, const Json &block) {
    const RichPalette &pal = ctx.pal();
    const qreal W = ctx.width, s = ctx.scale;
    const QString url = rstr(json_fields::at(block, "url"));
    const QString host = hostOf(url);
    QString title = rstr(json_fields::at(block, "title"));
    if (title.isEmpty()) title = host;
    const QString description = rstr(json_fields::at(block, "description"));
    // Leaves room for the icon on the left and the arrow on the right: at W = 320 and scale 1 the
    // column starts at 38 and is 320 - 38 - 6 - 14 - 12 = 250 wide.
    const qreal colX = 12 + 16 * s + 10, colW = std::max<qreal>(1, W - colX - 6 - 14 * s - 12);
    RichLook col;
    col.width = colW;
    qreal y = 0;
    const RichLook t = richTextLook(title, {13.5, QFont::DemiBold, 1.3, pal.textPrimary, 2}, colW, s);
    col.add(t, {0, y});
    y += t.height;
    if (!description.isEmpty()) {
        const RichLook d = richTextLook(description, {12.5, QFont::Normal, 1.3, pal.textSecondary, 3}, colW, s);
        col.add(d, {0, y + 3});
        // The gap of 3 is counted only along with a description, so its absence leaves no hole.
        y += 3 + d.height;
    }
    const RichLook h = richTextLook(host, {11.5, QFont::Normal, 1.3, pal.textMuted, 1}, colW, s);
    col.add(h, {0, y + 4});
    // Reserves at least one line, 14.95 at scale 1, so the card keeps its height when the host is
    // empty.
    y += 4 + std::max<qreal>(h.height, 11.5 * s * 1.3);
    col.height = y;
    const qreal H = 10 + std::max(16 * s, y) + 10;
    RichLook card;
    card.width = W;
    card.height = H;
    card.pieces.push_back(richBox(QRectF(0, 0, W, H), pal.surface, pal.border, 8));
    card.pieces.push_back(richGlyph(QRectF(12, 10 + 2, 16 * s, 16 * s), 0xe102, 16 * s, pal.accent));
    card.add(col, QPointF(colX, 10));
    card.pieces.push_back(richGlyph(QRectF(W - 12 - 14 * s, 10, 14 * s, 14 * s), 0xe0b9, 14 * s, pal.textMuted));
    RichAction tap;
    if (!url.isEmpty()) tap = [url](QWidget *) { framework::detach(openInApp(url)); };
    card.taps.push_back({QRectF(0, 0, W, H), QStringLiteral("rich-link"), tap});
    card.ids << QStringLiteral("rich-link");
    // Returned without the block frame, because the title already stands inside the card and would
    // appear twice.
    return card;
}

} // namespace zelto::rich
