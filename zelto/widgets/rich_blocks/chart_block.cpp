/*
 * Lays out a chart block as a RichLook and keeps live charts fresh by polling. A layout is built
 * from the block's JSON plus the RichChartState stored in RichBlockStates under the block's key,
 * which holds the selection, live data and ended flag. Taps and polling write to that state and
 * raise its generation; the next layout reads it. A live chart is listed in the look's `lives`;
 * RichLiveCharts::sync turns that list into RichChartLive objects, which run a loop of timer,
 * tick, request and schedule. The state is tied to the block's dumped text, so another block under
 * the same key starts afresh.
 */
#include "zelto/widgets/rich_blocks/chart_block.h"

#include "zelto/core/api.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/rich_blocks/chart_painters.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"

#include "framework/task.h"
#include "platform/reduced_motion.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelto::rich {
namespace {

Q_LOGGING_CATEGORY(lcRichChart, "zelto-rich-chart")

qint64 chartWallSeconds() { return framework::Clock::I().wallMicros() / 1000000; }
// Steady time, used for the phase of the pulsing dot; the end of a live chart is compared with
// wall seconds instead.
qint64 chartSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now().time_since_epoch()).count();
}

// Rounded to whole seconds; without a readable number the result is empty, which
// liveShouldContinue takes as "no end".
std::optional<double> liveUntil(const Json &live) {
    const auto u = rnum(json_fields::at(live, "until"));
    if (!u) return std::nullopt;
    return roundHalfAway(*u);
}

// One decimal, halves away from zero, without a trailing ".0" only where asked.
QString oneDecimal(double v) { return QString::number(roundHalfAway(v * 10) / 10, 'f', 1); }

RichLook swatch(const QColor &c, qreal w, qreal h) {
    RichLook s = richLookOf(richBox(QRectF(0, 0, w, h), c, {}, 2), {w, h});
    return s;
}

// Swatch, 5 px, text: one legend entry.
RichLook legendEntry(const QColor &c, qreal sw, qreal sh, const QString &text, const RichTextStyle &style, qreal maxW,
                     qreal scale) {
    // The text gets what the swatch and the 5 px gap leave of maxW, and at least 1 px, so a very
    // narrow card does not ask for a zero or negative width.
    const RichLook t = richTextLook(text, style, std::max<qreal>(1, maxW - sw - 5), scale);
    RichLook e;
    e.width = sw + 5 + t.width;
    e.height = std::max(sh, t.height);
    e.add(swatch(c, sw, sh), {0, (e.height - sh) / 2});
    e.add(t, {sw + 5, (e.height - t.height) / 2});
    return e;
}

// A tooltip row: swatch, name (taking the free width), value.
RichLook tipRow(const RichPalette &pal, const QColor &c, const QString &value, const QString &name, qreal maxW, qreal scale) {
    // The value is measured first and keeps its width; the name is shortened to fit beside it.
    const RichTextStyle vs{11.5, QFont::DemiBold, 1.3, pal.textPrimary, 1};
    const RichLook v = richTextLook(value, vs, maxW, scale);
    RichLook row;
    // 8 px of swatch and a 5 px gap.
    qreal x = 13;
    RichLook n;
    if (!name.isEmpty()) {
        // What is left for the name after the swatch part, an 8 px gap and the value: with maxW
        // 202 and a value 50 px wide, 202 - 13 - 8 - 50 = 131.
        const qreal room = std::max<qreal>(1, maxW - 13 - 8 - v.width);
        const QString shown = QFontMetricsF(richFont(11.5, scale)).elidedText(name, Qt::ElideRight, room);
        // Laid out 2 px wider than it was elided to, which leaves slack for small differences in
        // measuring.
        n = richTextLook(shown, {11.5, QFont::Normal, 1.3, pal.textSecondary, 1}, room + 2, scale);
    }
    // The extra 2 px are space above the row, so each part is centred in the height without them
    // and then moved down by 2: with 15 px of text the row is 17 high and the swatch sits at 2 +
    // (15 - 8) / 2 = 5.5.
    row.height = std::max({8.0, v.height, n.height}) + 2;
    row.add(swatch(c, 8, 8), {0, 2 + (row.height - 2 - 8) / 2});
    if (!name.isEmpty()) {
        row.add(n, {x, 2 + (row.height - 2 - n.height) / 2});
        x += n.width + 8;
    }
    row.add(v, {x, 2 + (row.height - 2 - v.height) / 2});
    row.width = x + v.width;
    return row;
}

