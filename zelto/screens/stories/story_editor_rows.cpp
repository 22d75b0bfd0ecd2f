// The story editor's rows below the canvas: the options of the active tool
// or of the selected overlay, and the bottom row with the strip of items,
// the audience pill and the send button. Also the sticker loader and the
// editor's entry.

#include "zelto/screens/stories/story_editor_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_editor_widgets.h"
#include "zelto/screens/stories/story_privacy.h"
#include "zelto/screens/stories/story_text_composer.h"
#include "zelto/widgets/icon_font.h"

#include "framework/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

using detail::EditorButton;
using detail::ItemPtr;
using detail::Tool;

namespace {

// Each value is turned into a picture by lucideGlyph or lucideIcon, so it only works as long as
// the icon font has a character at that code point.
constexpr char32_t kGlyphRotateCw = 0xe149;
constexpr char32_t kGlyphRotateCcw = 0xe148;
constexpr char32_t kGlyphCheck = 0xe06c;
constexpr char32_t kGlyphPencil = 0xe1f9;
constexpr char32_t kGlyphMinus = 0xe11c;
constexpr char32_t kGlyphPlus = 0xe13d;
constexpr char32_t kGlyphTrash = 0xe18e;
constexpr char32_t kGlyphRect = 0xe376;
constexpr char32_t kGlyphCircle = 0xe076;
constexpr char32_t kGlyphArrow = 0xe04d;
constexpr char32_t kGlyphMosaicTile = 0xe0e9;
constexpr char32_t kGlyphVideo = 0xe1a5;
constexpr char32_t kGlyphPicture = 0xe0f6;
constexpr char32_t kGlyphX = 0xe1b2;

// The sideways strips: a see-through body and a thin scroll bar, drawn in
// full (not made see-through with the body) and taking little of the row.
QString editorStripStyle() {
    // The transparent background is set on the scroll area and on the direct child of its
    // viewport, not on deeper widgets, so pills and labels in a strip keep their own styles.
    // Zero-width line buttons and transparent page areas leave just the handle visible, which
    // never gets shorter than 24 px.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"
                          " QScrollBar:horizontal { height: 4px; margin: 0; border: none; background: transparent; }"
                          " QScrollBar::handle:horizontal { min-width: 24px; margin: 0; border-radius: 2px; background: rgba(255, 255, 255, 90); }"
                          " QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
                          " QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }");
}

// These widths go unscaled to setPenWidth and setMosaicWidth; only the drawn marks are scaled. The
// chosen mark is found by comparing the state's value with these entries, so a width that matches
// none of them leaves the row without a highlight.
constexpr double kPenWidths[] = {0.006, 0.012, 0.022};
constexpr double kMosaicWidths[] = {0.03, 0.06, 0.11};

// Takes a row out of use while one of its own buttons may still be delivering the click that led
// to the rebuild, hence deleteLater instead of a direct delete. The names are cleared on the row
// and its descendants because the replacement uses the same ones, and a lookup by name from the
// screen would otherwise find both until the event loop deletes the old row. Null is accepted.
void retireRow(QWidget *w) {
    if (!w) return;
    w->hide();
    w->setObjectName(QString());
    for (QWidget *child : w->findChildren<QWidget *>()) child->setObjectName(QString());
    w->deleteLater();
}

QPushButton *pillButton(char32_t glyph, const QString &text, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(lucideIcon(glyph, Qt::white, 16), text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,26); border: none; border-radius: 18px;"
                                    " padding: 8px 14px; font-size: 13px; font-weight: 600; }"));
    return b;
}

QLabel *glyph(char32_t g, int px, QWidget *parent) {
    auto *l = new QLabel(lucideGlyph(g), parent);
    // The icon is a text character, so its size comes from the font and the style sheet only sets
    // its colour.
    l->setFont(lucideFont(px));
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}

// A choice drawn as a small white mark inside a 30 or 34 px circle; the chosen
// one on 24 % white.
class SizeChoice : public QAbstractButton {
public:
    SizeChoice(double markPx, bool glyphMark, int box, bool chosen, QWidget *parent)
        : QAbstractButton(parent), mark_(markPx), glyph_(glyphMark), chosen_(chosen) {
        setFixedSize(box, box);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (chosen_) {
            p.setBrush(QColor(255, 255, 255, 61));
            p.drawEllipse(QRectF(rect()));
        }
        // The glyph variant needs a pen, which was switched off for the circle behind it, and
        // returns early so that the round dot is not painted over the icon.
        if (glyph_) {
            p.setPen(Qt::white);
            p.setFont(lucideFont(mark_));
            p.drawText(rect(), Qt::AlignCenter, lucideGlyph(kGlyphMosaicTile));
            return;
        }
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).center(), mark_ / 2, mark_ / 2);
    }

