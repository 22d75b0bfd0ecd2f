/*
 * Builds RichLooks out of text, boxes and glyphs, paints them, and lets a widget run their taps
 * and wheel regions. Text is wrapped and cut at layout time and kept as a finished QTextLayout, so
 * painting only has to draw it at the piece's position. Looks nest through add(), which shifts
 * geometry and wraps point-taking actions so that each still sees its own coordinates.
 * RichLookView holds one look at a time: setLook() swaps it, the mouse handlers search it for
 * taps, and a frame timer repaints while one of its animations answers true.
 */
#include "zelto/widgets/rich_blocks/rich_look.h"

#include "zelto/widgets/attachment_card.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/message_text.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QAccessible>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelto::rich {

// Copies each entry and shifts its rect; the laid out text behind a piece is shared, not laid out
// again. The order is kept, so what is added later paints over and is hit before what came
// earlier. Width and height of this look are left alone and must be set by the caller, as richFlow
// does. `other` must not be this same look, since its lists are walked while these grow.
void RichLook::add(const RichLook &other, QPointF at) {
    for (RichPiece piece : other.pieces) {
        piece.rect.translate(at);
        pieces.push_back(std::move(piece));
    }
    for (RichTap tap : other.taps) {
        tap.rect.translate(at);
        if (tap.runAt) {
            // the action keeps seeing its own coordinates
            auto inner = std::move(tap.runAt);
            // Each nesting level takes off its own offset. With a chart placed at (10, 0) in a
            // card and the card at (0, 50), a press at (15, 60) reaches the card's level as (15,
            // 10) and the chart as (5, 10).
            tap.runAt = [inner, at](QWidget *context, QPointF p) { inner(context, p - at); };
        }
        taps.push_back(std::move(tap));
    }
    for (RichScroll s : other.scrolls) {
        s.rect.translate(at);
        scrolls.push_back(std::move(s));
    }
    ids += other.ids;
    texts += other.texts;
    animations.insert(animations.end(), other.animations.begin(), other.animations.end());
    lives.insert(lives.end(), other.lives.begin(), other.lives.end());
    liveRegions += other.liveRegions;
}

const RichTap *RichLook::tapAt(QPointF pos) const {
    // Later taps lie over earlier ones (a button inside a card).
    for (auto it = taps.rbegin(); it != taps.rend(); ++it)
        if (it->live() && it->rect.contains(pos)) return &*it;
    return nullptr;
}

// Searches backwards like tapAt, so the region added last wins where two overlap; a region without
// a handler is passed over.
const RichScroll *RichLook::scrollAt(QPointF pos) const {
    for (auto it = scrolls.rbegin(); it != scrolls.rend(); ++it)
        if (it->scroll && it->rect.contains(pos)) return &*it;
    return nullptr;
}

const RichScroll *RichLook::scroll(const QString &id) const {
    for (const RichScroll &s : scrolls)
        if (s.id == id) return &s;
    return nullptr;
}

// Identities may repeat within a look, and this gives the first tap that carries `id`, even when
// that one has no action and a later one does.
const RichTap *RichLook::tap(const QString &id) const {
    for (const RichTap &t : taps)
        if (t.id == id) return &t;
    return nullptr;
}

QFont richFont(qreal px, qreal scale, QFont::Weight weight) {
    QFont f;
    // Qt takes whole pixel sizes above zero, hence the rounding and the floor of 1: 13 px at scale
    // 1.25 is 16.25 and becomes 16.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
    f.setWeight(weight);
    return f;
}

namespace {

// Lays `tl` out at `width`; the number of lines made (all when maxLines is 0).
int layoutLines(QTextLayout &tl, qreal width, qreal step, int maxLines) {
    // Words break at their boundaries where possible and in the middle when a single word is wider
    // than the line, so a long link can't run past the width.
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tl.setTextOption(opt);
    tl.beginLayout();
    int lines = 0;
    qreal y = 0;
    for (;;) {
        QTextLine line = tl.createLine();
        // An invalid line means the text is used up.
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        // Lines advance by `step` whatever the font's own height, and each is centred in its step:
        // a 16 px line in a step of 20 starts 2 px down. The total height is therefore exactly
        // lines * step, which richText relies on.
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
        ++lines;
        if (maxLines > 0 && lines >= maxLines) break;
    }
    tl.endLayout();
    return lines;
}

} // namespace