RichLook liveBadge(const RichContext &ctx, bool active, const QDateTime &updatedAt) {
    const RichPalette &pal = ctx.pal();
    RichLook b;
    const RichLook text = richTextLook(RichChartBlock::badgeText(active, updatedAt), {11, QFont::Normal, 1.3, pal.textSecondary, 1},
                                       std::max<qreal>(1, ctx.width * 0.6), ctx.scale);
    b.height = std::max<qreal>(7, text.height);
    RichPiece dot;
    dot.kind = RichPiece::Kind::Paint;
    dot.rect = QRectF(0, (b.height - 7) / 2, 7, 7);
    const QColor color = active ? pal.positive : pal.textMuted;
    // Decided at layout time. The paint function captures its colour and this flag by value,
    // because it runs after this function has returned.
    const bool pulse = active && !platform::reducedMotion();
    dot.paint = [color, pulse](QPainter &p, const QRectF &r, BubbleImages *) {
        QColor c = color;
        if (pulse) {
            // back and forth, 1.4 s each way
            const qint64 m = chartSteadyMs() % 2800;
            // A triangle wave from 0 to 1 and back: 700 ms and 2100 ms both give 0.5, hence an
            // alpha of 0.35 + 0.65 * 0.5 = 0.675.
            const double v = m < 1400 ? m / 1400.0 : (2800 - m) / 1400.0;
            c.setAlphaF(static_cast<float>(0.35 + 0.65 * v));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(r);
    };
    b.pieces.push_back(dot);
    b.add(text, {12, (b.height - text.height) / 2});
    b.width = 12 + text.width;
    b.ids << QStringLiteral("rich-live-badge");
    // Registered just for a pulsing dot; the function asks about reduced motion again at each
    // call, so its answer follows a setting changed after the layout.
    if (pulse) b.animations.push_back([] { return !platform::reducedMotion(); });
    return b;
}

} // namespace

// An `ended` state wins over any time. A missing end, or one that rounds to 0 or less, means no
// limit. The end second itself still counts: with until 100.4, 100 continues and 101 stops.
bool liveShouldContinue(bool ended, qint64 now, std::optional<double> until) {
    if (ended) return false;
    if (!until || std::round(*until) <= 0) return true;
    // compared as real numbers: an end far beyond any clock has no 64-bit second
    return static_cast<double>(now) <= std::round(*until);
}

// The server's `next` wins when it rounds to at least 1, otherwise the block's interval is used,
// and the result is at least 10: next 0.4 with interval 30 gives 30, next 3 gives 10, neither
// gives 10. The cap at 1e9 comes before the cast because a double outside int's range has no
// defined conversion.
int liveIntervalSeconds(std::optional<double> interval, std::optional<double> next) {
    int s = 0;
    if (next && roundHalfAway(*next) >= 1) s = static_cast<int>(std::min(roundHalfAway(*next), 1e9));
    else if (interval) s = static_cast<int>(std::clamp(roundHalfAway(*interval), 0.0, 1e9));
    return std::max(s, 10);
}

// Returned by reference, so assigning another function to it changes where later requests get
// their data. The default one is a plain lambda that passes on the API's task.
RichBlockFetcher &richBlockFetcher() {
    static RichBlockFetcher fetcher = [](qint64 messageId, QString blockId) -> QCoro::Task<Json> {
        return Api::I().richBlockData(messageId, std::move(blockId));
    };
    return fetcher;
}

RichAppState &RichAppState::I() {
    static RichAppState *s = new RichAppState;  // lives as long as the process
    return *s;
}

// Runs once, at the first call of I(); the application object must exist by then for its state
// changes to be forwarded.
RichAppState::RichAppState() {
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            // While a state is forced, real changes are not reported, so they cannot contradict
            // what state() returns.
            if (!forced_) emit changed(s);
        });
}

// Without a GUI application the state counts as active.
Qt::ApplicationState RichAppState::state() const {
    if (forced_) return *forced_;
    return qGuiApp ? QGuiApplication::applicationState() : Qt::ApplicationActive;
}

