/*
 * Draws the placeholder shown while an image, drawing or 3D model is generated, and its failed
 * state. A view is computed from the fields and the wall clock each time it is needed, and
 * measuring, tooltip and painting all start from that view, so nothing about the progress is
 * stored between ticks. Placeholders that have not failed share one ticker, whose tick calls
 * refresh to repaint the moving part or, after a headline change, everything. There are two
 * layouts, a round one with a ring for models and a box with a centred card for other phases. The
 * sizes in the measuring functions and in paintEvent are kept in step by hand.
 */
#include "zelto/widgets/gen_placeholder.h"

#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

const QColor kFailedAccent{0xDC, 0x26, 0x26};
const QColor kAccent{0x7C, 0x3A, 0xED};
const QColor kFailedBox{0xFE, 0xF2, 0xF2};
const QColor kFailedBorder{0xFE, 0xCA, 0xCA};
const QColor kBox{0xF8, 0xFA, 0xFC};
const QColor kTrack{0xE2, 0xE8, 0xF0};

// The sizes below are in logical pixels and are used for both measuring and painting.
constexpr int kBoxRadius = 16;
constexpr int kBoxInset = 10;
constexpr int kCardMaxWidth = 260;
constexpr int kCardPadding = 12;
constexpr int kCircle = 148;
constexpr int kShadow = 4;  // room around the circle for its shadow
// The side of the square that the round layout takes up: 148 + 2 * 4 = 156.
constexpr int kModelBox = kCircle + 2 * kShadow;
// The ring's outer diameter, stroke included; paintEvent insets the path by half the stroke to
// keep it so.
constexpr int kRing = 132;
constexpr int kRingStroke = 5;

bool isModel(const QString &phase) { return phase == QLatin1String("model3d"); }

// The key prefix of the phase's texts.
QString textPrefix(const QString &phase) {
    // A phase that is neither model3d nor dxf falls through to the image texts.
    if (isModel(phase)) return QStringLiteral("gen3d_");
    if (phase == QLatin1String("dxf")) return QStringLiteral("gendxf_");
    return QStringLiteral("imggen_");
}

// A real as the nearest integer, halves away from zero; not-a-number as 0.
double roundHalfAway(double v) { return std::isnan(v) ? 0 : std::round(v); }

// Seconds since the start, both arguments in milliseconds. A start of 0 or less counts as just
// now, and a start in the future (a clock set back) gives 0 rather than a negative time.
double elapsedSeconds(qint64 startedAt, qint64 nowMs) {
    const qint64 start = startedAt > 0 ? startedAt : nowMs;
    return double(std::max<qint64>(nowMs - start, 0)) / 1000.0;
}

// Values below 1 count as not given, so a 0 or a negative number in the meta data selects the
// fallback.
qint64 givenOr(const Json &meta, const char *key, qint64 fallback) {
    const qint64 v = asInt(json_fields::at(meta, key));
    return v >= 1 ? v : fallback;
}

// `text` broken into at most `maxLines` lines of `width`, the last elided.
QStringList lines(const QString &text, const QFont &font, int width, int maxLines) {
    // An empty text or no room gives no lines at all, so callers have to cope with an empty list.
    QStringList out;
    if (text.isEmpty() || width <= 0) return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // How far into the text the lines so far reach; anything beyond it after the loop means that
    // the text was cut.
    int consumed = 0;
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        consumed = line.textStart() + line.textLength();
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (consumed < text.size() && !out.isEmpty()) {
        const QFontMetrics fm(font);
        // The rest of the text is appended before eliding so that the line is filled up to the
        // width and ends in an ellipsis, instead of stopping at the last word break.
        out.last() = fm.elidedText(out.last() + QChar(0x2026) + text.mid(consumed), Qt::ElideRight, width);
    }
    return out;
}

// Draws the lines one below the other and returns the height used, which callers add to their own
// position. Only the left, top and width of the area count: its height does not clip, so the line
// limit given to lines() is what bounds the text.
int drawLines(QPainter &p, const QStringList &ls, const QFont &font, const QRect &area, Qt::Alignment align) {
    const QFontMetrics fm(font);
    p.setFont(font);
    int y = area.top();
    for (const QString &l : ls) {
        p.drawText(QRect(area.left(), y, area.width(), fm.height()), int(align | Qt::AlignVCenter), l);
        y += fm.height();
    }
    return y - area.top();
}