private:
    // The font size of the icon when glyph_ is set, otherwise the diameter of the dot.
    double mark_;
    bool glyph_;
    bool chosen_;
};

// One entry of the filter strip: the picture under that filter and its name.
class FilterEntry : public QAbstractButton {
public:
    FilterEntry(QImage thumb, QString label, bool chosen, QWidget *parent)
        : QAbstractButton(parent), thumb_(std::move(thumb)), label_(std::move(label)), chosen_(chosen) {
        // The width is the 56 px picture plus 3 px on either side; the height holds the picture
        // from y = 2 to 58 and the label from 62 to 78.
        setFixedSize(62, 80);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(3, 2, 56, 56);
        QPainterPath clip;
        clip.addRoundedRect(square, 8, 8);
        // The rounded clip applies to the picture only. It is undone before the border is drawn,
        // so the border's outer edge is not cut by it.
        p.save();
        p.setClipPath(clip);
        p.drawImage(square, thumb_);
        p.restore();
        if (chosen_) {
            p.setPen(QPen(QColor::fromRgba(StoryEditorScreen::kChosenBorder), 2.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half of the 2.5 px pen, which keeps the whole border inside the
            // picture's square.
            p.drawRoundedRect(square.adjusted(1.25, 1.25, -1.25, -1.25), 8, 8);
        }
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(chosen_ ? QColor(Qt::white) : QColor(255, 255, 255, 179));
        p.drawText(QRectF(0, 62, width(), 16), Qt::AlignCenter, QFontMetrics(f).elidedText(label_, Qt::ElideRight, width()));
    }

private:
    QImage thumb_;
    QString label_;
    bool chosen_;
};

// A tile of the strip: the photo cover-fitted or an icon, framed.
class ThumbTile : public QAbstractButton {
public:
    // A null picture selects the icon, which is how videos and photos that are not decoded yet get
    // a tile.
    ThumbTile(QImage picture, char32_t icon, bool current, QWidget *parent)
        : QAbstractButton(parent), picture_(std::move(picture)), icon_(icon), current_(current) {
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(r, 8, 8);
        p.save();
        p.setClipPath(clip);
        if (!picture_.isNull()) {
            // Cover fit: the picture is scaled until it fills both sides and is then centred, and
            // the clip cuts off the overhang. A 120 by 80 picture becomes 72 by 48 and starts at x
            // = 24 - 36 = -12, so 12 px are lost on the left and on the right.
            const QSizeF s = QSizeF(picture_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2), s), picture_);
        } else {
            p.fillRect(r, QColor(255, 255, 255, 26));
            p.setPen(QColor(255, 255, 255, 200));
            p.setFont(lucideFont(20));
            p.drawText(r, Qt::AlignCenter, lucideGlyph(icon_));
        }
        p.restore();
        const double w = current_ ? 2.5 : 1;
        p.setPen(QPen(current_ ? QColor::fromRgba(StoryEditorScreen::kChosenBorder) : QColor(255, 255, 255, 61), w));
        p.setBrush(Qt::NoBrush);
        // Pulled in by half the pen width, 1.25 px for the current tile and 0.5 px for the others,
        // so that no part of the frame falls outside the widget.
        p.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
    }

private:
    QImage picture_;
    char32_t icon_;
    bool current_;
};

// The "Add more" tile.
class AddTile : public QAbstractButton {
public:
    explicit AddTile(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 97), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(Qt::white);
        p.setFont(lucideFont(20));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(kGlyphPlus));
    }
};