// An empty value lifts the override, and the signal then carries the real state. It is sent even
// if nothing changed; RichChartLive::onAppState ignores repeats.
void RichAppState::setForTesting(std::optional<Qt::ApplicationState> state) {
    forced_ = state;
    emit changed(this->state());
}

// ---- the block

qreal RichChartBlock::chartHeight(const ChartData &data) {
    // Bar charts grow with their rows: 9 px per series plus 8, at least 18, for each category,
    // plus 26, kept within 110 to 460. Five categories of two series give 5 * 26 + 26 = 156;
    // stacked, they share one bar and give 5 * 18 + 26 = 116.
    if (data.isPie()) return 180;
    if (data.kind != u"bar") return 200;
    const int m = data.stacked ? 1 : static_cast<int>(data.series.size());
    const qreal row = std::max<qreal>(9 * m + 8, 18);
    return std::clamp<qreal>(data.count() * row + 26, 110, 460);
}

// Says that the block is of the live kind, not that it is still running: an ended chart stays live
// here and so keeps its badge.
bool RichChartBlock::isLive(const Json &block, qint64 messageId) {
    return messageId > 0 && !rmap(json_fields::at(block, "live")).empty();
}

// An inactive chart that has an update time shows that time; "ended" appears just when there is
// neither activity nor a time.
QString RichChartBlock::badgeText(bool active, const QDateTime &updatedAt) {
    QStringList parts;
    if (active) parts << zelto::tr("ao vivo", "ライブ", "live");
    if (updatedAt.isValid()) parts << zelto::tr("atualizado", "更新", "updated") + u' ' + hms(updatedAt);
    return parts.isEmpty() ? zelto::tr("encerrado", "終了", "ended") : parts.join(QStringLiteral(" · "));
}

// Shares under a tenth keep one decimal, the others are whole: 0.0625 of 1 gives "6.3", 0.25 gives
// "25". A total that is zero, negative or not a number gives "0".
QString RichChartBlock::slicePercent(double value, double total) {
    if (!(total > 0)) return QStringLiteral("0");
    const double pct = value / total * 100;
    if (value < total / 10) return oneDecimal(pct);
    return QString::number(static_cast<qint64>(roundHalfAway(pct)));
}

// Labels and series of the last reply replace the block's own, but only when the state was made
// for this very block; everything else still comes from the block.
ChartData RichChartBlock::dataOf(const Json &block, const RichChartState *state) {
    if (state && state->hasLive && state->block == block.dump()) return ChartData::fromBlock(block, &state->labels, &state->series);
    return ChartData::fromBlock(block);
}

