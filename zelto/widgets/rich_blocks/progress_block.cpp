/*
 * Turns the JSON of a progress block into a bordered card: an optional title, a status line, a bar
 * while the task runs, and the steps. Small readers pull state, percentage, estimate and label
 * from the JSON, and the layout asks them which kind of bar to build. Text is measured once and
 * stacked downwards, but the bar is a paint callback, so a moving one reads the clock at each
 * painting without a new layout. The shimmer's start time is shared through the context's states.
 */
#include "zelto/widgets/rich_blocks/progress_block.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "platform/reduced_motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelto::rich {
namespace {

// Good only for the difference between two readings. The estimate uses wall time instead, because
// it is compared with a start time given in the block.
qint64 progressSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now().time_since_epoch()).count();
}

constexpr char32_t kDoneIcon = 0xe226, kErrorIcon = 0xe084, kStepRunningIcon = 0xe10a, kStepPendingIcon = 0xe076;

} // namespace

// An empty or unknown kind gets the last icon. progressDefaultLabel lists the same kinds, so a new
// one belongs in both.
char32_t progressIcon(const QString &kind) {
    if (kind == u"search") return 0xe151;
    if (kind == u"analyze") return 0xe537;
    if (kind == u"image") return 0xe0f6;
    if (kind == u"model3d") return 0xe061;
    if (kind == u"video") return 0xe1a5;
    if (kind == u"chart") return 0xe2a3;
    if (kind == u"document") return 0xe0cc;
    return 0xe412;
}

QString progressDefaultLabel(const QString &kind) {
    if (kind == u"search") return zelto::tr("Pesquisando…", "検索しています…", "Searching…");
    if (kind == u"analyze") return zelto::tr("Analisando dados…", "データを分析しています…", "Analyzing data…");
    if (kind == u"image") return zelto::tr("Gerando imagem…", "画像を生成しています…", "Generating image…");
    if (kind == u"model3d") return zelto::tr("Gerando 3D…", "3Dモデルを生成しています…", "Generating 3D…");
    if (kind == u"video") return zelto::tr("Gerando vídeo…", "動画を生成しています…", "Generating video…");
    if (kind == u"chart") return zelto::tr("Montando gráfico…", "グラフを作成しています…", "Building chart…");
    if (kind == u"document") return zelto::tr("Gerando documento…", "資料を作成しています…", "Generating document…");
    return zelto::tr("Trabalhando…", "作業中…", "Working…");
}

// Japanese is looked up under "jp", then "ja", then "en"; another language under its own code,
// then "en". A label with only "ja" and "en" thus gives a Portuguese user the English text. If
// nothing is found, the wording for the kind is used.
QString progressLabel(const Json &block) {
    const Json label = rmap(json_fields::at(block, "label"));
    const QString code = AppLang::current();
    const bool japanese = code == u"ja";
    const std::string first = (japanese ? QStringLiteral("jp") : code).toStdString();
    QString chosen = rstr(json_fields::at(label, first));
    if (chosen.isEmpty()) {
        if (!rstr(json_fields::at(label, "ja")).isEmpty())
            chosen = rstr(json_fields::at(label, japanese ? "ja" : "en"));
        else
            chosen = rstr(json_fields::at(label, "en"));
    }
    if (chosen.isEmpty()) chosen = progressDefaultLabel(rstr(json_fields::at(block, "kind")));
    return chosen;
}

QString RichProgressBlock::state(const Json &block) {
    const QString s = rstr(json_fields::at(block, "state"));
    return s.isEmpty() ? QStringLiteral("running") : s;
}

// None and 0 are different answers: none lets the estimate or the shimmer in, while 0 draws an
// empty bar. 130 becomes 100.
std::optional<double> RichProgressBlock::pct(const Json &block) {
    const auto p = rnum(json_fields::at(block, "pct"));
    if (!p) return std::nullopt;
    return std::clamp(*p, 0.0, 100.0);
}

// A known percentage wins over an estimate. The layout relies on this check when it dereferences
// both numbers without testing them again.
bool RichProgressBlock::etaMode(const Json &block) {
    if (pct(block)) return false;
    const auto eta = rnum(json_fields::at(block, "eta_s"));
    const auto start = rnum(json_fields::at(block, "started_at"));
    return eta && *eta > 0 && start && *start > 0;
}

bool RichProgressBlock::animating(const Json &block) {
    return state(block) == u"running" && !pct(block) && !platform::reducedMotion();
}