// Measuring and painting both take their fonts from these functions; a different font in one place
// would break lines differently from the height reserved for them.
QFont headlineFont(bool model) { return kitFont(model ? 12 : 13, QFont::DemiBold); }
QFont smallFont(bool model) { return kitFont(model ? 10 : 11); }
QFont reasonFont() { return kitFont(12); }

QString glyphFor(const QString &phase, bool failed) {
    if (isModel(phase)) return failed ? QStringLiteral("error_outline") : QStringLiteral("view_in_ar");
    // Only a failed image gets the broken picture; a failed dxf or other phase gets the general
    // error sign.
    if (failed) return phase == QLatin1String("image") ? QStringLiteral("broken_image") : QStringLiteral("error_outline");
    return phase == QLatin1String("dxf") ? QStringLiteral("architecture") : QStringLiteral("image");
}

// One accessibility node for the whole placeholder: a status (live) region
// named with the headline.
class GenPlaceholderAccessible : public QAccessibleWidget {
public:
    explicit GenPlaceholderAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    // No children are reported, since the text is painted and there are no child widgets to
    // describe.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

// Factory for Qt's accessibility: null for other classes lets Qt go on to its other factories.
QAccessibleInterface *placeholderAccessible(const QString &key, QObject *object) {
    if (key == QLatin1String("zelto::GenPlaceholder"))
        if (auto *w = qobject_cast<GenPlaceholder *>(object)) return new GenPlaceholderAccessible(w);
    return nullptr;
}

// Sizes of the two layouts for a given width.
struct BoxGeometry {
    // Describes the box layout only. The texts are kept already broken into lines, so the card is
    // painted with the same lines it was measured with; the reason stays empty unless the
    // generation failed.
    QRectF box;
    QRectF card;
    QStringList headline;
    QStringList reason;
};

} // namespace

// ---- the shared tick

GenTicker &GenTicker::I() {
    static GenTicker ticker;
    return ticker;
}

GenTicker::GenTicker() : timer_([this] { fire(); }) {}

// Giving up the membership is the way to unsubscribe, so a listener's callback lives no longer
// than the object that holds the membership.
GenTicker::Membership::~Membership() { GenTicker::I().leave(id_); }

// Registers a callback and starts the timer for the first listener. The caller must keep the
// returned membership: dropping it removes the callback at once.
std::unique_ptr<GenTicker::Membership> GenTicker::join(std::function<void()> onTick) {
    const std::uint64_t id = nextId_++;
    listeners_.emplace_back(id, std::move(onTick));
    if (!timer_.isActive()) timer_.start(kInterval, true);
    return std::unique_ptr<Membership>(new Membership(id));
}

void GenTicker::leave(std::uint64_t id) {
    std::erase_if(listeners_, [id](const auto &l) { return l.first == id; });
    // Without listeners the timer rests, so an application with no running placeholder is not
    // woken up; the next join starts it again.
    if (listeners_.empty()) timer_.stop();
}

void GenTicker::fire() {
    // A listener may leave (or others join) while the tick runs.
    std::vector<std::uint64_t> ids;
    // The ids are copied first because callbacks can change listeners_ while it is being walked. A
    // listener that joins during the tick is not in the copy and waits for the next one.
    ids.reserve(listeners_.size());
    for (const auto &l : listeners_) ids.push_back(l.first);
    for (const std::uint64_t id : ids) {
        // Looked up again for each id, as an earlier callback in this tick may have removed it.
        const auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto &l) { return l.first == id; });
        if (it == listeners_.end()) continue;
        // A copy, since the callback may remove its own entry or cause the vector to reallocate,
        // which would destroy the function while it runs.
        const auto onTick = it->second;
        onTick();
    }
}

// ---- the placeholder