RichLook RichChartBlock::layout(const RichContext &ctx, const Json &block, qint64 messageId) {
    const RichPalette &pal = ctx.pal();
    const qreal W = ctx.width;
    const std::string text = block.dump();
    RichChartState st;
    if (ctx.states) {
        // A lookup that does not insert, so laying out a chart nobody has touched leaves the
        // states as they are.
        const auto it = ctx.states->charts.constFind(ctx.key);
        // a different block at this place starts afresh
        if (it != ctx.states->charts.constEnd() && it->block == text) st = *it;
    }
    const ChartData data = dataOf(block, &st);
    const bool live = isLive(block, messageId);
    const Json liveMap = rmap(json_fields::at(block, "live"));
    const bool active = live && liveShouldContinue(st.ended, chartWallSeconds(), liveUntil(liveMap));
    std::optional<RichLook> badge;
    if (live) badge = liveBadge(ctx, active, st.updatedAt);
    const QString title = rstr(json_fields::at(block, "title"));
    const QString fallback = rstr(json_fields::at(block, "fallback"));
    RichLook body;
    body.width = W;
    if (data.isEmpty()) {
        body = richTextLook(fallback.isEmpty() ? zelto::tr("Sem dados", "データがありません", "No data") : fallback,
                            {13, QFont::Normal, 1.4, pal.textSecondary}, W, ctx.scale);
        body.width = W;
        body.ids << QStringLiteral("rich-chart-empty");
    } else {
        // The selection may come from earlier data. It is checked against the present slices or
        // points here because the tooltip below uses it as an index.
        std::optional<int> selected = st.selected;
        const int count = data.count();
        const std::vector<PieSlice> slices = pieSlices(data);
        if (selected && (*selected < 0 || *selected >= (data.isPie() ? static_cast<int>(slices.size()) : std::max(1, count))))
            selected.reset();
        qreal y = 0;
        const RichTextStyle legendStyle{11.5, QFont::Normal, 1.3, pal.textSecondary, 1};
        // legend of the cartesian kinds
        if (!data.isPie() && (data.series.size() >= 2 || !data.unit.isEmpty())) {
            std::vector<RichLook> entries;
            const bool line = data.kind == u"line";
            if (data.series.size() >= 2)
                for (size_t i = 0; i < data.series.size(); ++i) {
                    // A series without a name goes by its position, counted from 1.
                    const QString name = data.series[i].name.isEmpty() ? QString::number(i + 1) : data.series[i].name;
                    entries.push_back(legendEntry(seriesColor(pal, static_cast<int>(i)), line ? 12 : 10, line ? 3 : 10,
                                                  name, legendStyle, W, ctx.scale));
                }
            if (!data.unit.isEmpty())
                entries.push_back(richTextLook(u'(' + data.unit + u')', {11, QFont::Normal, 1.3, pal.textMuted, 1}, W, ctx.scale));
            RichLook legend = richFlow(entries, W, 12, 4);
            legend.ids << QStringLiteral("rich-chart-legend");
            body.add(legend, {0, y});
            y += legend.height + 6;
        }
        // the chart
        const qreal H = chartHeight(data);
        const QSizeF size(W, H);
        const QFont style = chartLabelFont(ctx.scale);
        RichPiece chart;
        chart.kind = RichPiece::Kind::Paint;
        chart.rect = QRectF(0, y, W, H);
        // Shared by the paint and tap functions, so a tap is matched against the same geometry
        // that was drawn. It stays null for a pie, which is how the tap function tells the two
        // apart.
        std::shared_ptr<const CartesianGeometry> geometry;
        // The paint functions keep this pointer, so the palette has to outlive the look.
        const RichPalette *palette = &pal;
        if (data.isPie()) {
            chart.paint = [data, palette, selected, style](QPainter &p, const QRectF &r, BubbleImages *) {
                p.translate(r.topLeft());
                PiePainter(data, *palette, selected, style).paint(p, r.size());
            };
        } else {
            geometry = std::make_shared<const CartesianGeometry>(size, data, style);
            chart.paint = [geometry, palette, selected](QPainter &p, const QRectF &r, BubbleImages *) {
                // The chart painters work from (0, 0), so the origin is moved to the chart's
                // corner first.
                p.translate(r.topLeft());
                CartesianPainter(*geometry, *palette, selected).paint(p);
            };
        }
        body.pieces.push_back(chart);
        body.ids << QStringLiteral("rich-chart-") + data.kind;
        // Held weakly, so a look that is still around does not keep the states alive; once they
        // are gone a tap does nothing.
        std::weak_ptr<RichBlockStates> weak = ctx.states;
        const QString key = ctx.key;
        const auto select = [weak, key, text](std::optional<int> hit) {
            const auto states = weak.lock();
            if (!states) return;
            RichChartState &s = states->charts[key];
            // True at the first tap on a chart without a stored state, and when the entry belongs
            // to another block. Without the block's text in it, layout would ignore the selection.
            if (s.block != text) {
                s = RichChartState();
                s.block = text;
            }
            // A tap on the selected item, or on no item, clears the selection.
            s.selected = !hit || hit == s.selected ? std::nullopt : hit;
            ++states->generation;
        };
        RichTap tap;
        tap.rect = chart.rect;
        tap.id = QStringLiteral("rich-chart");
        const QPointF origin = chart.rect.topLeft();
        tap.runAt = [select, geometry, data, size, origin](QWidget *, QPointF at) {
            const QPointF local = at - origin;
            select(geometry ? geometry->indexAt(local) : pieHit(size, data, local));
        };
        body.taps.push_back(tap);
        // the tooltip
        if (selected) {
            // At most 220 px and 8 px narrower than the block, but at least 40; the inner width
            // leaves 9 px on each side. A width of 300 gives 220 and 202, a width of 150 gives 142
            // and 124.
            const qreal maxW = std::max<qreal>(40, std::min(W - 8, 220.0));
            const qreal inner = maxW - 18;
            std::vector<RichLook> rows;
            QString tipTitle;
            if (data.isPie()) {
                const PieSlice &s = slices[static_cast<size_t>(*selected)];
                tipTitle = s.label;
                // For a pie the percentage takes the place of the name, since the slice's label is
                // already the title.
                rows.push_back(tipRow(pal, seriesColor(pal, *selected), withUnit(fullNumber(s.value), data.unit),
                                      oneDecimal(pieShares(slices)[static_cast<size_t>(*selected)] * 100) + u'%', inner,
                                      ctx.scale));
            } else {
                tipTitle = data.label(*selected);
                double sum = 0;
                bool any = false;
                for (size_t i = 0; i < data.series.size(); ++i) {
                    // A missing value shows a dash and stays out of the sum; `any` keeps a column
                    // with no values from showing a total of 0.
                    const auto v = data.series[i].at(*selected);
                    if (v) {
                        sum += *v;
                        any = true;
                    }
                    rows.push_back(tipRow(pal, seriesColor(pal, static_cast<int>(i)),
                                          v ? withUnit(fullNumber(*v), data.unit) : QStringLiteral("—"), data.series[i].name,
                                          inner, ctx.scale));
                }
                if (data.stacked && data.series.size() >= 2 && any) {
                    RichLook total = richTextLook(zelto::tr("Total", "合計", "Total") + QStringLiteral(": ") +
                                                      withUnit(fullNumber(sum), data.unit),
                                                  {11.5, QFont::DemiBold, 1.3, pal.textPrimary, 1}, inner, ctx.scale);
                    RichLook spaced;
                    spaced.width = total.width;
                    spaced.height = total.height + 2;
                    spaced.add(total, {0, 2});
                    spaced.ids << QStringLiteral("rich-chart-total");
                    rows.push_back(spaced);
                }
            }
            const RichLook head = richTextLook(tipTitle, {11.5, QFont::DemiBold, 1.3, pal.textPrimary, 2}, inner, ctx.scale);
            qreal cw = head.width;
            qreal ch = head.height + 3;
            for (const RichLook &r : rows) {
                cw = std::max(cw, r.width);
                ch += r.height;
            }
            cw = std::min(maxW, cw + 18);
            // 6 px above the title and 7 below the last row: a 15 px title with two 17 px rows
            // gives 15 + 3 + 34 + 13 = 65.
            ch += 13;
            RichLook card;
            card.width = cw;
            card.height = ch;
            // The shadow, a faint black box 2 px lower; it comes first so that the card covers the
            // rest of it.
            card.pieces.push_back(richBox(QRectF(0, 2, cw, ch), QColor::fromRgba(0x22000000), {}, 8));
            card.pieces.push_back(richBox(QRectF(0, 0, cw, ch), pal.isDark ? QColor(0xFF2B2B29) : QColor(Qt::white), pal.border, 8));
            qreal ty = 6;
            card.add(head, {9, ty});
            ty += head.height + 3;
            for (const RichLook &r : rows) {
                card.add(r, {9, ty});
                ty += r.height;
            }
            card.ids << QStringLiteral("rich-chart-tooltip");
            QPointF at;
            if (data.isPie()) at = QPointF(W - cw, y);
            else if (data.kind == u"bar") {
                // For bars the band centre is a vertical position. The card slides along the free
                // height in the same proportion: with H 200, a card of 60 and a centre at 50, a is
                // -0.5 and the card starts 0.25 * 140 = 35 px down. A card taller than the chart
                // starts at its top.
                const qreal a = std::clamp<qreal>(2 * geometry->bandCenter(*selected) / H - 1, -1, 1);
                at = QPointF(W - cw, y + (a + 1) / 2 * std::max<qreal>(0, H - ch));
            } else {
                // The card goes to the half away from the selected point, so that it covers less
                // of what was tapped.
                const bool right = geometry->bandCenter(*selected) <= W / 2;
                at = QPointF(right ? W - cw : 0, y);
            }
            // Carries the drawing, ids and texts but no size; the tooltip lies over the chart and
            // `y` does not move for it.
            RichLook tipLayer;
            tipLayer.pieces = card.pieces;
            tipLayer.ids = card.ids;
            tipLayer.texts = card.texts;
            // drawn over the chart, after everything else of the body (see below)
            body.add(tipLayer, at);
        }
        y += H;
        // the pie's legend
        if (data.isPie()) {
            const std::vector<double> shares = pieShares(slices);
            std::vector<RichLook> entries;
            for (size_t i = 0; i < slices.size(); ++i) {
                const bool sel = selected && *selected == static_cast<int>(i);
                const RichTextStyle es{11.5, sel ? QFont::DemiBold : QFont::Normal, 1.3, sel ? pal.textPrimary : pal.textSecondary, 1};
                // The shares are fractions of the whole, hence the total of 1.
                RichLook e = legendEntry(seriesColor(pal, static_cast<int>(i)), 10, 10,
                                         slices[i].label + QStringLiteral(" · ") + slicePercent(shares[i], 1) + u'%',
                                         es, W, ctx.scale);
                const int index = static_cast<int>(i);
                // Selects by the slice's index through the same function as a tap on the pie, so a
                // second tap clears it here too.
                e.taps.push_back({QRectF(0, 0, e.width, e.height), QStringLiteral("rich-chart-slice-%1").arg(index),
                                  [select, index](QWidget *) { select(index); }});
                e.ids << QStringLiteral("rich-chart-slice");
                entries.push_back(std::move(e));
            }
            y += 8;
            RichLook legend = richFlow(entries, W, 12, 4);
            legend.ids << QStringLiteral("rich-chart-pie-legend");
            body.add(legend, {0, y});
            y += legend.height;
        }
        body.height = y;
        // Not drawn when there is a chart, just added to the look's texts.
        if (!fallback.isEmpty()) body.texts << fallback;
    }
    // Done for an empty chart as well, because a reply may bring its first data.
    if (live) body.lives.push_back({ctx.key, messageId, block});
    return RichBlockFrame::layout(ctx, title, body, badge ? &*badge : nullptr);
}