// The remove badge of the current tile.
class RemoveBadge : public QAbstractButton {
public:
    explicit RemoveBadge(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r = QRectF(rect());
        // Only the lower-left corner is rounded.
        shape.moveTo(r.topLeft());
        shape.lineTo(r.topRight());
        shape.lineTo(r.bottomRight());
        // The bottom edge stops at x = 8 and the curve, pulled towards the corner itself, ends on
        // the left edge at y = 18 - 8 = 10.
        shape.lineTo(r.left() + 8, r.bottom());
        shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - 8));
        shape.closeSubpath();
        p.fillPath(shape, QColor(0, 0, 0, 222));
        p.setPen(Qt::white);
        p.setFont(lucideFont(12));
        p.drawText(r, Qt::AlignCenter, lucideGlyph(kGlyphX));
    }
};

// Builds the row shared by the draw and shape tools. The clicks are connected with the row as
// context, so they end with it; the lambdas hold the state by reference, so the state has to
// outlive the clicks.
QWidget *widthChoices(detail::StoryEditorState &state, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        const double w = kPenWidths[i];
        // The mark's diameter grows with the width but has a base of 4 px so that the thinnest
        // stays visible: 0.006 gives 500 * 0.006 + 4 = 7 px, 0.012 gives 10 and 0.022 gives 15.
        // The tolerance avoids an exact comparison of doubles.
        auto *choice = new SizeChoice(500 * w + 4, false, 30, std::abs(state.penWidth() - w) < 1e-9, row);
        choice->setObjectName(QStringLiteral("story-pen-width-%1").arg(i));
        QObject::connect(choice, &QAbstractButton::clicked, row, [&state, w] { state.setPenWidth(w); });
        h->addWidget(choice);
    }
    return row;
}

} // namespace

// Names everything that decides which controls the options row shows and which of them is
// highlighted; rebuildOptions makes a new row when this text changes. The size of the selected
// overlay is left out on purpose of the row's survival: with it in the key, each step of the size
// slider would replace the slider under the user's hand. A new option whose look depends on the
// state needs its value added here.
QString StoryEditorScreen::optionsKey() const {
    const ItemPtr it = state_->current();
    const detail::OverlayPtr &sel = state_->selected();
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(int(state_->tool()))
        .arg(quintptr(sel.get()))
        .arg(sel ? sel->kind : QString())
        .arg(state_->drawColor())
        .arg(state_->penWidth())
        .arg(state_->mosaicWidth())
        .arg(state_->shape())
        .arg(it ? it->filter : QString())
        .arg(quintptr(it.get()));
}

// Runs on each sync, so it has to be cheap when nothing relevant changed: an equal key returns
// after at most moving the slider. Otherwise the new row takes the old one's place in the column,
// and only then is the old one retired, because replaceWidget needs the old widget still in the
// layout.
void StoryEditorScreen::rebuildOptions() {
    const QString key = optionsKey();
    if (key == optionsKey_) {
        // Only the size slider follows the overlay as it changes.
        if (auto *slider = options_->findChild<QSlider *>(QStringLiteral("story-overlay-size")); slider && state_->selected()) {
            // Without the blocker, setValue would emit valueChanged and write the rounded slider
            // position back into the overlay, altering a size that was set by another gesture.
            const QSignalBlocker quiet(slider);
            const double max = state_->sliderMax();
            // Inverse of the slider's own handler: sizes from 0.02 to max map linearly to 0 to
            // 1000. With a max of 0.52, a size of 0.27 gives 0.25 / 0.5 * 1000 = 500. The clamp
            // keeps sizes beyond either end at that end.
            slider->setValue(int(std::lround((std::clamp(state_->selected()->size, 0.02, max) - 0.02) / (max - 0.02) * 1000)));
        }
        return;
    }
    optionsKey_ = key;
    QWidget *fresh = optionsContent();
    column_->replaceWidget(options_, fresh);
    retireRow(options_);
    options_ = fresh;
    options_->show();
}

