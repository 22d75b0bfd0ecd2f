/*
 * Lays out a deck of slides inside a message and shows the same deck on a full-screen page. In the
 * message nothing is kept between layouts but the page, the page left and a start time in the
 * column's states; the buttons and swipes change these through RichSlidesBlock::go(), and the next
 * layout reads them back. The full-screen page keeps its own page number and a tween, and rebuilds
 * its look at each tick. Both draw slides through SlideView::layout(). When the full-screen page
 * closes, its last page is written back to the column's states.
 */
#include "zelto/widgets/rich_blocks/slides_block.h"

#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/rich_blocks/media_blocks.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/reduced_motion.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelto::rich {
namespace {

// Start times and the elapsed times checked against them must both come from this clock, as the
// states hold bare milliseconds.
qint64 slidesSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now().time_since_epoch()).count();
}

constexpr char32_t kPrevIcon = 0xe06e, kNextIcon = 0xe06f, kFullIcon = 0xe113, kCloseIcon = 0xe1b2;

// Fast at first, slow at the end: t = 0.5 gives 1 - 0.125 = 0.875. Clamping t makes late calls
// return exactly 1.
qreal easeOutCubic(qreal t) {
    const qreal u = 1 - std::clamp<qreal>(t, 0, 1);
    return 1 - u * u * u;
}

// The text column of a slide at width `w`.
RichLook slideText(const RichContext &ctx, const Json &slide, qreal s, qreal w) {
    const RichPalette &pal = ctx.pal();
    RichLook col;
    col.width = w;
    // y is the running bottom of the column. Gaps are added ahead of the part that needs them, so
    // a missing title or text leaves no gap of its own.
    qreal y = 0;
    const QString title = rstr(json_fields::at(slide, "title"));
    const QString text = rstr(json_fields::at(slide, "text"));
    if (!title.isEmpty()) {
        const RichLook t = richTextLook(title, {16 * s, QFont::Bold, 1.25, pal.textPrimary}, w, ctx.scale);
        col.add(t, {0, y});
        y += t.height;
    }
    if (!text.isEmpty()) {
        if (!title.isEmpty()) y += 6;
        const RichLook t = richTextLook(text, {13.5 * s, QFont::Normal, 1.4, pal.textPrimary}, w, ctx.scale);
        col.add(t, {0, y});
        y += t.height;
    }
    const QStringList bullets = SlideView::bullets(slide);
    if (!bullets.isEmpty()) {
        y += 6;
        for (const QString &b : bullets) {
            y += 3;
            const RichLook t = richTextLook(b, {13.5 * s, QFont::Normal, 1.4, pal.textPrimary}, std::max<qreal>(1, w - 13), ctx.scale);
            // The 5 px square with a radius of 2.5 is a dot. At scale 1 a 13.5 px line is 18.9
            // high, so a dot from 7 to 12 sits at the middle of the bullet's first line, even when
            // the text wraps.
            col.pieces.push_back(richBox(QRectF(0, y + 7 * s, 5, 5), pal.accent, {}, 2.5));
            col.add(t, {13, y});
            col.ids << QStringLiteral("rich-slide-bullet");
            y += t.height;
        }
    }
    col.height = y;
    return col;
}

RichLook slidePicture(const RichContext &ctx, const Json &slide, qreal w, qreal h) {
    const RichPalette &pal = ctx.pal();
    RichPiece pic;
    pic.kind = RichPiece::Kind::Picture;
    pic.rect = QRectF(0, 0, w, h);
    pic.url = rstr(json_fields::at(slide, "image_url"));
    pic.fit = ImageFit::Contain;
    pic.surface = pal.background;
    pic.radius = 6;
    pic.brokenColor = pal.textMuted;
    RichLook look = richLookOf(pic, {w, h});
    QString title = rstr(json_fields::at(slide, "title"));
    const QString url = pic.url;
    const QString name = title.isEmpty() ? QStringLiteral("slide.png") : title;
    // The tap covers the whole box, including the bands that Contain leaves beside the picture.
    // The action holds copies of the address and name because it runs after this layout has
    // returned.
    look.taps.push_back({QRectF(0, 0, w, h), QStringLiteral("rich-slide-image"),
                         [url, name](QWidget *context) { openRichImage(context, url, name); }});
    look.ids << QStringLiteral("rich-slide-image");
    return look;
}