// ---- polling

RichChartLive::RichChartLive(std::shared_ptr<RichBlockStates> states, QString key, qint64 messageId, Json block, QObject *parent)
    : QObject(parent), states_(std::move(states)), key_(std::move(key)), messageId_(messageId), block_(std::move(block)),
      blockText_(block_.dump()) {
    timer_.setCallback([this] { tick(); });
    connect(&RichAppState::I(), &RichAppState::changed, this, &RichChartLive::onAppState);
    RichChartState &s = state();
    // A state already stored for the same block is kept, with its data, selection and ended flag;
    // if it has ended, the schedule below starts nothing.
    if (s.block != blockText_) {
        s = RichChartState();
        s.block = blockText_;
    }
    schedule(1);
}

RichChartLive::~RichChartLive() { timer_.stop(); }

// Creates an entry when there is none. request() fetches it again after its wait instead of
// holding a reference across it.
RichChartState &RichChartLive::state() const { return states_->charts[key_]; }

bool RichChartLive::liveActive() const {
    return RichChartBlock::isLive(block_, messageId_) &&
           liveShouldContinue(state().ended, chartWallSeconds(), liveUntil(rmap(json_fields::at(block_, "live"))));
}

// An unchanged block returns early, so repeated syncs do not restart the timer or lose the
// selection.
void RichChartLive::setBlock(const Json &block) {
    const std::string text = block.dump();
    if (text == blockText_) return;
    block_ = block;
    blockText_ = text;
    // Makes the reply of a request still running for the old block count for nothing.
    ++generation_;
    // Must come before schedule(), which reads the ended flag from this state; an old `ended`
    // would keep the new block from polling.
    state() = RichChartState();
    state().block = blockText_;
    ++states_->generation;
    schedule(liveIntervalSeconds(rnum(json_fields::at(rmap(json_fields::at(block_, "live")), "interval_s"))));
    emit changed();
}