QWidget *StoryEditorScreen::optionsContent() {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("story-options"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(editorStripStyle());
    auto *inner = new QWidget(scroll);
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(8);
    // Together with the stretch added in finish, this centres the controls while they fit; once
    // they are wider than the row, the scroll area takes over.
    h->addStretch(1);
    scroll->setWidget(inner);

    const ItemPtr it = state_->current();
    const Tool tool = state_->tool();
    const detail::OverlayPtr sel = state_->selected();
    int height = 52;
    // The shared way out of this function. It reads height by reference, so a branch has to set
    // its height before calling it.
    const auto finish = [&] {
        h->addStretch(1);
        scroll->setFixedHeight(height);
        return scroll;
    };
    if (!it || (!sel && (tool == Tool::none || tool == Tool::text))) {
        // With nothing to offer, the row stays in the column as a 4 px gap, so rebuildOptions
        // still has a widget to replace next time.
        height = 4;
        return finish();
    }
    detail::StoryEditorState &state = *state_;
    if (sel && tool == Tool::none) {
        if (sel->kind == u"text") {
            auto *edit = pillButton(kGlyphPencil, zelto::tr("Editar", "編集", "Edit"), QStringLiteral("story-overlay-edit"), inner);
            // The lambda keeps its own copy of the overlay pointer, so the button opens the
            // overlay it was made for and does not ask for the selection again.
            connect(edit, &QPushButton::clicked, this, [this, sel] { editText(sel); });
            h->addWidget(edit);
        }
        h->addWidget(glyph(kGlyphMinus, 16, inner));
        auto *slider = new QSlider(Qt::Horizontal, inner);
        slider->setObjectName(QStringLiteral("story-overlay-size"));
        slider->setFixedWidth(160);
        slider->setRange(0, 1000);
        const double max = state.sliderMax();
        slider->setValue(int(std::lround((std::clamp(sel->size, 0.02, max) - 0.02) / (max - 0.02) * 1000)));
        // Turns the position back into a size: with a max of 0.52, position 500 gives 0.02 + 0.5 *
        // 500 / 1000 = 0.27. The limit is the one read when the row was built.
        connect(slider, &QSlider::valueChanged, this, [&state, max](int v) { state.setSelectedSize(0.02 + (max - 0.02) * v / 1000.0); });
        h->addWidget(slider);
        h->addWidget(glyph(kGlyphPlus, 16, inner));
        auto *turn = new EditorButton(kGlyphRotateCw, zelto::tr("Girar", "回転", "Rotate"), 40, inner);
        turn->setObjectName(QStringLiteral("story-overlay-rotate"));
        connect(turn, &QAbstractButton::clicked, this, [&state] { state.turnSelected(); });
        h->addWidget(turn);
        auto *remove = new EditorButton(kGlyphTrash, zelto::tr("Tirar", "削除", "Remove"), 40, inner);
        remove->setObjectName(QStringLiteral("story-overlay-remove"));
        connect(remove, &QAbstractButton::clicked, this, [&state] { state.removeSelected(); });
        h->addWidget(remove);
        return finish();
    }
    switch (tool) {
    case Tool::crop: {
        auto *turn = pillButton(kGlyphRotateCw, zelto::tr("Girar 90°", "90°回転", "Rotate 90°"), QStringLiteral("story-crop-turn"), inner);
        connect(turn, &QPushButton::clicked, this, [&state] { state.turn(); });
        h->addWidget(turn);
        auto *reset = pillButton(kGlyphRotateCcw, zelto::tr("Restaurar", "リセット", "Reset"), QStringLiteral("story-crop-reset"), inner);
        connect(reset, &QPushButton::clicked, this, [&state] { state.resetCrop(); });
        h->addWidget(reset);
        auto *done = pillButton(kGlyphCheck, zelto::tr("Concluir", "完了", "Done"), QStringLiteral("story-crop-done"), inner);
        // Passes the tool that is already active, exactly as a second press on its button in the
        // top bar does.
        connect(done, &QPushButton::clicked, this, [&state] { state.setTool(Tool::crop); });
        h->addWidget(done);
        break;
    }
    case Tool::filter: {
        // Room for the 80 px entries and the 4 px scroll bar below them.
        height = 86;
        const QList<QImage> thumbs = filterThumbs(it);
        const QStringList &names = detail::storyFilterNames();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString name = names[i];
            // The list of thumbnails is empty while the photo is not decoded; value(i) then gives
            // a null image, so the entry shows just its name instead of reading past the end.
            auto *entry = new FilterEntry(thumbs.value(i), detail::storyFilterLabel(name), it->filter == name, inner);
            entry->setObjectName(QStringLiteral("story-filter-") + name);
            connect(entry, &QAbstractButton::clicked, this, [&state, name] { state.setFilter(name); });
            h->addWidget(entry);
        }
        break;
    }
    case Tool::shape:
    case Tool::draw: {
        // Shapes and free drawing share the colours and pen widths below; only the choice of shape
        // is added in front.
        if (tool == Tool::shape) {
            const struct {
                const char *kind;
                char32_t glyph;
                QString label;
            } shapes[] = {{"rect", kGlyphRect, zelto::tr("Retângulo", "四角", "Rectangle")},
                          {"ellipse", kGlyphCircle, zelto::tr("Círculo", "円", "Circle")},
                          {"arrow", kGlyphArrow, zelto::tr("Seta", "矢印", "Arrow")}};
            for (const auto &s : shapes) {
                auto *b = new EditorButton(s.glyph, s.label, 40, inner);
                const QString kind = QLatin1String(s.kind);
                b->setObjectName(QStringLiteral("story-shape-") + kind);
                b->setActive(state.shape() == kind);
                connect(b, &QAbstractButton::clicked, this, [&state, kind] { state.setShape(kind); });
                h->addWidget(b);
            }
        }
        h->addWidget(detail::swatchRow(state.drawColor(), 24, 3, 61, [&state](QRgb c) { state.setDrawColor(c); }, inner));
        h->addWidget(widthChoices(state, inner));
        break;
    }
    case Tool::mosaic: {
        auto *hint = new QLabel(zelto::tr("Passe o dedo/mouse sobre o que quer esconder", "隠したい部分をなぞってください",
                                          "Drag over what you want to hide"),
                                inner);
        hint->setObjectName(QStringLiteral("story-mosaic-hint"));
        hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 12px;"));
        h->addWidget(hint);
        for (int i = 0; i < 3; ++i) {
            const double w = kMosaicWidths[i];
            // The icon size follows the width: 0.03 gives 110 * 0.03 + 10 = 13.3, 0.06 gives 16.6
            // and 0.11 gives 22.1.
            auto *choice = new SizeChoice(110 * w + 10, true, 34, std::abs(state.mosaicWidth() - w) < 1e-9, inner);
            choice->setObjectName(QStringLiteral("story-mosaic-width-%1").arg(i));
            connect(choice, &QAbstractButton::clicked, this, [&state, w] { state.setMosaicWidth(w); });
            h->addWidget(choice);
        }
        break;
    }
    // Reached with the text tool while an overlay is selected: the selection gets it past the
    // first check, and the overlay controls above want Tool::none.
    default: height = 4; break;
    }
    return finish();
}