GenPlaceholder::Defaults GenPlaceholder::defaultsFor(const QString &phase) {
    if (phase == QLatin1String("dxf")) return {14, 240};
    if (isModel(phase)) return {46, 1080};
    return {21, 185};
}

// A percentage reported in the meta data wins and may reach 100: 42.5 gives 43 and 140 gives 100.
// A negative one is treated as missing, and the share of the expected time is used instead.
int GenPlaceholder::percent(const Json &meta, const QString &phase, double elapsed) {
    const Json &given = json_fields::at(meta, "percent");
    if (given.is_number()) {
        const double v = given.get<double>();
        if (v >= 0) return int(roundHalfAway(std::clamp(v, 0.0, 100.0)));
    }
    const double expected = double(givenOr(meta, "eta_seconds", defaultsFor(phase).expected));
    const double share = roundHalfAway(elapsed / std::max(expected, 1.0) * 100.0);
    // The estimate stops at 95 so that it does not claim completion by time alone. With 20 s
    // expected, 10 s elapsed gives 50, while 20 s would give 100 and is held at 95.
    return int(std::clamp(share, 0.0, 95.0));
}

// Rounds before splitting into minutes, so 59.4 gives "59s", 59.5 gives "1m00s" and 125 gives
// "2m05s". Not-a-number and negative input give "0s".
QString GenPlaceholder::fmtSecs(double seconds) {
    double s = roundHalfAway(seconds);
    if (s < 0) s = 0;
    if (s > 9e15) s = 9e15;  // far beyond any real run; keeps the integer form exact
    const auto whole = static_cast<qint64>(s);
    if (whole < 60) return QString::number(whole) + QLatin1Char('s');
    return QString::number(whole / 60) + QLatin1Char('m') + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0')) +
           QLatin1Char('s');
}

// Derives everything shown from the fields and the given time, without touching a widget. Passing
// the time in lets the same fields be evaluated for any moment.
GenPlaceholderView GenPlaceholder::compute(const Fields &f, qint64 nowMs) {
    GenPlaceholderView v;
    const Json &meta = f.meta;
    const Defaults d = defaultsFor(f.phase);
    const QString prefix = textPrefix(f.phase);
    v.failed = asStr(json_fields::at(meta, "state")) == QLatin1String("error");
    const double elapsed = elapsedSeconds(f.startedAt, nowMs);
    const double expected = double(givenOr(meta, "eta_seconds", d.expected));
    const double stalledAfter = double(givenOr(meta, "timeout_seconds", d.stalledAfter));
    v.progress = percent(meta, f.phase, elapsed);
    // More than 35 % over the expected time, the estimate gives way to a text: with 20 s expected,
    // that happens after 27 s. A failed generation is neither almost done nor stalled.
    v.almost = !v.failed && elapsed > std::max(expected, 1.0) * 1.35;
    v.stalled = !v.failed && elapsed > stalledAfter;
    // Failure comes before stalling in the choice of headline; stalling changes the headline but
    // not the loading state or the progress.
    v.headline = w(prefix + (v.failed ? QStringLiteral("failed") : v.stalled ? QStringLiteral("stalled") : QStringLiteral("title")));
    const QString estimate = v.almost ? w(QStringLiteral("imggen_almost"))
                                      : QStringLiteral("~") + fmtSecs(std::max(expected, 1.0));
    // With 20 s expected and 12 s elapsed this reads "~20s · 12s".
    v.times = estimate + QStringLiteral(" · ") + fmtSecs(elapsed);
    const QString reason = asStr(json_fields::at(meta, "reason")).trimmed();
    // A reason of nothing but spaces counts as missing and is replaced by the phase's general
    // hint.
    v.reason = reason.isEmpty() ? w(prefix + QStringLiteral("failed_hint")) : reason;
    if (asStr(json_fields::at(meta, "eta_source")) == QLatin1String("history"))
        v.tip = w(QStringLiteral("gen_eta_tip_measured"),
                  {{QStringLiteral("n"), QString::number(asInt(json_fields::at(meta, "eta_samples")))}});
    else if (f.phase == QLatin1String("image"))
        v.tip = w(QStringLiteral("imggen_eta_tip"));
    else
        v.tip = w(QStringLiteral("gen_eta_tip_default"));
    const qint64 width = asInt(json_fields::at(meta, "width"));
    const qint64 height = asInt(json_fields::at(meta, "height"));
    // Both sides must be at least 1, which also rules out a division by zero; otherwise the view
    // keeps its default aspect. 1024 x 512 gives 2.0.
    if (!isModel(f.phase) && width >= 1 && height >= 1) v.aspect = double(width) / double(height);
    const QString state = v.failed ? QStringLiteral("error") : QStringLiteral("loading");
    // Becomes the object name in refresh, for example "gen-placeholder-image-loading".
    v.viewKey = isModel(f.phase) ? QStringLiteral("gen-placeholder-model3d-") + state
                                 : QStringLiteral("gen-placeholder-%1-%2").arg(f.phase, state);
    return v;
}