// Lays the text out once, and a second time with a shortened string if it has to end in an
// ellipsis. The resulting rect is as wide as the longest line but at most `width`, so short texts
// can sit side by side in a flow.
RichPiece richText(const QString &text, const RichTextStyle &style, qreal width, qreal scale, QPointF at) {
    const QFont font = richFont(style.px, scale, style.weight);
    const qreal step = style.px * scale * style.lineHeight;
    QString shown = text;
    // QTextLayout doesn't break at a newline character, only at a line separator. The swap is one
    // character for one, so headLength still counts the same characters.
    shown.replace(u'\n', QChar::LineSeparator);
    // Formats belong to a layout object, so this must run again on the layout made for the elided
    // text, and before its lines are made.
    const auto colour = [&style](QTextLayout &layout) {
        if (style.headLength <= 0) return;
        QTextLayout::FormatRange head;
        head.start = 0;
        head.length = style.headLength;
        head.format.setForeground(style.headColor);
        layout.setFormats({head});
    };
    auto tl = std::make_shared<QTextLayout>(shown, font);
    tl->setCacheEnabled(true);
    colour(*tl);
    int lines = layoutLines(*tl, width, step, style.maxLines);
    // Reaching maxLines alone doesn't prove a cut, as the text may fill exactly that many lines;
    // only characters left after the last line do.
    if (style.maxLines > 0 && style.elide && lines == style.maxLines) {
        const QTextLine last = tl->lineAt(lines - 1);
        const int end = last.textStart() + last.textLength();
        if (end < shown.size()) {
            // Cut: the last line holds as much of the rest as fits, with an ellipsis.
            QString rest = shown.mid(last.textStart());
            // The rest may still hold line breaks, while elidedText works on one line, so they
            // become spaces. With maxLines 2 and the text "a", "b", "c" on three lines, the rest
            // is "b c", and it is shortened only if that is too wide.
            rest.replace(QChar::LineSeparator, u' ');
            const QString elided = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, std::max<qreal>(1, width));
            shown = shown.left(last.textStart()) + elided;
            tl = std::make_shared<QTextLayout>(shown, font);
            tl->setCacheEnabled(true);
            colour(*tl);
            lines = layoutLines(*tl, width, step, style.maxLines);
        }
    }
    qreal natural = 0;
    for (int i = 0; i < tl->lineCount(); ++i) natural = std::max(natural, tl->lineAt(i).naturalTextWidth());
    RichPiece piece;
    piece.kind = RichPiece::Kind::Text;
    piece.text = tl;
    piece.color = style.color;
    // Rounding the natural width up keeps a fraction of a pixel from being lost at the right edge.
    // An empty text gets height 0 so that it takes no room. Two lines of 14 px at lineHeight 1.3
    // and scale 1 give 2 * 18.2 = 36.4.
    piece.rect = QRectF(at, QSizeF(std::min(width, std::ceil(natural)), text.isEmpty() ? 0 : lines * step));
    return piece;
}

RichLook richTextLook(const QString &text, const RichTextStyle &style, qreal width, qreal scale) {
    RichPiece piece = richText(text, style, width, scale);
    const QSizeF size = piece.rect.size();
    RichLook look = richLookOf(std::move(piece), size);
    if (!text.isEmpty()) look.texts << text;
    return look;
}

// Must use the same font, step and line breaks as richText, or the count would differ from what is
// drawn. style.maxLines is left out on purpose of the count: all lines are counted.
int richLineCount(const QString &text, const RichTextStyle &style, qreal width, qreal scale) {
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout tl(shown, richFont(style.px, scale, style.weight));
    return layoutLines(tl, width, style.px * scale * style.lineHeight, 0);
}