// Makes one small picture per filter, in the order of storyFilterNames, which optionsContent
// relies on when it pairs them by index. The item must not be null.
QList<QImage> StoryEditorScreen::filterThumbs(const ItemPtr &item) {
    // The cache is keyed by the item's address, which a later item may reuse after this one is
    // gone. Comparing the locked weak pointer with the item rejects such a stale entry, and the
    // cache does not keep items alive.
    if (auto found = filterThumbs_.constFind(item.get()); found != filterThumbs_.constEnd() && found->item.lock() == item)
        return found->pictures;
    QList<QImage> out;
    // Returned without being stored, so a later call after decoding makes the real pictures.
    if (!item->decoded()) return out;
    const QImage cover = item->image.scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the middle square out of the scaled picture: a 400 by 200 photo is scaled to 112 by 56
    // and cut from x = (112 - 56) / 2 = 28.
    const QImage base = cover.copy((cover.width() - 56) / 2, (cover.height() - 56) / 2, 56, 56);
    for (const QString &name : detail::storyFilterNames()) {
        const std::optional<detail::ColorMatrix> m = detail::storyFilterMatrix(name);
        // A filter without a matrix shows the unchanged base picture.
        out << (m ? detail::applyColorMatrix(base, *m) : base);
    }
    filterThumbs_.insert(item.get(), {item, out});
    return out;
}

// Gives a null image for videos and undecoded photos, which makes ThumbTile fall back to its icon.
// That result is not cached; when decoding ends, bottomKey changes and the tile is made again with
// the picture. Entries are checked against address reuse as in filterThumbs.
QImage StoryEditorScreen::thumbOf(const ItemPtr &item) {
    if (item->isVideo() || !item->decoded()) return {};
    if (auto found = thumbs_.constFind(item.get()); found != thumbs_.constEnd() && found->item.lock() == item) return found->pictures;
    const QImage small = item->image.scaledToWidth(120, Qt::SmoothTransformation);
    thumbs_.insert(item.get(), {item, small});
    return small;
}