// Replaces whatever was pending, so at most one timer runs. Nothing starts in the background or
// once the chart has ended; the return to the foreground schedules anew.
void RichChartLive::schedule(int seconds) {
    timer_.stop();
    if (liveActive() && foreground_) timer_.start(framework::Duration{static_cast<qint64>(seconds) * 1000});
}

void RichChartLive::onAppState(Qt::ApplicationState s) {
    const bool fg = s == Qt::ApplicationActive;
    if (fg == foreground_) return;
    foreground_ = fg;
    if (fg) schedule(1);  // one fresh request soon after the return
    else timer_.stop();
}

void RichChartLive::tick() {
    if (!foreground_) return;
    // The end time can pass while the timer runs. Recording it as ended lets the badge change and,
    // as no new timer is set, ends the polling.
    if (!liveActive()) {
        state().ended = true;
        ++states_->generation;
        emit changed();
        return;
    }
    const int base = liveIntervalSeconds(rnum(json_fields::at(rmap(json_fields::at(block_, "live")), "interval_s")));
    // The request may outlive this object, so it gets a guarded pointer and the current generation
    // instead of relying on `this`.
    framework::detach(request(QPointer<RichChartLive>(this), generation_, base));
}

// One poll. What the call needs is read before the wait, since the object may be deleted during
// it. A failed request, an odd reply or an unknown error keeps the old data and tries again after
// `baseDelay`.
QCoro::Task<void> RichChartLive::request(QPointer<RichChartLive> self, int generation, int baseDelay) {
    const qint64 messageId = self->messageId_;
    const QString blockId = rstr(json_fields::at(self->block_, "id"));
    std::optional<Json> reply;
    try {
        auto task = richBlockFetcher()(messageId, blockId);
        reply = co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcRichChart) << "live data failed:" << e.what();
    }
    // the block is gone, or another block took its place while the request ran
    if (!self || self->generation_ != generation) co_return;
    int next = baseDelay;
    if (reply && reply->is_object()) {
        const Json &ok = json_fields::at(*reply, "ok");
        if (ok.is_boolean() && ok.get<bool>()) {
            RichChartState &s = self->state();
            const Json &labels = json_fields::at(*reply, "labels");
            const Json &series = json_fields::at(*reply, "series");
            s.hasLive = true;
            // A successful reply replaces both lists; one that is missing or not an array becomes
            // empty instead of leaving old values beside new ones.
            s.labels = labels.is_array() ? labels : Json::array();
            s.series = series.is_array() ? series : Json::array();
            const auto at = rnum(json_fields::at(*reply, "updated_at"));
            // The reply gives seconds, with fractions: 1.5 becomes 1500 ms. Without a positive
            // time the moment of arrival is used.
            s.updatedAt = at && *at > 0 ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*at * 1000)))
                                        : framework::Clock::I().wallNow();
            const ChartData fresh = ChartData::fromBlock(self->block_, &s.labels, &s.series);
            // The new data may have fewer slices or points than the selected index needs.
            const int limit = fresh.isPie() ? static_cast<int>(pieSlices(fresh).size()) : fresh.count();
            if (s.selected && *s.selected >= limit) s.selected.reset();
            next = liveIntervalSeconds(rnum(json_fields::at(rmap(json_fields::at(self->block_, "live")), "interval_s")),
                                       rnum(json_fields::at(*reply, "next_s")));
            // Raised before the signal, so that listeners already see the new count.
            ++self->states_->generation;
            emit self->changed();
        } else if (rstr(json_fields::at(*reply, "error")) == u"live_ended") {
            self->state().ended = true;
            ++self->states_->generation;
            emit self->changed();
            co_return;
        }
    }
    // Checked again because a listener of changed() may have deleted the object.
    if (self) self->schedule(next);
}

// Matches the running charts to those now shown. Charts found again are moved from `lives_` to
// `kept`, so what remains in `lives_` afterwards is what has disappeared.
void RichLiveCharts::sync(const std::vector<RichLive> &lives, const std::shared_ptr<RichBlockStates> &states) {
    std::map<QString, RichChartLive *> kept;
    for (const RichLive &l : lives) {
        auto it = lives_.find(l.key);
        if (it != lives_.end()) {
            it->second->setBlock(l.block);
            kept[l.key] = it->second;
            lives_.erase(it);
            continue;
        }
        // A new chart needs a place for its state; without one it is not polled.
        if (!states) continue;
        auto *c = new RichChartLive(states, l.key, l.messageId, l.block, this);
        connect(c, &RichChartLive::changed, this, &RichLiveCharts::changed);
        kept[l.key] = c;
    }
    // The destructor stops the timer, and a request still running finds its guarded pointer null
    // and ends.
    for (auto &entry : lives_) delete entry.second;  // no longer shown: its polling stops
    lives_ = std::move(kept);
}

RichChartLive *RichLiveCharts::live(const QString &key) const {
    const auto it = lives_.find(key);
    return it == lives_.end() ? nullptr : it->second;
}

} // namespace zelto::rich