// Works in two passes: items are first shared out over lines, then each line is placed once its
// height and total width are known. The result is `width` wide even if the items fill less, and no
// items give height 0.
RichLook richFlow(const std::vector<RichLook> &items, qreal width, qreal hgap, qreal vgap, bool spread) {
    RichLook out;
    out.width = width;
    std::vector<std::vector<const RichLook *>> lines(1);
    qreal used = 0;
    for (const RichLook &item : items) {
        // The gap counts only between items. At width 300 and hgap 10, items of 100, 120 and 90
        // need 230 for two and 330 for three, so the third wraps. An item wider than `width` still
        // gets a line, because an empty line never wraps.
        if (!lines.back().empty() && used + hgap + item.width > width) {
            lines.emplace_back();
            used = 0;
        }
        used += (lines.back().empty() ? 0 : hgap) + item.width;
        lines.back().push_back(&item);
    }
    qreal y = 0;
    for (const auto &line : lines) {
        if (line.empty()) continue;
        qreal h = 0, w = 0;
        for (const RichLook *item : line) {
            h = std::max(h, item->height);
            w += item->width;
        }
        // Spreading shares the free room between the items but never goes below hgap: items of 100
        // and 120 in 300 leave a gap of 80, which puts the second at 180, ending at 300. A lone
        // item stays at the left.
        const qreal gap = spread && line.size() > 1 ? std::max(hgap, (width - w) / qreal(line.size() - 1)) : hgap;
        // No gap goes above the first line, nor below the last.
        if (y > 0) y += vgap;
        qreal x = 0;
        for (const RichLook *item : line) {
            out.add(*item, QPointF(x, y + (h - item->height) / 2));
            x += item->width + gap;
        }
        y += h;
    }
    out.height = y;
    return out;
}

// The piece is moved to the origin because add() places a look by shifting it from there; any
// earlier position is dropped.
RichLook richLookOf(RichPiece piece, QSizeF size) {
    RichLook look;
    piece.rect.moveTopLeft({0, 0});
    look.width = size.width();
    look.height = size.height();
    look.pieces.push_back(std::move(piece));
    return look;
}

RichPiece richBox(const QRectF &rect, const QColor &fill, const QColor &stroke, qreal radius) {
    RichPiece piece;
    piece.kind = RichPiece::Kind::Box;
    piece.rect = rect;
    piece.fill = fill;
    piece.stroke = stroke;
    piece.radius = radius;
    return piece;
}

// `px` is used as given: unlike richFont, no scale is applied here.
RichPiece richGlyph(const QRectF &rect, char32_t glyph, qreal px, const QColor &color) {
    RichPiece piece;
    piece.kind = RichPiece::Kind::Glyph;
    piece.rect = rect;
    piece.glyph = lucideGlyph(glyph);
    piece.font = lucideFont(px);
    piece.color = color;
    return piece;
}

namespace {

void paintBox(QPainter &p, const RichPiece &b) {
    p.setPen(b.stroke.isValid() ? QPen(b.stroke, 1) : QPen(Qt::NoPen));
    p.setBrush(b.fill.isValid() ? QBrush(b.fill) : QBrush(Qt::NoBrush));
    // A 1 px pen is centred on its path, so half of it would fall outside; the inset keeps the
    // whole stroke within the piece's rect.
    const QRectF r = b.stroke.isValid() ? b.rect.adjusted(0.5, 0.5, -0.5, -0.5) : b.rect;
    // Limits the radius to half the shorter side, so a large value gives a pill: a 40 by 20 box
    // without a stroke and with radius 16 is drawn with radius 10.
    const qreal radius = std::min(b.radius, std::min(r.width(), r.height()) / 2);
    p.drawRoundedRect(r, radius, radius);
}

void paintPicture(QPainter &p, const RichPiece &pic, BubbleImages *images) {
    QPainterPath clip;
    clip.addRoundedRect(pic.rect, pic.radius, pic.radius);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    if (pic.surface.isValid()) p.fillRect(pic.rect, pic.surface);
    // Without a source or an address the picture counts as failed at once. While it is still
    // loading neither branch below applies and only the surface shows.
    const BubbleImages::Picture shown = images && !pic.url.isEmpty()
                                            ? images->picture(pic.url, pic.rect.size().toSize(), pic.fit, false)
                                            : BubbleImages::Picture{BubbleImages::State::Failed, {}};
    if (shown.state == BubbleImages::State::Shown && !shown.image.isNull()) {
        const QSizeF logical = shown.image.deviceIndependentSize();
        // The image is centred at its own logical size rather than stretched to the rect; whatever
        // sticks out is cut by the rounded clip.
        const QRectF target(pic.rect.center().x() - logical.width() / 2, pic.rect.center().y() - logical.height() / 2,
                            logical.width(), logical.height());
        p.drawImage(target, shown.image);
    } else if (shown.state == BubbleImages::State::Failed && pic.brokenBox) {
        p.setPen(pic.brokenColor);
        p.setFont(lucideFont(28));
        p.drawText(pic.rect, Qt::AlignCenter, lucideGlyph(pic.brokenIcon));
    }
    p.restore();
}

} // namespace