GenPlaceholder::GenPlaceholder(Fields fields, QWidget *parent) : QWidget(parent), fields_(std::move(fields)) {
    // A static initialiser runs once per process, so the factory is installed with the first
    // placeholder and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(placeholderAccessible);
        return true;
    }();
    (void)installed;
    // The rounded shapes leave parts of the widget unpainted, so what lies behind it has to show
    // through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, without which the box would not keep its aspect when the
    // width changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
    sync();
}

GenPlaceholder::~GenPlaceholder() = default;

// Replaces all the fields at once. Layouts are told first, because a new aspect, phase or state
// can change the size; sync then starts or ends the ticks to suit the new state.
void GenPlaceholder::setFields(Fields fields) {
    fields_ = std::move(fields);
    updateGeometry();
    refresh();
    sync();
}

GenPlaceholderView GenPlaceholder::current() const {
    return compute(fields_, framework::Clock::I().wallMicros() / 1000);
}

// Keeps the rule that a placeholder is on the ticker exactly while its state is not "error".
// Calling it again is harmless: an existing membership is kept.
void GenPlaceholder::sync() {
    if (asStr(json_fields::at(fields_.meta, "state")) == QLatin1String("error")) {
        ticker_.reset();
        return;
    }
    // The callback holds a bare `this`, which is sound because the membership is a member and ends
    // with the widget.
    if (!ticker_) ticker_ = GenTicker::I().join([this] { refresh(); });
}

void GenPlaceholder::refresh() {
    const GenPlaceholderView v = current();
    if (objectName() != v.viewKey) setObjectName(v.viewKey);
    // This runs on every tick, so the headline is compared first. A new one needs a full repaint,
    // as another number of lines changes the card's height and with it the cached background.
    if (v.headline != announced_) {
        announced_ = v.headline;
        setAccessibleName(v.headline);  // tells assistive technology (name changed)
        update();
        return;
    }
    update(liveRect(v));  // only the progress and the times change from tick to tick
}

namespace {

// The width at which the box is at most 360 high: an aspect of 0.5 allows 180, and an aspect of 2
// allows 720 unless maxWidth is smaller.
double boxWidthLimit(const GenPlaceholder::Fields &f, double aspect) { return std::min(f.maxWidth, 360.0 * aspect); }

BoxGeometry boxGeometry(const GenPlaceholderView &v, int width) {
    BoxGeometry g;
    const double h = width / v.aspect;  // at most 360: the width limit is 360 x aspect
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps it crisp.
    g.box = QRectF(0.5, 0.5, width - 1.0, std::max(h, 1.0) - 1.0);
    const int cardWidth = std::max(0, std::min(kCardMaxWidth, width - 2 * kBoxInset));
    // The 20 is the column of the icon beside the headline, and paintEvent indents the text by the
    // same amount. At a width of 300 the card is 260 wide and leaves 260 - 24 - 20 = 216 for the
    // headline.
    const int textWidth = cardWidth - 2 * kCardPadding - 20;
    g.headline = lines(v.headline, headlineFont(false), textWidth, 2);
    const int headH = std::max(int(g.headline.size()), 1) * QFontMetrics(headlineFont(false)).height();
    int bodyH = 0;
    if (v.failed) {
        g.reason = lines(v.reason, reasonFont(), cardWidth - 2 * kCardPadding, 4);
        bodyH = 6 + int(g.reason.size()) * QFontMetrics(reasonFont()).height();
    } else {
        // Gap, progress bar, gap and the row of times; paintEvent advances by the same 8, 5 and 6,
        // so a change has to be made in both places.
        bodyH = 8 + 5 + 6 + QFontMetrics(smallFont(false)).height();
    }
    const int cardH = 2 * kCardPadding + headH + bodyH;
    g.card = QRectF(g.box.center().x() - cardWidth / 2.0, g.box.center().y() - cardH / 2.0, cardWidth, cardH);
    return g;
}

// The reason under the circle is as wide as maxWidth allows, but between 148 and 260: a maxWidth
// of 100 gives 148, 200 stays 200 and 400 gives 260.
int modelReasonWidth(const GenPlaceholder::Fields &f) {
    return int(std::max<double>(kCircle, std::min(f.maxWidth, double(kCardMaxWidth))));
}

} // namespace