// A control button: 18 px icon in a 36 x 36 box.
RichLook slideNavButton(const RichContext &ctx, char32_t icon, bool enabled, const QString &id, const QString &tip,
                        RichAction run) {
    RichLook b;
    b.width = b.height = 36;
    b.pieces.push_back(richGlyph(QRectF(9, 9, 18, 18), icon, 18, enabled ? ctx.pal().textPrimary : ctx.pal().border));
    // A disabled button keeps its tap area and tip but gets an empty action, so callers may pass a
    // target outside the deck, such as page -1 on the first slide.
    RichTap tap{QRectF(0, 0, 36, 36), id, enabled ? std::move(run) : RichAction()};
    tap.tip = tip;
    b.taps.push_back(std::move(tap));
    b.ids << id;
    if (!enabled) b.ids << id + QStringLiteral("-disabled");
    return b;
}

// The arguments are taken by value, since the coroutine is suspended while the page is open and
// the caller's locals are gone by then. The widget and the states may go too, hence the QPointer
// and the weak_ptr.
QCoro::Task<void> openSlidesFullscreen(QPointer<QWidget> context, std::weak_ptr<RichBlockStates> weak, QString key,
                                       std::vector<Json> slides, int start, QString title, BubbleImages *images) {
    // Must be read before slides is moved into open() below.
    const int count = static_cast<int>(slides.size());
    auto task = SlidesFullscreen::open(context, std::move(slides), start, std::move(title), images);
    const std::optional<int> page = co_await std::move(task);
    // the column's states outlive the row's widget: the page is kept even when the row left the screen
    const auto states = weak.lock();
    // Closing on the page already stored changes nothing and reports no tap.
    if (!states || !page || *page == states->slides.value(key).page) co_return;
    // Jumps, so the message shows the new page at once instead of sliding to it.
    RichSlidesBlock::go(*states, key, *page, count, true);
    if (auto *view = qobject_cast<RichLookView *>(context.data())) emit view->tapped(QStringLiteral("rich-slides-full"));
}

} // namespace

QStringList SlideView::bullets(const Json &slide) {
    QStringList out;
    const Json &b = json_fields::at(slide, "bullets");
    if (!b.is_array()) return out;
    for (const Json &e : b) {
        const QString t = rstr(e);
        if (t.isEmpty()) continue;
        out << t;
        // Counts the texts kept, not the elements read: with two empty entries among fourteen, all
        // twelve others are shown.
        if (out.size() == 12) break;
    }
    return out;
}

RichLook SlideView::layout(const RichContext &ctx, const Json &slide, bool compact, qreal height) {
    const qreal s = compact ? 1.0 : 1.25;
    const qreal W = ctx.width;
    const bool picture = !rstr(json_fields::at(slide, "image_url")).isEmpty();
    RichLook out;
    out.width = W;
    out.height = height;
    // The height is fixed by the caller, so a long text is cut at the slide's edge instead of
    // growing the block.
    RichPiece clip;
    clip.kind = RichPiece::Kind::Clip;
    clip.rect = QRectF(0, 0, W, height);
    out.pieces.push_back(clip);
    if (W >= kSideBySideWidth && picture) {
        // 14 px margins and a 14 px gutter: at W = 960 each half is 459, the picture starts at 487
        // and ends at 946, 14 short of the edge.
        const qreal half = std::max<qreal>(1, (W - 28 - 14) / 2);
        out.add(slideText(ctx, slide, s, half), {14, 14});
        out.add(slidePicture(ctx, slide, half, std::max<qreal>(1, height - 28)), {14 + half + 14, 14});
    } else {
        const qreal inner = std::max<qreal>(1, W - 28);
        qreal y = 14;
        if (picture) {
            // In a compact slide 260 high the text starts at 14 + 120 + 10 = 144, which leaves 116
            // px before the clip cuts it.
            const qreal h = compact ? 120 : std::max<qreal>(160, height / 2);
            out.add(slidePicture(ctx, slide, inner, h), {14, y});
            y += h + 10;
        }
        out.add(slideText(ctx, slide, s, inner), {14, y});
    }
    // Ends the clip opened above, so pieces added after this slide are not cut to its box.
    RichPiece unclip;
    unclip.kind = RichPiece::Kind::Unclip;
    out.pieces.push_back(unclip);
    out.ids << QStringLiteral("rich-slide");
    return out;
}