double RichProgressBlock::shimmerValue(qint64 elapsedMs) {
    // In C++ % keeps the sign of its left side, so the second step brings a negative time back
    // into range. 2000 ms gives 400 and so 0.25; -400 ms gives 1200 and so 0.75.
    const qint64 m = ((elapsedMs % kShimmerPeriodMs) + kShimmerPeriodMs) % kShimmerPeriodMs;
    return static_cast<double>(m) / kShimmerPeriodMs;
}

// The band travels from just left of the bar to just right of it, so it is out of sight when the
// period starts over. Over a width of 200 it is 70 wide, and its left edge runs from -70 at t = 0
// to 200 at t = 1.
std::pair<qreal, qreal> RichProgressBlock::shimmerBand(double t, qreal width) {
    const qreal band = 0.35 * width;
    return {-band + (width + band) * t, band};
}

// The percentage is read in any state, so a finished block that still carries one announces it,
// though its status line shows none.
QString RichProgressBlock::announcement(const Json &block) {
    const auto p = pct(block);
    return progressLabel(block) + u' ' + (p ? QString::number(static_cast<qint64>(roundHalfAway(*p))) + u'%' : QString());
}

void paintProgressBar(QPainter &p, const QRectF &rect, double fraction, const RichPalette &pal) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect, 3, 3);
    p.fillPath(track, pal.border);
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (f <= 0) return;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(rect.left(), rect.top(), rect.width() * f, rect.height()), 3, 3);
    // The fill is cut to the track's outline, so a narrow one cannot stick out of the rounded
    // corner.
    p.fillPath(fill.intersected(track), pal.accent);
}

void paintShimmer(QPainter &p, const QRectF &rect, double t, const RichPalette &pal) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect, 3, 3);
    // The band lies partly outside the bar for some of its way, and this clip hides that part.
    // Intersecting keeps a clip already set on the painter in force.
    p.setClipPath(track, Qt::IntersectClip);
    p.fillRect(rect, pal.border);
    const auto [left, band] = RichProgressBlock::shimmerBand(t, rect.width());
    const QRectF r(rect.left() + left, rect.top(), band, rect.height());
    QLinearGradient g(r.topLeft(), r.topRight());
    QColor clear = pal.accent;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.5, pal.accent);
    g.setColorAt(1, clear);
    p.fillRect(r, g);
}