QSize GenPlaceholder::sizeHint() const {
    const GenPlaceholderView v = current();
    if (isModel(fields_.phase)) {
        // The reason may be narrower than the circle with its shadow (148 against 156), hence the
        // maximum of the two.
        const int w = v.failed ? std::max(modelReasonWidth(fields_), kModelBox) : kModelBox;
        return {w, heightForWidth(w)};
    }
    const int w = std::max(1, int(boxWidthLimit(fields_, v.aspect)));
    return {w, heightForWidth(w)};
}

QSize GenPlaceholder::minimumSizeHint() const { return {48, 48}; }

bool GenPlaceholder::hasHeightForWidth() const { return true; }

int GenPlaceholder::heightForWidth(int width) const {
    const GenPlaceholderView v = current();
    if (isModel(fields_.phase)) {
        if (!v.failed) return kModelBox;
        // Broken at the reason's own width and not at the given one, as paintEvent does; the 8 is
        // the gap below the circle.
        const QStringList reason = lines(v.reason, reasonFont(), modelReasonWidth(fields_), 4);
        return kModelBox + 8 + int(reason.size()) * QFontMetrics(reasonFont()).height();
    }
    const double limit = boxWidthLimit(fields_, v.aspect);
    // A width beyond the limit adds no height, since the box itself stops growing there. With an
    // aspect of 2 and a limit of 720, a width of 900 still gives 360.
    const double w = std::min<double>(width, limit);
    return std::max(1, int(std::ceil(w / v.aspect)));
}

// The part repainted on an ordinary tick. It has to cover everything that paintEvent draws afresh
// while loading, so the box width is worked out here exactly as it is there.
QRect GenPlaceholder::liveRect(const GenPlaceholderView &v) const {
    if (isModel(fields_.phase)) return QRect(kShadow, kShadow, kCircle, kCircle);
    const int w = std::min(width(), std::max(1, int(boxWidthLimit(fields_, v.aspect))));
    return boxGeometry(v, w).card.toAlignedRect().adjusted(-1, -1, 1, 3);  // with the card's shadow
}

// The area that answers with the tooltip about the estimate. A failed placeholder shows no times
// and returns an empty rectangle, which contains no point.
QRect GenPlaceholder::timesRect() const {
    const GenPlaceholderView v = current();
    if (v.failed) return {};
    if (isModel(fields_.phase)) return QRect(kShadow + kCircle / 2 - 56, kShadow + kCircle / 2 + 14, 112, 28);
    const int w = std::min(width(), std::max(1, int(boxWidthLimit(fields_, v.aspect))));
    const BoxGeometry g = boxGeometry(v, w);
    const QRectF c = g.card;
    const int rowH = QFontMetrics(smallFont(false)).height();
    // The card's bottom row, from padding to padding, so the percentage on the left belongs to it
    // too.
    return QRect(int(c.left()) + kCardPadding, int(c.bottom()) - kCardPadding - rowH, int(c.width()) - 2 * kCardPadding,
                 rowH);
}