std::vector<Json> RichSlidesBlock::slides(const Json &block) {
    std::vector<Json> out;
    const Json &s = json_fields::at(block, "slides");
    if (!s.is_array()) return out;
    for (const Json &e : s) {
        if (static_cast<int>(out.size()) == kMaxSlides) break;
        out.push_back(rmap(e));
    }
    return out;
}

// The one place here that writes the stored page. A running slide that is interrupted starts again
// from the page it was heading for, as st.page already holds the target.
void RichSlidesBlock::go(RichBlockStates &states, const QString &key, int page, int count, bool jump) {
    RichSlidesState &st = states.slides[key];
    // The inner max keeps the upper bound at 0 for an empty deck; std::clamp is undefined when the
    // upper bound is below the lower.
    const int to = std::clamp(page, 0, std::max(0, count - 1));
    if (jump || platform::reducedMotion()) {
        // A start time of -1 means at rest: position() then returns the page and layout() draws a
        // single slide.
        st = {to, to, -1};
    } else {
        st.from = st.page;
        st.page = to;
        st.startMs = slidesSteadyMs();
    }
    // Raised even when the clamped page equals the old one.
    ++states.generation;
}

// Halfway through a slide from page 2 to page 3, at 130 of 260 ms, the eased part is 0.875 and the
// position 2.875. After 260 ms it stays on the target, though startMs is still set.
qreal RichSlidesBlock::position(const RichSlidesState &st) {
    if (st.startMs < 0) return st.page;
    const qreal t = easeOutCubic(static_cast<qreal>(slidesSteadyMs() - st.startMs) / kSlideMs);
    return st.from + (st.page - st.from) * t;
}