// Fills `in` from the top down, y being the next free position, and then sets it into the box with
// 12 px at the sides and 10 px above and below. Icons and text follow the scale; the gaps do not.
RichLook RichProgressBlock::layout(const RichContext &ctx, const Json &block) {
    const RichPalette &pal = ctx.pal();
    const qreal s = ctx.scale, w = ctx.width, inner = std::max<qreal>(1, w - 24);
    const QString st = state(block), kind = rstr(json_fields::at(block, "kind"));
    const auto percent = pct(block);
    const bool animate = animating(block);
    RichLook in;
    in.width = inner;
    qreal y = 0;
    const QString title = rstr(json_fields::at(block, "title"));
    if (!title.isEmpty()) {
        const RichLook t = richTextLook(title, {13, QFont::DemiBold, 1.3, pal.textPrimary}, inner, s);
        in.add(t, {0, y});
        y += t.height + 4;
    }
    // status line
    const bool done = st == u"done", error = st == u"error", running = st == u"running";
    const QColor ink = done ? pal.positive : error ? pal.negative : pal.accent;
    const char32_t icon = done ? kDoneIcon : error ? kErrorIcon : progressIcon(kind);
    const QString label = progressLabel(block);
    RichLook pctLook;
    if (running && percent)
        pctLook = richTextLook(QString::number(static_cast<qint64>(roundHalfAway(*percent))) + u'%',
                               {12, QFont::Normal, 1.3, pal.textSecondary, 1}, inner, s);
    // The label gets what the icon and the percentage leave. At scale 1, with 276 px inside and a
    // percentage 30 px wide: 276 - 17 - 8 - 38 = 213.
    const qreal labelRoom = std::max<qreal>(1, inner - 17 * s - 8 - (pctLook.width > 0 ? pctLook.width + 8 : 0));
    const RichLook labelLook = richTextLook(label, {13, QFont::Medium, 1.3, pal.textPrimary, 2}, labelRoom, s);
    const qreal lineH = std::max({17 * s, labelLook.height, pctLook.height});
    in.pieces.push_back(richGlyph(QRectF(0, y + (lineH - 17 * s) / 2, 17 * s, 17 * s), icon, 17 * s, ink));
    in.add(labelLook, {17 * s + 8, y + (lineH - labelLook.height) / 2});
    if (pctLook.width > 0) in.add(pctLook, {inner - pctLook.width, y + (lineH - pctLook.height) / 2});
    y += lineH;
    if (running) {
        y += 8;
        RichPiece bar;
        bar.kind = RichPiece::Kind::Paint;
        bar.rect = QRectF(0, y, inner, 6);
        // The paint callbacks keep this pointer and not a copy of the colours, so the palette must
        // outlive the look.
        const RichPalette *palette = &pal;
        if (percent) {
            const double f = *percent / 100;
            bar.paint = [f, palette](QPainter &p, const QRectF &r, BubbleImages *) { paintProgressBar(p, r, f, *palette); };
            in.ids << QStringLiteral("rich-progress-bar");
        } else if (etaMode(block)) {
            const double eta = *rnum(json_fields::at(block, "eta_s"));
            const double start = *rnum(json_fields::at(block, "started_at"));
            const auto nowSeconds = [] { return static_cast<double>(framework::Clock::I().wallMicros() / 1000) / 1000.0; };
            const double still = etaProgress(eta, nowSeconds(), start);
            bar.paint = [=](QPainter &p, const QRectF &r, BubbleImages *) {
                // With motion off, the bar stays at the value worked out during the layout and
                // moves on only with the next one. The painter takes a fraction, hence the
                // division by 100.
                const double value = animate ? etaProgress(eta, nowSeconds(), start) : still;
                paintProgressBar(p, r, value / 100, *palette);
            };
            in.ids << QStringLiteral("rich-progress-eta");
        } else {
            qint64 started = progressSteadyMs();
            if (ctx.states) {
                // The first layout under this key stores its start and later ones read it back;
                // otherwise each new layout would throw the shimmer back to its beginning.
                auto it = ctx.states->animationStarts.find(ctx.key);
                if (it == ctx.states->animationStarts.end()) it = ctx.states->animationStarts.insert(ctx.key, started);
                started = *it;
            }
            bar.paint = [=](QPainter &p, const QRectF &r, BubbleImages *) {
                // At rest the band stands at 0.3, fully in view: over a bar 200 px wide its left
                // edge is at -70 + 270 * 0.3 = 11.
                const double t = animate ? shimmerValue(progressSteadyMs() - started) : 0.3;
                paintShimmer(p, r, t, *palette);
            };
            in.ids << QStringLiteral("rich-progress-indeterminate");
        }
        in.pieces.push_back(bar);
        if (animate) in.animations.push_back([] { return !platform::reducedMotion(); });
        y += 6;
    }
    // steps
    const Json &steps = json_fields::at(block, "steps");
    if (steps.is_array() && !steps.empty()) {
        y += 8;
        int shown = 0;
        for (const Json &raw : steps) {
            // The test comes before the increment, so eight steps pass and the ninth ends the
            // loop.
            if (shown++ == kMaxSteps) break;
            const Json step = rmap(raw);
            const QString ss = rstr(json_fields::at(step, "state"));
            const bool sDone = ss == u"done", sError = ss == u"error", sRunning = ss == u"running";
            const char32_t sIcon = sDone ? kDoneIcon : sError ? kErrorIcon : sRunning ? kStepRunningIcon : kStepPendingIcon;
            const QColor sInk = sDone ? pal.positive : sError ? pal.negative : sRunning ? pal.accent : pal.textMuted;
            y += 3;
            const RichLook text = richTextLook(rstr(json_fields::at(step, "label")),
                                               {12.5, sRunning ? QFont::DemiBold : QFont::Normal, 1.3,
                                                sRunning ? pal.textPrimary : pal.textSecondary, 2},
                                               std::max<qreal>(1, inner - 13 * s - 7), s);
            const qreal h = std::max(13 * s, text.height);
            in.pieces.push_back(richGlyph(QRectF(0, y + (h - 13 * s) / 2, 13 * s, 13 * s), sIcon, 13 * s, sInk));
            in.add(text, {13 * s + 7, y + (h - text.height) / 2});
            in.ids << QStringLiteral("rich-progress-step");
            y += h;
        }
    }
    in.height = y;
    RichLook out;
    out.width = w;
    out.height = y + 20;
    out.pieces.push_back(richBox(QRectF(0, 0, w, out.height), pal.surface, pal.border, 8));
    out.add(in, {12, 10});
    out.ids.prepend(QStringLiteral("rich-progress-") + st);
    out.liveRegions << announcement(block);
    return out;
}

} // namespace zelto::rich
