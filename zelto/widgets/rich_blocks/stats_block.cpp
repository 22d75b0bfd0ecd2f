/*
 * Builds the look of a block of key figures: up to eight items become boxed tiles in a grid of one
 * to three columns, and the framed grid with its title is the result. The column count fixes the
 * tile width, each tile then finds its own height from the parts its item has, and each row takes
 * the height of its tallest tile. Nothing is kept between calls, so the same context and block
 * data go through the whole path again on each layout.
 */
#include "zelto/widgets/rich_blocks/stats_block.h"

#include "zelto/widgets/rich_blocks/rich_blocks.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace zelto::rich {

int RichStatsBlock::columns(int tiles, qreal width) {
    if (tiles <= 1) return 1;
    // Three tiles at 460 px get three columns and at 459 px two; two tiles stay at two columns
    // however wide the bubble is.
    return width >= 460 && tiles > 2 ? 3 : 2;
}

qreal RichStatsBlock::tileWidth(int tiles, qreal width) {
    const int c = columns(tiles, width);
    // The gaps come off before the division: three columns at 460 px give (460 - 2 * 8) / 3 = 148.
    // Rounding down keeps the row within the width, and the floor of 1 keeps a very narrow bubble
    // from yielding a zero or negative tile.
    return std::max<qreal>(1, std::floor((width - (c - 1) * kGap) / c));
}

QString RichStatsBlock::deltaText(const Json &delta) {
    const auto d = rnum(delta);
    if (!d) return {};
    return (*d > 0 ? QStringLiteral("+") : QString()) + fullNumber(*d) + u'%';
}

namespace {

constexpr qreal kPad = 10;

RichLook tile(const RichContext &ctx, const Json &item, qreal w) {
    const RichPalette &pal = ctx.pal();
    const qreal s = ctx.scale, inner = std::max<qreal>(1, w - 2 * kPad);
    RichLook t;
    t.width = w;
    qreal y = kPad;
    const QString label = rstr(json_fields::at(item, "label"));
    if (!label.isEmpty()) {
        const RichLook l = richTextLook(label, {11.5, QFont::Normal, 1.3, pal.textSecondary, 2}, inner, s);
        t.add(l, {kPad, y});
        y += l.height + 3;
    }
    // The value in one line, shrunk as a whole when wider than the tile.
    const QString value = rstr(json_fields::at(item, "value"));
    qreal px = 20;
    const qreal natural = QFontMetricsF(richFont(20, s, QFont::Bold)).horizontalAdvance(value);
    // Advance width grows about in step with font size, so one division finds the size that fits:
    // a value 200 px wide in a 128 px tile drops from 20 to 12.8.
    if (natural > inner) px = std::max<qreal>(1, 20 * inner / natural);
    RichLook v = richTextLook(value, {px, QFont::Bold, 1.25, pal.textPrimary}, inner + 2, s);
    // An empty value still takes the height of one full line, 25 px at scale 1, so the delta and
    // hint sit where they do in the neighbouring tiles.
    if (value.isEmpty()) v.height = 20 * s * 1.25;
    t.add(v, {kPad, y});
    y += v.height;
    const Json &delta = json_fields::at(item, "delta");
    if (const auto d = rnum(delta)) {
        const QColor ink = *d > 0 ? pal.positive : *d < 0 ? pal.negative : pal.textSecondary;
        const QColor iconInk = *d == 0 ? pal.textMuted : ink;
        const char32_t icon = *d > 0 ? 0xe191 : *d < 0 ? 0xe190 : 0xe490;
        const QString text = RichStatsBlock::deltaText(delta);
        const RichLook line = richTextLook(text, {11.5, QFont::DemiBold, 1.3, ink, 1}, std::max<qreal>(1, inner - 16 * s), s);
        y += 3;
        // The taller of icon and text sets the line height, and both are centred in it.
        const qreal h = std::max(13 * s, line.height);
        t.pieces.push_back(richGlyph(QRectF(kPad, y + (h - 13 * s) / 2, 13 * s, 13 * s), icon, 13 * s, iconInk));
        t.add(line, {kPad + 13 * s + 3, y + (h - line.height) / 2});
        t.ids << QStringLiteral("rich-stat-delta");
        y += h;
    }
    const QString hint = rstr(json_fields::at(item, "hint"));
    if (!hint.isEmpty()) {
        const RichLook h = richTextLook(hint, {11, QFont::Normal, 1.3, pal.textMuted, 2}, inner, s);
        t.add(h, {kPad, y + 3});
        y += 3 + h.height;
    }
    t.height = y + kPad;
    RichLook out;
    out.width = w;
    out.height = t.height;
    // The box can only be made once the parts have fixed the height, yet it must be painted
    // beneath them, so the finished tile is added to a second look after its box.
    out.pieces.push_back(richBox(QRectF(0, 0, w, t.height), pal.surface, pal.border, 8));
    out.ids << QStringLiteral("rich-stat");
    out.add(t, {0, 0});
    return out;
}

} // namespace

RichLook RichStatsBlock::layout(const RichContext &ctx, const Json &block) {
    const Json &items = json_fields::at(block, "items");
    std::vector<Json> shown;
    if (items.is_array())
        for (const Json &item : items) {
            if (static_cast<int>(shown.size()) == kMaxItems) break;
            shown.push_back(rmap(item));
        }
    const int n = static_cast<int>(shown.size());
    RichLook grid;
    grid.width = ctx.width;
    if (n > 0) {
        const int c = columns(n, ctx.width);
        const qreal w = tileWidth(n, ctx.width);
        qreal y = 0;
        // Five tiles in three columns give rows starting at 0 and 3; the next start, 6, is past
        // the end and stops the loop.
        for (int row = 0; row * c < n; ++row) {
            qreal rowH = 0;
            std::vector<RichLook> tiles;
            for (int i = row * c; i < std::min(n, row * c + c); ++i) {
                tiles.push_back(tile(ctx, shown[i], w));
                rowH = std::max(rowH, tiles.back().height);
            }
            if (row > 0) y += kGap;
            for (size_t k = 0; k < tiles.size(); ++k) grid.add(tiles[k], {k * (w + kGap), y});
            y += rowH;
        }
        grid.height = y;
    }
    return RichBlockFrame::layout(ctx, rstr(json_fields::at(block, "title")), grid);
}

} // namespace zelto::rich