RichLook RichSlidesBlock::layout(const RichContext &ctx, const Json &block) {
    const RichPalette &pal = ctx.pal();
    const std::vector<Json> deck = slides(block);
    // A missing or empty "slides" array shows the payload's fallback text, without frame or
    // controls.
    if (deck.empty()) {
        RichLook text = richTextLook(rstr(json_fields::at(block, "fallback")),
                                     {13, QFont::Normal, 1.4, pal.textSecondary}, ctx.width, ctx.scale);
        text.width = ctx.width;
        text.ids << QStringLiteral("rich-slides-fallback");
        return text;
    }
    const int count = static_cast<int>(deck.size());
    RichSlidesState st = ctx.states ? ctx.states->slides.value(ctx.key) : RichSlidesState{};
    // Clamps a local copy, leaving the stored state alone: if the deck shrank from eight slides to
    // five, a stored page 7 is shown as page 4.
    st.page = std::clamp(st.page, 0, count - 1);
    st.from = std::clamp(st.from, 0, count - 1);
    const qreal W = ctx.width;
    RichLook body;
    body.width = W;
    // page area
    body.pieces.push_back(richBox(QRectF(0, 0, W, kPageHeight), pal.surface, {}, 8));
    RichPiece clip;
    clip.kind = RichPiece::Kind::Clip;
    clip.rect = QRectF(0, 0, W, kPageHeight);
    clip.radius = 8;
    body.pieces.push_back(clip);
    // startMs is not cleared when a slide ends, so the elapsed time has to be checked as well.
    const bool sliding = st.startMs >= 0 && slidesSteadyMs() - st.startMs < kSlideMs && st.from != st.page;
    if (sliding) {
        // both pages drawn where the pager stands at paint time
        auto from = std::make_shared<RichLook>(SlideView::layout(ctx, deck[static_cast<size_t>(st.from)], true, kPageHeight));
        // Shared pointers keep both looks alive inside the paint function, which runs after this
        // layout has returned and may be copied.
        auto to = std::make_shared<RichLook>(SlideView::layout(ctx, deck[static_cast<size_t>(st.page)], true, kPageHeight));
        RichPiece pager;
        pager.kind = RichPiece::Kind::Paint;
        pager.rect = QRectF(0, 0, W, kPageHeight);
        const RichSlidesState frozen = st;
        // Reads the clock at each paint, so the slide moves without a new layout. Going from page
        // 0 to 1 at position 0.875, the old page is drawn at -0.875 W and the new one at 0.125 W.
        pager.paint = [from, to, frozen, W](QPainter &p, const QRectF &r, BubbleImages *images) {
            const qreal pos = RichSlidesBlock::position(frozen);
            p.translate(r.topLeft());
            p.save();
            p.translate((frozen.from - pos) * W, 0);
            paintRichLook(p, *from, images);
            p.restore();
            p.translate((frozen.page - pos) * W, 0);
            paintRichLook(p, *to, images);
        };
        body.pieces.push_back(pager);
        // The painted looks are not added to body, so their taps must be passed on by hand; the
        // incoming page's are used, at their resting places.
        body.taps = to->taps;
        const qint64 start = st.startMs;
        // True while repaints are still wanted. The 16 ms past the end leave room for a last paint
        // with the new page exactly in place.
        body.animations.push_back([start] { return slidesSteadyMs() - start < kSlideMs + 16; });
    } else {
        body.add(SlideView::layout(ctx, deck[static_cast<size_t>(st.page)], true, kPageHeight), {0, 0});
    }
    RichPiece unclip;
    unclip.kind = RichPiece::Kind::Unclip;
    body.pieces.push_back(unclip);
    // Drawn after the clip has ended and over the slides, so a picture or text cannot cover the
    // border.
    body.pieces.push_back(richBox(QRectF(0, 0, W, kPageHeight), {}, pal.border, 8));
    body.ids << QStringLiteral("rich-slides-pages");
    // Actions hold the states weakly and do nothing once the column has dropped them.
    std::weak_ptr<RichBlockStates> weak = ctx.states;
    const QString key = ctx.key;
    // The target is fixed at layout time: two taps on the same look both go to the same page, and
    // the next step needs a new layout.
    const auto goTo = [weak, key, count](int page) {
        return [weak, key, count, page](QWidget *) {
            if (const auto states = weak.lock()) RichSlidesBlock::go(*states, key, page, count, false);
        };
    };
    // a sideways wheel or swipe pages
    RichScroll swipe;
    swipe.rect = QRectF(0, 0, W, kPageHeight);
    swipe.id = QStringLiteral("rich-slides-pages");
    const int page = st.page;
    swipe.scroll = [weak, key, count, page](QPointF delta) {
        // A delta of (30, 10) goes one page on; (30, 40) is mostly vertical and (10, 0) too short,
        // so both are reported as not used.
        if (std::abs(delta.x()) < 20 || std::abs(delta.x()) < std::abs(delta.y())) return false;
        const auto states = weak.lock();
        const int to = std::clamp(page + (delta.x() > 0 ? 1 : -1), 0, count - 1);
        // At either end the clamped target equals the page, so the gesture is left unused there
        // too.
        if (!states || to == page) return false;
        RichSlidesBlock::go(*states, key, to, count, false);
        return true;
    };
    body.scrolls.push_back(swipe);
    // controls
    const qreal y = kPageHeight + 6;
    const RichLook prev = slideNavButton(ctx, kPrevIcon, page > 0, QStringLiteral("rich-slides-prev"),
                                         zelto::tr("Anterior", "前へ", "Previous"), goTo(page - 1));
    const RichLook counter = richTextLook(QStringLiteral("%1 / %2").arg(page + 1).arg(count),
                                          {12.5, QFont::DemiBold, 1.3, pal.textSecondary, 1}, W, ctx.scale);
    const RichLook next = slideNavButton(ctx, kNextIcon, page < count - 1, QStringLiteral("rich-slides-next"),
                                         zelto::tr("Próximo", "次へ", "Next"), goTo(page + 1));
    const Json title = json_fields::at(block, "title");
    RichAction full = [weak, key, deck, title](QWidget *context) {
        const auto states = weak.lock();
        // Read at the time of the tap, not at layout, so the full-screen page opens on the page
        // stored by then.
        const int at = states ? states->slides.value(key).page : 0;
        auto *view = qobject_cast<RichLookView *>(context);
        framework::detach(openSlidesFullscreen(context, weak, key, deck, at, rstr(title), view ? view->images() : nullptr));
    };
    const RichLook fullBtn = slideNavButton(ctx, kFullIcon, true, QStringLiteral("rich-slides-full"),
                                            zelto::tr("Tela cheia", "全画面", "Full screen"), full);
    qreal x = 0;
    body.add(prev, {x, y});
    x += 36 + 6;
    RichLook counterLook = counter;
    counterLook.ids << QStringLiteral("rich-slides-counter");
    body.add(counterLook, {x, y + (36 - counter.height) / 2});
    x += counter.width + 6;
    body.add(next, {x, y});
    x += 36 + 8;
    const qreal dotsRight = W - 36;
    // Above twelve slides the dots are left out and the counter alone tells the position.
    if (count <= kMaxDots) {
        // Gaps of 5, one active dot of 14, the others 6: five slides take 20 + 14 + 24 = 58.
        const qreal dotsW = (count - 1) * 5 + 14 + (count - 1) * 6;
        // Centres the dots between the next button and the full-screen button; with too little
        // room they start right after the next button.
        qreal dx = x + std::max<qreal>(0, (dotsRight - x - dotsW) / 2);
        for (int i = 0; i < count; ++i) {
            const qreal w = i == page ? 14 : 6;
            body.pieces.push_back(richBox(QRectF(dx, y + 15, w, 6), i == page ? pal.accent : pal.border, {}, 3));
            dx += w + 5;
        }
        body.ids << QStringLiteral("rich-slides-dots");
    }
    body.add(fullBtn, {W - 36, y});
    body.height = y + 36;
    return RichBlockFrame::layout(ctx, rstr(title), body);
}