// Names what the bottom row was built from: the current index, the wide or narrow layout, and for
// each item its address with its decoded and failed flags. A decoded photo adds "10" after its
// address, a failed one that is not decoded "01", so the end of decoding is enough to rebuild the
// strip.
QString StoryEditorScreen::bottomKey() const {
    QString key = QString::number(state_->index()) + (bottomWide_ ? u'w' : u'n');
    for (const ItemPtr &it : state_->items())
        key += QStringLiteral("|%1:%2%3").arg(quintptr(it.get())).arg(it->decoded() ? 1 : 0).arg(it->failed ? 1 : 0);
    return key;
}

QWidget *StoryEditorScreen::thumbTile(int index, const ItemPtr &item) {
    const bool current = index == state_->index();
    auto *tile = new ThumbTile(thumbOf(item), item->isVideo() ? kGlyphVideo : kGlyphPicture, current, nullptr);
    tile->setObjectName(QStringLiteral("story-thumb-%1").arg(index));
    connect(tile, &QAbstractButton::clicked, this, [this, index] { state_->select(index); });
    // The last remaining item gets no badge. The badge is a child button at x = 48 - 18 = 30, so a
    // click on it is its own and does not also select the tile.
    if (current && state_->items().size() >= 2) {
        auto *badge = new RemoveBadge(tile);
        badge->setObjectName(QStringLiteral("story-thumb-remove"));
        badge->move(tile->width() - badge->width(), 0);
        connect(badge, &QAbstractButton::clicked, this, [this, index] {
            // The strip goes with this click: remove on the next turn.
            QPointer<StoryEditorScreen> self(this);
            QMetaObject::invokeMethod(this, [self, index] {
                // The screen may have closed or gone between the click and this call, so both are
                // checked before the state is touched. When remove answers false, the editor
                // closes.
                if (self && !self->closed_ && !self->state_->remove(index)) self->closeScreen();
            }, Qt::QueuedConnection);
        });
    }
    return tile;
}

// Called by the constructor, by sync and after a change of width. An unchanged key keeps the
// widgets, which preserves the strip's scroll position; otherwise the whole row is made anew.
void StoryEditorScreen::buildBottomRow() {
    const QString key = bottomKey();
    if (key == bottomKey_ && bottom_) {
        if (auto *send = bottom_->findChild<StorySendButton *>()) send->setCount(int(state_->items().size()));
        return;
    }
    bottomKey_ = key;
    // Pictures of items no longer in the list go.
    const auto dropGone = [this](auto &made) {
        for (auto i = made.begin(); i != made.end();) {
            const bool live = std::any_of(state_->items().begin(), state_->items().end(),
                                          [&i](const ItemPtr &it) { return it.get() == i.key(); });
            // erase hands back the iterator after the removed entry, so the loop advances in
            // exactly one of the two ways and never steps from an erased entry.
            i = live ? std::next(i) : made.erase(i);
        }
    };
    dropGone(thumbs_);
    dropGone(filterThumbs_);
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("story-bottom-row"));

    auto *strip = new QScrollArea(row);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    // The 48 px tiles plus the 4 px margins above and below them.
    strip->setFixedHeight(56);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(editorStripStyle());
    auto *tiles = new QWidget(strip);
    auto *th = new QHBoxLayout(tiles);
    th->setContentsMargins(4, 4, 4, 4);
    th->setSpacing(6);
    th->addStretch(1);
    const QList<ItemPtr> &items = state_->items();
    for (int i = 0; i < items.size(); ++i) {
        QWidget *tile = thumbTile(i, items[i]);
        // thumbTile makes the tile without a parent; from here on the strip's inner widget owns
        // it.
        tile->setParent(tiles);
        th->addWidget(tile);
    }
    // The tile for adding disappears once the list is full.
    if (items.size() < detail::StoryEditorState::kMaxItems) {
        auto *more = new AddTile(tiles);
        more->setObjectName(QStringLiteral("story-add-more"));
        more->setToolTip(zelto::tr("Adicionar mais", "追加", "Add more"));
        connect(more, &QAbstractButton::clicked, this, &StoryEditorScreen::addMore);
        th->addWidget(more);
    }
    th->addStretch(1);
    strip->setWidget(tiles);

    auto *privacy = new StoryPrivacyButton(row);
    // The button calls send on this screen, which is also the row's parent, and starts with the
    // present number of items.
    auto *sendButton = new StorySendButton([this] { send(); }, int(items.size()), row);
    if (bottomWide_) {
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 4, 12, 4);
        h->setSpacing(12);
        h->addWidget(privacy, 0, Qt::AlignVCenter);
        h->addWidget(strip, 1);
        h->addWidget(sendButton, 0, Qt::AlignVCenter);
    } else {
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(12, 4, 12, 4);
        v->setSpacing(6);
        v->addWidget(strip);
        auto *h = new QHBoxLayout;
        h->addWidget(privacy, 0, Qt::AlignVCenter);
        h->addStretch(1);
        h->addWidget(sendButton, 0, Qt::AlignVCenter);
        v->addLayout(h);
    }
    // On the first call there is no row to replace and the new one is appended, which puts it last
    // because the constructor has added the others by then.
    if (bottom_) {
        column_->replaceWidget(bottom_, row);
        retireRow(bottom_);
    } else {
        column_->addWidget(row);
    }
    bottom_ = row;
    bottom_->show();
}