void paintRichLook(QPainter &p, const RichLook &look, BubbleImages *images) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Counts the painter states saved by Clip pieces and not yet restored. An Unclip without a
    // Clip is ignored, because it would pop the state saved at the top, and Clips left open are
    // closed after the loop, so the caller's painter comes back as it was.
    int clips = 0;
    for (const RichPiece &piece : look.pieces) {
        switch (piece.kind) {
        case RichPiece::Kind::Box: paintBox(p, piece); break;
        case RichPiece::Kind::Text:
            if (piece.text) {
                p.setPen(piece.color);
                piece.text->draw(&p, piece.rect.topLeft());
            }
            break;
        case RichPiece::Kind::Glyph:
            p.setPen(piece.color);
            p.setFont(piece.font);
            p.drawText(piece.rect, Qt::AlignCenter, piece.glyph);
            break;
        case RichPiece::Kind::Picture: paintPicture(p, piece, images); break;
        case RichPiece::Kind::Spans:
            if (piece.spans) piece.spans->paint(p, piece.rect.topLeft(), piece.color, images);
            break;
        case RichPiece::Kind::FileCard:
            if (piece.card) {
                // The shared card is const and was made before the piece got its final place, so a
                // copy takes the current rect. The thumbnail is also looked up at each paint
                // rather than stored in the look.
                AttachmentCardLook card = *piece.card;
                card.box = piece.rect;
                if (card.previewable) card.thumb = attachmentThumbFor(piece.url, card.fileName, 0);
                paintAttachmentCard(p, card);
            }
            break;
        case RichPiece::Kind::Fade: {
            QLinearGradient g(piece.rect.topLeft(), piece.rect.topRight());
            QColor clear = piece.fill;
            // The clear end is the same colour at alpha 0, so only the opacity changes across the
            // rect.
            clear.setAlpha(0);
            g.setColorAt(0, clear);
            g.setColorAt(1, piece.fill);
            p.fillRect(piece.rect, g);
            break;
        }
        case RichPiece::Kind::Scrim: {
            QPainterPath path;
            path.addRoundedRect(piece.rect, piece.radius, piece.radius);
            p.fillPath(path, piece.fill);
            break;
        }
        case RichPiece::Kind::Paint:
            if (piece.paint) {
                // The callback may change the painter freely; the pieces after it don't see that.
                p.save();
                piece.paint(p, piece.rect, images);
                p.restore();
            }
            break;
        case RichPiece::Kind::Clip: {
            p.save();
            QPainterPath path;
            path.addRoundedRect(piece.rect, piece.radius, piece.radius);
            p.setClipPath(path, Qt::IntersectClip);
            ++clips;
            break;
        }
        case RichPiece::Kind::Unclip:
            if (clips > 0) {
                p.restore();
                --clips;
            }
            break;
        }
    }
    while (clips-- > 0) p.restore();
    p.restore();
}

RichLookView::RichLookView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only while a button is held, and the cursor and tooltips
    // would not follow a hovering pointer.
    setMouseTracking(true);
    frames_.setCallback([this] {
        // Checking again after each frame stops the timer once the last animation has ended.
        update();
        syncFrames();
    });
}

void RichLookView::setLook(RichLook look) {
    // The identity has to be read before the old look is replaced. pressed_ is an index into
    // look_.taps, so it must be checked against the new list before paintEvent or
    // mouseReleaseEvent uses it.
    const QString pressedId = pressed_ >= 0 ? look_.taps[pressed_].id : QString();
    look_ = std::move(look);
    // the held tap stays held while the new look has a tap of the same identity in its place
    if (pressed_ >= 0 && (pressed_ >= static_cast<int>(look_.taps.size()) || look_.taps[pressed_].id != pressedId)) pressed_ = -1;
    // Rebuilding a look with unchanged text stays silent. An emptied list is remembered too, so
    // the same text coming back later is announced again.
    if (look_.liveRegions != announced_) {
        announced_ = look_.liveRegions;
        if (!announced_.isEmpty()) {
            // the progress line is a live region: its new text is announced
            setAccessibleName(announced_.join(u'\n'));
            QAccessibleEvent ev(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&ev);
        }
    }
    syncFrames();
    update();
}

void RichLookView::syncFrames() {
    bool any = false;
    for (const auto &a : look_.animations)
        if (a && a()) {
            any = true;
            break;
        }
    // Starts or stops only on a change, so calls from setLook and from each frame don't restart a
    // running timer.
    if (any && !frames_.isActive()) frames_.start(framework::Duration{16}, true);
    else if (!any && frames_.isActive()) frames_.stop();
}