// ---- the full-screen page

SlidesFullscreen::SlidesFullscreen(std::vector<Json> slides, int start, QString title, BubbleImages *images, QWidget *parent)
    : QWidget(parent), slides_(std::move(slides)),
      tween_([this](double) { relayout(); }, framework::Tween::Curve::EaseOutCubic) {
    const RichPalette &pal = RichPalette::of(this);
    // Uses slides_ because the slides argument has already been moved from. An empty deck gives
    // page 0.
    page_ = from_ = std::clamp(start, 0, std::max(0, static_cast<int>(slides_.size()) - 1));
    setObjectName(QStringLiteral("rich-slides-fs"));
    setAutoFillBackground(true);
    QPalette qp = palette();
    // The window colour also decides what RichPalette::of(this) returns in relayout(); each set's
    // background falls on its own side of the 128 limit, so the choice made here holds.
    qp.setColor(QPalette::Window, pal.background);
    qp.setColor(QPalette::WindowText, pal.textPrimary);
    setPalette(qp);
    setFocusPolicy(Qt::StrongFocus);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 16, 6);
    const auto button = [&](char32_t icon, const QString &name, const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setIcon(lucideIcon(icon, pal.textPrimary, 18));
        b->setIconSize(QSize(18, 18));
        b->setMinimumSize(36, 36);
        return b;
    };
    auto *closeBtn = button(kCloseIcon, QStringLiteral("rich-slides-fs-close"), zelto::tr("Fechar", "閉じる", "Close"));
    connect(closeBtn, &QToolButton::clicked, this, &SlidesFullscreen::closePage);
    bar->addWidget(closeBtn);
    auto *heading = new QLabel(title.isEmpty() ? zelto::tr("Slides", "スライド", "Slides") : title, this);
    heading->setObjectName(QStringLiteral("rich-slides-fs-title"));
    QFont hf = heading->font();
    hf.setPixelSize(16);
    heading->setFont(hf);
    bar->addWidget(heading, 1);
    col->addLayout(bar);
    pager_ = new RichLookView(this);
    pager_->setObjectName(QStringLiteral("rich-slides-fs-pages"));
    pager_->setImages(images);
    pager_->setMaximumWidth(960);
    col->addWidget(pager_, 1, Qt::AlignHCenter);
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 10, 0, 10);
    controls->addStretch();
    prev_ = button(kPrevIcon, QStringLiteral("rich-slides-fs-prev"), zelto::tr("Anterior", "前へ", "Previous"));
    // Reads page_ at each click, so quick clicks during a slide each move one page further.
    connect(prev_, &QToolButton::clicked, this, [this] { go(page_ - 1); });
    controls->addWidget(prev_);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("rich-slides-fs-counter"));
    QFont cf = counter_->font();
    cf.setPixelSize(14);
    cf.setWeight(QFont::DemiBold);
    counter_->setFont(cf);
    QPalette cp = counter_->palette();
    cp.setColor(QPalette::WindowText, pal.textSecondary);
    counter_->setPalette(cp);
    controls->addWidget(counter_);
    next_ = button(kNextIcon, QStringLiteral("rich-slides-fs-next"), zelto::tr("Próximo", "次へ", "Next"));
    connect(next_, &QToolButton::clicked, this, [this] { go(page_ + 1); });
    controls->addWidget(next_);
    controls->addStretch();
    col->addLayout(controls);
    // Comes after all the widgets are made: the tween's callback is relayout(), which uses the
    // pager, the counter and both buttons.
    tween_.jumpTo(page_);
    *shown_ = page_;
    relayout();
}