// An empty pick list opens nothing. Otherwise the task waits for the push to finish before it
// ends.
QCoro::Task<void> openStoryEditor(QWidget *context, QList<StoryPick> picks) {
    if (picks.isEmpty()) co_return;
    auto pushing = Nav::push(context, new StoryEditorScreen(std::move(picks)), QStringLiteral("story_editor"));
    co_await std::move(pushing);
}

// Fetches a sticker and answers with its picture, or with a null image for each failure it
// handles: an unusable address, a failed or cancelled request, a bad status, an empty body or
// unreadable data. emojiTask relies on that null to take the placeholder overlay away again.
QCoro::Task<QImage> loadStorySticker(QString address) {
    QString plain = address.toLower();
    // The query is cut off and the case folded just for the test of the ending, so "cat.SVG?v=2"
    // counts as SVG. The request itself uses the address as given.
    if (const qsizetype q = plain.indexOf(u'?'); q >= 0) plain = plain.left(q);
    const bool svg = plain.endsWith(QLatin1String(".svg"));
    const QUrl url(AppConfig::absChat(address.trimmed()));
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) co_return QImage();
    HttpRequest req;
    req.url = url;
    // The session's headers are added only for addresses that AppConfig approves; a sticker from
    // elsewhere is requested without them.
    if (AppConfig::mayCarryChatToken(url)) req.headers = Api::I().headers();
    req.connectTimeout = StoryEditorScreen::kStickerLimit;
    req.receiveTimeout = StoryEditorScreen::kStickerLimit;
    req.maxResponseBytes = 8LL * 1024 * 1024;
    // Shared by the request and the timer's lambda, so whichever finishes last still has a valid
    // token.
    auto cancel = std::make_shared<CancelToken>();
    req.cancel = cancel;
    // Nothing after 20 s is nothing at all.
    framework::Timer limit([cancel] { cancel->cancel(); });
    limit.start(StoryEditorScreen::kStickerLimit);
    HttpResponse response;
    try {
        auto sending = Api::I().http().send(std::move(req));
        response = co_await std::move(sending);
    } catch (...) {
        co_return QImage();
    }
    limit.stop();
    if (response.status < 200 || response.status > 299 || response.body.isEmpty()) co_return QImage();
    if (svg) {
        QSvgRenderer renderer(response.body);
        const QSizeF natural = renderer.defaultSize();
        if (!renderer.isValid() || natural.isEmpty()) co_return QImage();
        // Scales the longer side to 512 px: a 100 by 50 drawing gets the factor 5.12 and becomes
        // 512 by 256. The lower bound of 1 matters for very thin drawings; 2000 by 1 would
        // otherwise round to a height of 0 and give a null image.
        const double scale = 512.0 / std::max(natural.width(), natural.height());
        QImage out(std::max(1, int(std::lround(natural.width() * scale))), std::max(1, int(std::lround(natural.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is cleared before the drawing, which may
        // leave parts uncovered.
        out.fill(Qt::transparent);
        QPainter p(&out);
        renderer.render(&p);
        // Painting has to end before the image is handed out.
        p.end();
        co_return out;
    }
    // fromData gives a null image for data it cannot read, and the copy of a null image is null as
    // well, so this failure reaches the caller like the others.
    const QImage first = QImage::fromData(response.body);
    co_return first.copy();
}

} // namespace zelto