bool RichLookView::tapAt(QPointF pos) {
    const RichTap *t = look_.tapAt(pos);
    if (!t) return false;
    // The action may replace the look, which destroys the tap, or delete the view. Identity and
    // action are therefore copied first, and the signal is sent only if the view still exists.
    const QString id = t->id;
    QPointer<RichLookView> self(this);
    if (t->runAt) {
        const auto run = t->runAt;
        run(this, pos);
    } else {
        const RichAction run = t->run;
        run(this);
    }
    if (self) emit self->tapped(id);
    return true;
}

// A wheel turn that finds no region, or whose region can't move further, is ignored so that the
// parent can scroll instead.
void RichLookView::wheelEvent(QWheelEvent *event) {
    const RichScroll *s = look_.scrollAt(event->position());
    if (!s) return event->ignore();
    QPointF delta = event->pixelDelta();
    // Devices without pixel deltas report angles. One notch down is -120, thus -40 here, and the
    // sign change below hands the region +40, which is down. Shift swaps the axes, so a plain
    // wheel scrolls sideways.
    if (delta.isNull()) delta = QPointF(event->angleDelta()) / 3.0;  // 120 a notch: 40 px
    if (event->modifiers() & Qt::ShiftModifier) delta = QPointF(delta.y(), delta.x());
    const QString id = s->id;
    const auto scroll = s->scroll;
    if (!scroll(QPointF(-delta.x(), -delta.y()))) return event->ignore();
    event->accept();
    emit tapped(id);
}

void RichLookView::runTap(const RichTap &tap) {
    // the look may be replaced while it runs
    const RichAction run = tap.run;
    const QString id = tap.id;
    QPointer<RichLookView> self(this);
    run(this);
    if (self) emit self->tapped(id);
}

// A tap that has only runAt gives false, since there is no point to hand to it.
bool RichLookView::tapId(const QString &id) {
    const RichTap *t = look_.tap(id);
    if (!t || !t->run) return false;
    runTap(*t);
    return true;
}

void RichLookView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintRichLook(p, look_, images_);
    if (pressed_ >= 0) {
        // the touch ripple, held while pressed
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(look_.taps[pressed_].rect, 8, 8);
        p.fillPath(path, QColor(0, 0, 0, 20));
    }
}

void RichLookView::mousePressEvent(QMouseEvent *event) {
    const RichTap *t = event->button() == Qt::LeftButton ? look_.tapAt(event->position()) : nullptr;
    if (!t) return event->ignore();
    if (t->runAt) {
        // a chart reacts on the press itself
        tapAt(event->position());
        return event->accept();
    }
    // The pointer comes from look_.taps itself, so the difference is its index. Unlike a pointer,
    // the index can still be checked after setLook puts in a new list.
    pressed_ = static_cast<int>(t - look_.taps.data());
    update();
    event->accept();
}

void RichLookView::mouseReleaseEvent(QMouseEvent *event) {
    if (pressed_ < 0) return event->ignore();
    // The press is cleared before the action runs, so a look set by the action has no held tap to
    // carry over.
    const RichTap *pressed = &look_.taps[std::exchange(pressed_, -1)];
    update();
    // runs only when released over the very tap that was pressed
    if (look_.tapAt(event->position()) == pressed) runTap(*pressed);
    event->accept();
}

void RichLookView::mouseMoveEvent(QMouseEvent *event) {
    const RichTap *t = look_.tapAt(event->position());
    setCursor(t ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QString tip;
    // Searches apart from tapAt because a tap without an action may still have a tip.
    for (auto it = look_.taps.rbegin(); it != look_.taps.rend(); ++it)
        if (!it->tip.isEmpty() && it->rect.contains(event->position())) {
            tip = it->tip;
            break;
        }
    if (toolTip() != tip) setToolTip(tip);
    // Left unaccepted so the parent can follow the pointer as well.
    event->ignore();
}

void RichLookView::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double click arrives here and not in mousePressEvent, so no tap is
    // held and the release after it does nothing: a double click runs a tap once.
    if (!look_.tapAt(event->position())) event->ignore();
}

void RichLookView::contextMenuEvent(QContextMenuEvent *event) { event->ignore(); }

} // namespace zelto::rich