void SlidesFullscreen::go(int page) {
    const int to = std::clamp(page, 0, std::max(0, static_cast<int>(slides_.size()) - 1));
    // At either end a further step changes nothing and leaves a running tween alone.
    if (to == page_) return;
    from_ = page_;
    page_ = to;
    *shown_ = to;
    tween_.animateTo(to, framework::Duration{RichSlidesBlock::kSlideMs});
    // Updates the counter and the buttons at once, as they follow page_ and not the tween's moving
    // value.
    relayout();
}

// Pops with page_, the target, even in mid-slide; open() receives it as the result. Does nothing
// without a navigator.
void SlidesFullscreen::closePage() {
    if (auto *nav = framework::Navigator::of(this)) nav->pop(page_);
}

void SlidesFullscreen::relayout() {
    const int count = static_cast<int>(slides_.size());
    counter_->setText(QStringLiteral("%1 / %2").arg(count == 0 ? 0 : page_ + 1).arg(count));
    prev_->setEnabled(page_ > 0);
    next_->setEnabled(page_ < count - 1);
    // The width is at most 960 and both sides at least 1, so a page not yet laid out still gives a
    // usable size.
    const qreal W = std::min(960, std::max(1, width())), H = std::max(1, pager_->height());
    pager_->setFixedWidth(static_cast<int>(W));
    RichContext ctx;
    ctx.width = W;
    ctx.palette = &RichPalette::of(this);
    RichLook look;
    look.width = W;
    look.height = H;
    const qreal pos = tween_.value();
    // Builds just the slides in view: at position 2.3, slide 2 at -0.3 W and slide 3 at 0.7 W; at
    // rest on 2.0, floor and ceil agree and one is built.
    for (int i = std::max(0, static_cast<int>(std::floor(pos))); i < count && i <= std::ceil(pos); ++i)
        look.add(SlideView::layout(ctx, slides_[static_cast<size_t>(i)], false, H), {(i - pos) * W, 0});
    pager_->setLook(std::move(look));
}

// Keys handled here stay accepted and go no further; the rest are left to QWidget, which ignores
// them so that a parent can take them.
void SlidesFullscreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) return closePage();
    if (event->key() == Qt::Key_Left) return go(page_ - 1);
    if (event->key() == Qt::Key_Right) return go(page_ + 1);
    QWidget::keyPressEvent(event);
}

void SlidesFullscreen::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::BackButton) return closePage();
    QWidget::mouseReleaseEvent(event);
}

// Slides are laid out for an exact width and height, so each resize builds them again.
void SlidesFullscreen::resizeEvent(QResizeEvent *) { relayout(); }

QCoro::Task<std::optional<int>> SlidesFullscreen::open(QWidget *context, std::vector<Json> slides, int start, QString title,
                                                       BubbleImages *images) {
    auto *page = new SlidesFullscreen(std::move(slides), start, std::move(title), images);
    // Taken before the push, because the page may be deleted by the time the await returns; the
    // shared number outlives it.
    const std::shared_ptr<int> shown = page->shown_;
    auto task = Nav::push(context, page, QStringLiteral("rich-slides-fs"));
    const QVariant result = co_await std::move(task);
    // closed by its own buttons with its page; taken off any other way, the page it showed
    if (result.isValid()) co_return result.toInt();
    co_return *shown;
}

} // namespace zelto::rich