bool GenPlaceholder::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        if (timesRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), current().tip, this);
        } else {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer the tooltip request to the parent widget when the
            // pointer is outside the times.
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

void GenPlaceholder::paintEvent(QPaintEvent *) {
    const GenPlaceholderView v = current();
    const QColor accent = v.failed ? kFailedAccent : kAccent;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool model = isModel(fields_.phase);
    const QString glyph = glyphFor(fields_.phase, v.failed);

    // The parts that stay from tick to tick are drawn once into a picture.
    const qreal dpr = devicePixelRatioF();
    // Keeps a single picture and redraws it when the key changes. Size and pixel ratio are added
    // here; everything else that `draw` depends on must be in the caller's key, or an outdated
    // picture stays on screen.
    auto background = [&](const QString &key, const std::function<void(QPainter &)> &draw) {
        const QString full = key + QStringLiteral("|%1x%2@%3").arg(width()).arg(height()).arg(dpr);
        if (backgroundKey_ != full) {
            // Allocated in device pixels, while the pixel ratio set next lets `draw` go on in
            // logical ones: 300 x 200 at a ratio of 2 gives 600 x 400.
            QPixmap picture(size() * dpr);
            picture.setDevicePixelRatio(dpr);
            // A new pixmap has undefined content, and the corners must stay transparent.
            picture.fill(Qt::transparent);
            QPainter bp(&picture);
            bp.setRenderHint(QPainter::Antialiasing);
            draw(bp);
            bp.end();
            background_ = picture;
            backgroundKey_ = full;
        }
        p.drawPixmap(0, 0, background_);
    };

    if (model) {
        // (148 - 132) / 2 + 5 / 2 = 10.5 on each side, so the path is 127 wide and the stroke's
        // outer edge reaches 132.
        const double inset = (kCircle - kRing) / 2.0 + kRingStroke / 2.0;
        const QRectF ring = QRectF(0, 0, kCircle, kCircle).adjusted(inset, inset, -inset, -inset);
        background(QStringLiteral("model|%1").arg(v.failed), [&](QPainter &bp) {
            bp.translate(kShadow, kShadow);
            const QRectF circle(0.5, 0.5, kCircle - 1, kCircle - 1);
            bp.setPen(Qt::NoPen);  // a soft shadow
            bp.setBrush(QColor(15, 23, 42, 16));
            bp.drawEllipse(circle.adjusted(-2, -1, 2, 3));
            bp.setPen(QPen(palette::kBorder, 1));
            bp.setBrush(Qt::white);
            bp.drawEllipse(circle);
            bp.setBrush(Qt::NoBrush);
            bp.setPen(QPen(v.failed ? accent : kTrack, kRingStroke));
            bp.drawEllipse(ring);
        });
        p.translate(kShadow, kShadow);
        const double share = v.progress / 100.0;
        if (!v.failed && share > 0) {
            p.setPen(QPen(accent, kRingStroke, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The
            // start is therefore the top, and the negative span runs clockwise: 25 % gives -1440,
            // a quarter turn.
            p.drawArc(ring, 90 * 16, -int(std::round(share * 360 * 16)));
        }
        const int inner = 100;
        const int left = (kCircle - inner) / 2;
        p.setPen(accent);
        p.setFont(materialFont(20, true));
        p.drawText(QRect(0, 30, kCircle, 22), Qt::AlignCenter, glyph);
        p.setPen(palette::kInk);
        const QStringList head = lines(v.headline, headlineFont(true), inner, 2);
        const int headH = drawLines(p, head, headlineFont(true), QRect(left, 56, inner, 40), Qt::AlignHCenter);
        if (!v.failed) {
            p.setPen(palette::kSlateLight);
            p.setFont(smallFont(true));
            const QFontMetrics fm(smallFont(true));
            const QString line = fm.elidedText(QString::number(v.progress) + QStringLiteral("% · ") + v.times,
                                               Qt::ElideRight, inner + 8);
            // Placed below the headline by its drawn height, so it moves down when the headline
            // takes two lines.
            p.drawText(QRect(left - 4, 58 + headH, inner + 8, fm.height()), Qt::AlignCenter, line);
        } else {
            const int rw = modelReasonWidth(fields_);
            p.setPen(palette::kSlate);
            // The painter is shifted by the shadow margin; -kShadow undoes that at the left, and
            // the top lands at 4 + 148 + 4 + 8 = 164, which matches the height from
            // heightForWidth.
            drawLines(p, lines(v.reason, reasonFont(), rw, 4), reasonFont(), QRect(-kShadow, kCircle + kShadow + 8, rw, 200),
                      Qt::AlignLeft);
        }
        return;
    }

    const int w = std::min(width(), std::max(1, int(boxWidthLimit(fields_, v.aspect))));
    const BoxGeometry g = boxGeometry(v, w);
    const QRectF c = g.card;
    const QRectF track(c.left() + kCardPadding, 0, c.width() - 2 * kCardPadding, 5);
    // Must equal the y reached further down when the progress bar is drawn, since the track comes
    // from the cached picture and the filled part is painted over it.
    const int trackY = int(c.top()) + kCardPadding + int(g.headline.size()) * QFontMetrics(headlineFont(false)).height() + 8;
    // The card's place and height depend on the number of text lines, which the widget's size does
    // not reveal, so they are part of the key.
    background(QStringLiteral("box|%1|%2,%3,%4,%5|%6").arg(v.failed).arg(g.box.width()).arg(g.box.height())
                   .arg(c.top()).arg(c.height()).arg(trackY),
               [&](QPainter &bp) {
                   bp.setPen(QPen(v.failed ? kFailedBorder : palette::kBorder, 1));
                   bp.setBrush(v.failed ? kFailedBox : kBox);
                   bp.drawRoundedRect(g.box, kBoxRadius, kBoxRadius);
                   bp.setPen(Qt::NoPen);
                   bp.setBrush(QColor(15, 23, 42, 14));
                   bp.drawRoundedRect(c.translated(0, 2), 12, 12);
                   bp.setPen(QPen(palette::kBorder, 1));
                   bp.setBrush(Qt::white);
                   bp.drawRoundedRect(c, 12, 12);
                   if (!v.failed) {
                       bp.setPen(Qt::NoPen);
                       bp.setBrush(kTrack);
                       bp.drawRoundedRect(track.translated(0, trackY), 2.5, 2.5);
                   }
               });

    const QFont head = headlineFont(false);
    const QFontMetrics headFm(head);
    const int x = int(c.left()) + kCardPadding;
    int y = int(c.top()) + kCardPadding;
    const int inner = int(c.width()) - 2 * kCardPadding;
    p.setPen(accent);
    p.setFont(materialFont(14, true));
    p.drawText(QRect(x, y, 14, headFm.height()), Qt::AlignCenter, glyph);
    p.setPen(palette::kInk);
    // The headline starts beside the icon, and its height decides where the reason or the progress
    // bar begins.
    y += drawLines(p, g.headline, head, QRect(x + 20, y, inner - 20, 200), Qt::AlignLeft);
    if (v.failed) {
        p.setPen(palette::kSlate);
        drawLines(p, g.reason, reasonFont(), QRect(x, y + 6, inner, 400), Qt::AlignLeft);
    } else {
        y += 8;
        p.setPen(Qt::NoPen);
        if (v.progress > 0) {
            p.setBrush(accent);
            // The filled part of the track: with 236 px inside the padding, 50 % is 118 px wide.
            p.drawRoundedRect(QRectF(x, y, inner * v.progress / 100.0, 5), 2.5, 2.5);
        }
        y += 5 + 6;
        const QFont small = smallFont(false);
        const QFontMetrics fm(small);
        p.setFont(small);
        p.setPen(palette::kSlateLight);
        const QString pct = QString::number(v.progress) + QLatin1Char('%');
        // The percentage gets its own width plus a gap of 8, and the times are elided to what
        // remains, so the two texts do not overlap.
        const int pctW = fm.horizontalAdvance(pct) + 8;
        p.drawText(QRect(x, y, pctW, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, pct);
        p.drawText(QRect(x + pctW, y, inner - pctW, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(v.times, Qt::ElideRight, inner - pctW));
    }
}

} // namespace zelto
