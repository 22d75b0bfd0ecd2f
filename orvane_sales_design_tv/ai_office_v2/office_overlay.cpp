// The office overlay: the loading and error screen, the head-up display and
// the camera modes (free, floor and room) with their stored preferences.

#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "framework/task.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane_sales_design_tv {

namespace {

// Background and text colours go in pairs: the lit pair marks the chosen camera button, the dim
// pair the others and the plain round buttons.
const QString kLit = QStringLiteral("#FFB347");
const QString kLitText = QStringLiteral("#2A1A06");
const QString kDim = QStringLiteral("#2C2541");
const QString kDimText = QStringLiteral("#D8D2EA");
const QString kFontFamilies =
    QStringLiteral("'Inter', 'Noto Sans JP', 'Noto Sans CJK JP', sans-serif");

// True only for a real boolean true. A number, a text such as "true", a missing key or a block
// that is not an object counts as false.
bool isTrue(const Json &block, const char *key) {
    if (!block.is_object())
        return false;
    const auto it = block.find(key);
    return it != block.end() && it->is_boolean() && it->get<bool>();
}

// Gives an empty object also when the value exists but is not an object, so the result can be
// searched straight away. The reference points into the block and must not outlive it.
const Json &sub(const Json &block, const char *key) {
    static const Json empty = Json::object();
    if (!block.is_object())
        return empty;
    const auto it = block.find(key);
    return it != block.end() && it->is_object() ? *it : empty;
}

// Style sheet length in whole pixels, never below 1, so thin borders survive a small scale: 14 *
// 0.72 = 10.08 becomes 10px.
QString px(double v) { return QString::number(std::max(1, int(std::lround(v)))) + QStringLiteral("px"); }

QPushButton *flatButton(QWidget *parent, const QString &name, const QString &text, const QString &style) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus away from the widget that has it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(style);
    return b;
}

} // namespace

// The width counts for no more than 1.6 times the height, so a wide but low window does not get
// oversized controls. 1920 by 1080 gives 1728 / 1100, capped to 1.25; 390 by 844 gives 0.35,
// raised to 0.72.
double v3UiScale(QSizeF size) {
    return std::clamp(std::min(size.width(), 1.6 * size.height()) / 1100, 0.72, 1.25);
}

// Height of one row. It is rounded here, before hudHeight() multiplies it by the number of rows:
// at 0.72 a row is 35 and two are 70.
int v3HudHeight(double s) { return int(std::lround(48 * s)); }

// Boxes are left, top, right and bottom in tiles, not sizes. An unknown key, like the key for all
// floors, gives the whole world.
V3Box v3FloorBox0(const QString &key, const OWorld &world) {
    const double W = world.W;
    if (key == QLatin1String("1"))
        return {0, 1, 79, 50};
    if (key == QLatin1String("2"))
        return {80, 1, 127, 50};
    // With upper floors in the world the box has to stop two tiles after the fab's end; without
    // them it runs to the world's right edge.
    if (key == QLatin1String("fab"))
        return {128, 1, world.uppers.empty() ? W : double(world.fab.x1 + 2), 51};
    if (key == QLatin1String("yard"))
        return {0, 50, W, 72};
    return {0, 0, W, 72};
}

// The world's own upper floors are searched first, by their level as text. A stored level that
// this world does not have ends in v3FloorBox0 and shows everything.
V3Box v3FloorBox(const QString &key, const OWorld &world) {
    for (const OUpper &u : world.uppers)
        if (QString::number(u.level) == key)
            return {double(u.x0 - 1), 1, double(u.x0 + u.width), 50};
    return v3FloorBox0(key, world);
}

// The part of the view left for the picture between the controls. A selection needs a deeper strip
// at the top: in a view of 1000 by 700 the area is 984 by 588 without one and 984 by 502 with one.
QRectF v3FreeArea(QSizeF size, bool selected) {
    const double top = selected ? 150 : 64;
    return QRectF(QPointF(8, top), QPointF(size.width() - 8, size.height() - 48));
}

QString v3FloorLabel(const QString &floor) {
    QString glyph;
    if (floor == QLatin1String("1") || floor == QLatin1String("2") || floor == QLatin1String("3") ||
        floor == QLatin1String("4"))
        glyph = floor;
    else if (floor == QLatin1String("fab"))
        glyph = QStringLiteral("工");
    else if (floor == QLatin1String("yard"))
        glyph = QStringLiteral("P");
    else
        glyph = QStringLiteral("▣");
    // The floors in this set get the upward arrow, any other key the downward one.
    static const QSet<QString> up{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("fab")};
    return glyph + (up.contains(floor) ? QStringLiteral("▲") : QStringLiteral("▼"));
}

// The share of boot steps done, counted over the known list so that other entries in the state do
// not matter. An error counts as complete: the building is fully lit while the message shows.
double v3LoadProgress(const V3State &state, const QString &error) {
    if (!error.isEmpty())
        return 1;
    int done = 0;
    for (const QString &step : kOfficeBootSteps)
        done += state.steps.contains(step) ? 1 : 0;
    return done / double(kOfficeBootSteps.size());
}

// The building has 4 by 4 windows: half the progress lights 8, and 0.4 gives 6.4, so 6. Values
// outside 0 to 1 are clamped first.
int v3LitWindows(double p) { return int(std::lround(std::clamp(p, 0.0, 1.0) * 16)); }

// Picks a phrase by the second of the minute, a new one every three seconds: with two phrases,
// second 4 gives index 1 and second 6 index 0 again. Blank pieces between the bars are dropped,
// and a text with none left gives an empty string.
QString v3Phrase(const QString &phrases, int second) {
    QStringList pieces;
    for (const QString &piece : phrases.split(QLatin1Char('|')))
        if (!piece.trimmed().isEmpty())
            pieces << piece;
    if (pieces.isEmpty())
        return {};
    return pieces[(second / 3) % pieces.size()];
}

// Japan keeps nine hours ahead of UTC all year, so a fixed offset is enough and the machine's own
// time zone does not matter: 23:30 UTC reads 08:30.
QString v3JapanClock(const QDateTime &at) {
    return at.toUTC().addSecs(9 * 3600).toString(QStringLiteral("HH:mm"));
}

// ---- the building drawing ----

V3Building::V3Building(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("office-building"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void V3Building::setProgress(double p) {
    // The same value again causes no repaint, so callers may set it as often as they like.
    if (p == p_)
        return;
    p_ = p;
    update();
}

// Draws on a grid of 16 units a side, so the picture scales with the widget. Windows light up from
// the top left, row by row: with 6 lit, the top row and two of the next. The grid starts at 3 and
// steps by 2.6, so the last column ends at 12.4, inside the wall that ends at 14.
void V3Building::paintBuilding(QPainter &p, double side, double progress) {
    const double u = side / 16;
    p.fillRect(QRectF(2 * u, 3 * u, 12 * u, 12 * u), QColor(0x3A, 0x31, 0x50));
    p.fillRect(QRectF(u, 2 * u, 14 * u, 1.2 * u), QColor(0x6B, 0x5E, 0x86));
    const int lit = v3LitWindows(progress);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.fillRect(QRectF((3 + 2.6 * c) * u, (4.2 + 2.6 * r) * u, 1.6 * u, 1.6 * u),
                       r * 4 + c < lit ? QColor(0xFF, 0xD0, 0x8A) : QColor(0x1C, 0x18, 0x28));
}

void V3Building::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The shorter side is used, so the building stays square in any widget.
    paintBuilding(p, std::min(width(), height()), std::max(0.0, p_));
}

// ---- the overlay ----

OfficeOverlay::OfficeOverlay(AiOfficeV2View &view) : QObject(&view), view_(view) {
    // The loading screen is made once and kept; buildLoading() later finds its parts by their
    // object names and fills them in. Renaming one here without the other leaves that code with a
    // null pointer.
    loading_ = new QWidget(&view);
    loading_->setObjectName(QStringLiteral("office-loading"));
    loading_->setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(loading_);
    // Together with the stretch after the column this keeps it in the vertical middle.
    outer->addStretch(1);
    auto *column = new QWidget(loading_);
    column->setObjectName(QStringLiteral("office-loading-column"));
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    building_ = new V3Building(column);
    col->addWidget(building_, 0, Qt::AlignHCenter);
    auto *title = new QLabel(column);
    title->setObjectName(QStringLiteral("office-title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    auto *retry = flatButton(column, QStringLiteral("office-retry"), QString(), QString());
    QObject::connect(retry, &QPushButton::clicked, &view, &AiOfficeV2View::retry);
    col->addWidget(retry, 0, Qt::AlignHCenter);
    auto *bar = new QProgressBar(column);
    bar->setObjectName(QStringLiteral("office-progress"));
    // A thousand steps, so the progress moves in tenths of a percent.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    col->addWidget(bar);
    auto *phrase = new QLabel(column);
    phrase->setObjectName(QStringLiteral("office-phrase"));
    phrase->setAlignment(Qt::AlignCenter);
    col->addWidget(phrase);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    layout();
}

void OfficeOverlay::layout() {
    // A new size is a new scale (and maybe the toggle's labels): built anew.
    if (view_.size() != builtFor_) {
        // The call ends in layout() again with the new size noted, so the nested call takes the
        // other path and this one has nothing left to do.
        rebuild();
        return;
    }
    loading_->setGeometry(view_.rect());
    // The bar exists only once buildHud() has run.
    if (hud_)
        hud_->setGeometry(0, 0, view_.width(), hudHeight());
    placeCard();
    placeFeed();
}

// Depends on the row count that buildHud() last settled on, so it is right only after the bar has
// been built for the present size.
int OfficeOverlay::hudHeight() const { return hudRows_ * v3HudHeight(v3UiScale(view_.size())); }

void OfficeOverlay::rebuild() {
    ++rebuilds_;
    // Noted before anything else, since layout() at the end compares it with the view's size and
    // would otherwise start the rebuild over again.
    builtFor_ = view_.size();
    const double s = v3UiScale(view_.size());
    buildLoading(s);
    buildHud(s);
    buildCard(s);
    buildFeed(s);
    layout();
}

// Brings the loading screen up to date, or hides it once the view is ready. When hidden, its texts
// are left as they were.
void OfficeOverlay::buildLoading(double s) {
    const bool show = !view_.ready();
    loading_->setVisible(show);
    if (!show)
        return;
    // Kept beneath the view's other children, so the bar with its way back stays within reach
    // while loading.
    loading_->lower();
    const auto &st = view_.state();
    const QString base = QStringLiteral("color: #F2F0E6; font-family: %1; font-size: %2;").arg(kFontFamilies, px(15 * s));
    loading_->setStyleSheet(QStringLiteral("#office-loading { background: #14111F; } QLabel { %1 }").arg(base));
    // At most 420·s wide; fixed, so that a wrapped title knows its width.
    const int columnWidth = std::max(1, std::min(int(420 * s), view_.width() - 24));
    // The 24 taken off the view's width leave 12 pixels on each side: a view 300 wide at scale
    // 0.72 gets a column of 276, not 302.
    loading_->findChild<QWidget *>(QStringLiteral("office-loading-column"))->setFixedWidth(columnWidth);

    const double p = v3LoadProgress(st.v3State, st.error);
    building_->setFixedSize(int(96 * s), int(96 * s));
    building_->setProgress(p);

    auto *title = loading_->findChild<QLabel *>(QStringLiteral("office-title"));
    // An error takes the title's place. Otherwise the title comes from the loaded texts, and until
    // they hold it a fixed word stands in.
    QString text = st.error;
    if (text.isEmpty()) {
        const auto &table = view_.texts().texts();
        const auto it = table.find("ov3_load_title");
        text = it != table.end() ? jsonText(*it) : QStringLiteral("Office");
    }
    title->setText(text);
    title->setStyleSheet(QStringLiteral("font-size: %1; font-weight: 600;").arg(px(17 * s)));
    // The column is laid out by its size hint, which a wrapped label gives
    // for one line: it asks for the height of all its lines at its width.
    title->ensurePolished();
    // Measured after the style sheet is applied, because the height depends on the font size it
    // sets.
    title->setMinimumHeight(title->heightForWidth(columnWidth));

    auto *retry = loading_->findChild<QPushButton *>(QStringLiteral("office-retry"));
    // No retry is offered when access is refused, as a second try would meet the same answer. The
    // case is recognised by the translated message inside the error text.
    const bool withRetry = !st.error.isEmpty() && !st.error.contains(view_.tr(QStringLiteral("ov3_app_forbidden")));
    retry->setText(view_.tr(QStringLiteral("ov3_app_retry")));
    retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #FFB347;"
                                        " font-weight: 600; font-size: %1; padding: %2; }")
                             .arg(px(15 * s), px(6 * s)));
    retry->setVisible(withRetry);

    auto *bar = loading_->findChild<QProgressBar *>(QStringLiteral("office-progress"));
    bar->setValue(int(std::lround(p * 1000)));
    bar->setFixedHeight(int(std::lround(6 * s)));
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #2C2541; border: none; border-radius: %1; }"
                                      " QProgressBar::chunk { background: #FFB347; border-radius: %1; }")
                           .arg(px(3 * s)));
    // With an error the progress reads as 1, so a bar left visible would look like a finished
    // load.
    bar->setVisible(st.error.isEmpty());

    auto *phrase = loading_->findChild<QLabel *>(QStringLiteral("office-phrase"));
    QString phrases;
    const auto &table = view_.texts().texts();
    if (const auto it = table.find("ov3_phrases"); it != table.end())
        phrases = jsonText(*it);
    // Taken from the wall clock, so building the screen again does not start the phrases from the
    // first one.
    const QString shown = v3Phrase(phrases, framework::Clock::I().wallNow().time().second());
    phrase->setText(shown);
    phrase->setStyleSheet(QStringLiteral("color: #B9B2CF; font-size: %1;").arg(px(13 * s)));
    phrase->setVisible(st.error.isEmpty() && !shown.isEmpty());
}

// Makes one small box of icon, value and optional caption. The name goes into the object names, so
// it must be unique within the bar and fit for use in a style sheet selector.
QWidget *OfficeOverlay::chip(QWidget *parent, const QString &name, const QString &icon, const QString &value,
                             const QString &caption, const QString &colour, double s, bool warn) {
    auto *c = new QWidget(parent);
    c->setObjectName(QStringLiteral("office-chip-") + name);
    c->setAttribute(Qt::WA_StyledBackground);
    // The style below is built from the flag directly; the property only lets other code read the
    // state.
    c->setProperty("warn", warn);
    // The selector names this widget, so background and border do not spread to the labels inside.
    c->setStyleSheet(QStringLiteral("#office-chip-%1 { background: rgba(20, 17, 31, 210); border: 1px solid %2;"
                                    " border-radius: %3; }")
                         .arg(name, warn ? QStringLiteral("#FF6B5A") : QStringLiteral("rgba(255, 255, 255, 30)"),
                              px(10 * s)));
    auto *row = new QHBoxLayout(c);
    row->setContentsMargins(int(8 * s), int(3 * s), int(8 * s), int(3 * s));
    row->setSpacing(int(5 * s));
    auto *i = new QLabel(icon, c);
    i->setStyleSheet(QStringLiteral("color: %1; font-size: %2;").arg(colour, px(14 * s)));
    row->addWidget(i);
    auto *v = new QLabel(value, c);
    v->setObjectName(QStringLiteral("office-chip-%1-value").arg(name));
    v->setStyleSheet(QStringLiteral("color: #FFFFFF; font-weight: 700; font-size: %1;").arg(px(14 * s)));
    row->addWidget(v);
    if (!caption.isEmpty()) {
        auto *k = new QLabel(caption, c);
        k->setObjectName(QStringLiteral("office-chip-%1-caption").arg(name));
        k->setStyleSheet(QStringLiteral("color: #B9B2CF; font-size: %1;").arg(px(11 * s)));
        row->addWidget(k);
    }
    return c;
}

// Throws the whole bar away and builds it from the present state, so the buttons need no updating
// of their own. Items are first collected in order, then measured, and only then placed in one row
// or two. Changes to the state show up with the next build.
void OfficeOverlay::buildHud(double s) {
    if (hud_) {
        // Later: the press being handled may be one of its buttons'. Out of
        // the view at once, so that only the new one is found.
        hud_->hide();
        hud_->setParent(nullptr);
        hud_->deleteLater();
    }
    auto &st = view_.state();
    hud_ = new QWidget(&view_);
    hud_->setObjectName(QStringLiteral("office-hud"));
    hud_->setAttribute(Qt::WA_StyledBackground);
    hud_->setStyleSheet(QStringLiteral("#office-hud { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                       " stop:0 rgba(20, 17, 31, 230), stop:1 rgba(20, 17, 31, 0)); }"
                                       " QWidget { font-family: %1; color: #F2F0E6; font-size: %2; }")
                            .arg(kFontFamilies, px(15 * s)));
    // The bar's items in their order; the camera's (toggle and floors) go
    // to a second row when the bar is too narrow for all of them.
    struct Item {
        // Gathered instead of added to a layout at once, because the number of rows is known only
        // when all widths are.
        QWidget *widget;
        int stretch;
        bool camera;
    };
    std::vector<Item> items;
    const auto add = [&items](QWidget *w, int stretch = 0, bool camera = false) { items.push_back({w, stretch, camera}); };
    // A template for round buttons: background, text colour, corner radius, diameter and font
    // size. The radius is half the diameter, 14 to 28, which makes the circle; changing one means
    // changing the other.
    const QString round = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3;"
                                         " min-width: %4; max-width: %4; min-height: %4; max-height: %4;"
                                         " font-size: %5; font-weight: 600; padding: 0; }");
    const QString plain = round.arg(kDim, kDimText, px(14 * s), px(28 * s), px(13 * s));

    // The way back.
    if (view_.host().onBack) {
        auto *back = flatButton(hud_, QStringLiteral("office-back"), QStringLiteral("←"), plain);
        // Using the view as context ends the connection with it. The callback is checked again at
        // the click, since the host may have cleared it after the bar was built.
        QObject::connect(back, &QPushButton::clicked, &view_, [v = &view_] {
            if (v->host().onBack)
                v->host().onBack();
        });
        add(back);
    }

    // The chips, in a row that scrolls sideways.
    auto *scroll = new QScrollArea(hud_);
    scroll->setObjectName(QStringLiteral("office-chips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row of chips fill the area when there is room and keep its own minimum width when
    // there is not.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent; setWidget() below passes it to the scroll area, which then owns it.
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(int(6 * s));
    const OV3Layer *v3 = st.v3Layer.get();
    if (v3 && isTrue(v3->vps, "available")) {
        const OV3VpsCounts c = v3->vpsCounts();
        // Any one of the three is enough for the warning border: stale data, a paused freio or an
        // exhausted quota.
        const bool warn = isTrue(v3->vps, "stale") || isTrue(sub(v3->vps, "freio"), "paused") ||
                          isTrue(sub(v3->vps, "quota"), "exhausted");
        chipRow->addWidget(chip(chips, QStringLiteral("vps"), QStringLiteral("▤"),
                                QStringLiteral("%1/%2").arg(c.used).arg(c.total),
                                c.queued == 0 ? QStringLiteral("VPS")
                                              : view_.tr(QStringLiteral("hud_queue")) + QLatin1Char(' ') +
                                                    QString::number(c.queued),
                                QStringLiteral("#FF9F43"), s, warn));
    }
    if (v3 && isTrue(v3->builds, "available")) {
        // Copied into a map because reading a missing key there gives 0, so an incomplete list of
        // totals still makes a chip.
        std::map<QString, int> t;
        for (const auto &[k, v] : v3->buildTotals())
            t[k] = v;
        chipRow->addWidget(chip(chips, QStringLiteral("builds"), QStringLiteral("⚒"),
                                QStringLiteral("%1/%2").arg(t[QStringLiteral("u")]).arg(t[QStringLiteral("t")]),
                                view_.tr(QStringLiteral("ov3_build_chip")), QStringLiteral("#FFB347"), s,
                                t[QStringLiteral("m")] < t[QStringLiteral("mt")]));
    }
    int working = 0, onsite = 0;
    if (st.sim) {
        // Distinct agents are counted, not entries; one without a uid, or with a null one, is left
        // out.
        QSet<QString> uids;
        const Json &live = st.sim->live;
        if (live.is_object())
            if (const auto it = live.find("working"); it != live.end() && it->is_array())
                for (const Json &w : *it)
                    if (w.is_object())
                        if (const auto u = w.find("agent_uid"); u != w.end() && !u->is_null())
                            uids.insert(jsonText(*u));
        working = int(uids.size());
        for (const OActorPtr &a : st.sim->actors)
            if (a && a->kind == QLatin1String("person") && !isTrue(a->data, "offClock"))
                ++onsite;
    }
    chipRow->addWidget(chip(chips, QStringLiteral("working"), QStringLiteral("♨"), QString::number(working),
                            view_.tr(QStringLiteral("hud_working")), QStringLiteral("#FF9F43"), s, false));
    chipRow->addWidget(chip(chips, QStringLiteral("onsite"), QStringLiteral("☺"), QString::number(onsite),
                            view_.tr(QStringLiteral("hud_onsite")), QStringLiteral("#F2C14E"), s, false));
    // Shown on demand: the button at the end of the bar flips the flag.
    if (st.v3State.showFps) {
        const AiFrameClock &c = *st.clock;
        chipRow->addWidget(chip(chips, QStringLiteral("fps"), QStringLiteral("◔"), QString::number(c.fps, 'f', 0),
                                QStringLiteral("FPS · %1/%2 ms")
                                    .arg(QString::number(c.buildP90, 'f', 1), QString::number(c.rasterP90, 'f', 1)),
                                QStringLiteral("#5AF27A"), s, false));
    }
    chipRow->addStretch(1);
    scroll->setWidget(chips);
    // The one item with a stretch. It takes whatever width the others leave and scrolls inside it,
    // which is why it is left out of the sum below.
    add(scroll, 1);

    // The camera toggle.
    auto *toggle = new QWidget(hud_);
    toggle->setObjectName(QStringLiteral("office-cam"));
    toggle->setToolTip(view_.tr(QStringLiteral("ov3_cam_t")));
    auto *seg = new QHBoxLayout(toggle);
    seg->setContentsMargins(0, 0, 0, 0);
    seg->setSpacing(int(2 * s));
    // Measured in plain pixels, not scaled. Below 900 the buttons show icons alone.
    const bool labels = view_.width() >= 900;
    static const std::pair<const char *, const char *> kModes[] = {{"free", "✋"}, {"floor", "🏢"}, {"room", "▦"}};
    for (const auto &[mode, icon] : kModes) {
        const QString m = QString::fromLatin1(mode);
        // Follows the preference and not the present mode: after _v3ToFree() the chosen button
        // stays lit although the camera is free.
        const bool lit = st.v3State.camPref == m;
        QString text = QString::fromUtf8(icon);
        if (labels)
            text += QLatin1Char(' ') + view_.tr(QStringLiteral("ov3_cam_") + m);
        auto *b = flatButton(toggle, QStringLiteral("office-cam-") + m, text,
                             QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3;"
                                            " padding: %4 %5; font-size: %6; font-weight: 600; }")
                                 .arg(lit ? kLit : kDim, lit ? kLitText : kDimText, px(8 * s), px(4 * s), px(8 * s),
                                      px(13 * s)));
        b->setProperty("lit", lit);
        // Keeps the layout from squeezing the button until its text is cut off.
        b->setMinimumWidth(b->sizeHint().width());
        // The mode is captured by value, as the loop's variable is gone by the time of the click.
        QObject::connect(b, &QPushButton::clicked, &view_, [v = &view_, m] { v->_v3SetCam(m); });
        seg->addWidget(b);
    }
    add(toggle, 0, true);

    // The floor selector.
    auto *floorLabel = new QLabel(v3FloorLabel(st.v3State.floor), hud_);
    floorLabel->setObjectName(QStringLiteral("office-floor-label"));
    floorLabel->setStyleSheet(QStringLiteral("font-family: monospace; font-size: %1; color: #D8D2EA;").arg(px(12 * s)));
    add(floorLabel, 0, true);
    // Upper floors come from the world, so before it is loaded the selector has five buttons: two
    // floors, the fab, the yard and all.
    std::vector<std::pair<QString, QString>> floors{{QStringLiteral("1"), QStringLiteral("1F")},
                                                    {QStringLiteral("2"), QStringLiteral("2F")}};
    if (st.world)
        for (const OUpper &u : st.world->uppers)
            floors.emplace_back(QString::number(u.level), QString::number(u.level) + QStringLiteral("F"));
    floors.emplace_back(QStringLiteral("fab"), QStringLiteral("工"));
    floors.emplace_back(QStringLiteral("yard"), QStringLiteral("P"));
    floors.emplace_back(QStringLiteral("all"), QStringLiteral("▣"));
    for (const auto &[key, text] : floors) {
        // Lit only in floor mode; in free and room mode no floor button is marked.
        const bool lit = st.v3State.camMode == QLatin1String("floor") && st.v3State.floor == key;
        auto *b = flatButton(hud_, QStringLiteral("office-floor-") + key, text,
                             round.arg(lit ? kLit : kDim, lit ? kLitText : kDimText, px(14 * s), px(28 * s), px(12 * s)));
        b->setProperty("lit", lit);
        if (lit) {
            // The soft glow around the lit floor.
            b->setStyleSheet(b->styleSheet() + QStringLiteral(" QPushButton { border: %1 solid rgba(255, 179, 71, 110); }")
                                                   .arg(px(2 * s)));
        }
        QObject::connect(b, &QPushButton::clicked, &view_, [v = &view_, key] { v->_v3Floor(key, 0.5); });
        add(b, 0, true);
    }

    // The clock in Japan.
    auto *lcd = new QLabel(v3JapanClock(framework::Clock::I().wallNow()), hud_);
    // The time is a fixed text taken when the bar is built; it moves on with the next build.
    lcd->setObjectName(QStringLiteral("office-lcd"));
    lcd->setStyleSheet(QStringLiteral("QLabel { font-family: monospace; color: #5AF27A; background: #0B0A12;"
                                      " border: 1px solid #2C2541; border-radius: %1; padding: %2 %3; font-size: %4;"
                                      " font-weight: 700; }")
                           .arg(px(4 * s), px(2 * s), px(6 * s), px(14 * s)));
    add(lcd);

    // The bell: the office's notification preferences.
    if (view_.source()) {
        // Offered only with a data source.
        auto *bell = flatButton(hud_, QStringLiteral("office-bell"), QStringLiteral("🔔"), plain);
        bell->setToolTip(view_.tr(QStringLiteral("ov3_bell")));
        QObject::connect(bell, &QPushButton::clicked, &view_, [v = &view_] { v->_v3PushSheet(); });
        add(bell);
    }

    // The status dot: live data and the overlay's documents both arriving.
    const bool good = st.online && !st.v3Failed && !(v3 && v3->failed);
    auto *dot = new QLabel(hud_);
    dot->setObjectName(QStringLiteral("office-status"));
    // A layer that is not there yet does not spoil the state; one that reports a failure does.
    dot->setProperty("good", good);
    dot->setFixedSize(int(std::lround(8 * s)), int(std::lround(8 * s)));
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2;")
                           .arg(good ? QStringLiteral("#5AF27A") : QStringLiteral("#F59E0B"), px(4 * s)));
    add(dot);

    auto *fps = flatButton(hud_, QStringLiteral("office-fps"), QStringLiteral("ⓘ"), plain);
    fps->setToolTip(QStringLiteral("FPS"));
    QObject::connect(fps, &QPushButton::clicked, &view_, [v = &view_] {
        // Goes through setStateV3(), which runs the interface's tick and a repaint after the
        // change.
        v->setStateV3([v] { v->state().v3State.showFps = !v->state().v3State.showFps; });
    });
    add(fps);

    const int spacing = int(8 * s);
    // Starts with the two side margins, then adds the width and one gap for each item that does
    // not stretch. At scale 1 the total plus 90 must fit the view, or the camera items move to a
    // second row.
    int fixed = 2 * int(8 * s);
    for (const Item &item : items) {
        // Applies the style sheet first, because the size hint depends on the font and padding it
        // sets.
        item.widget->ensurePolished();
        if (item.stretch == 0)
            fixed += item.widget->sizeHint().width() + spacing;
    }
    // Room for at least a chip or two beside the fixed items, or two rows.
    hudRows_ = fixed + int(90 * s) > view_.width() ? 2 : 1;
    auto *rows = new QVBoxLayout(hud_);
    rows->setContentsMargins(int(8 * s), int(6 * s), int(8 * s), int(6 * s));
    rows->setSpacing(int(12 * s));
    auto *bar = new QHBoxLayout;
    bar->setSpacing(spacing);
    rows->addLayout(bar);
    // Points to the first row unless a second is needed, so the loop below serves both cases and
    // keeps the items in order.
    QHBoxLayout *camera = bar;
    if (hudRows_ == 2) {
        camera = new QHBoxLayout;
        camera->setSpacing(spacing);
        rows->addLayout(camera);
    }
    for (const Item &item : items)
        (item.camera ? camera : bar)->addWidget(item.widget, item.stretch);
    // Holds the camera buttons at the left of their own row.
    if (camera != bar)
        camera->addStretch(1);

    // Has to follow the choice of rows, from which hudHeight() is computed.
    hud_->setGeometry(0, 0, view_.width(), hudHeight());
    // A child added to a window already on screen stays hidden until it is shown.
    hud_->show();
    hud_->raise();
}

// ---- the camera modes, on the view ----

void AiOfficeV2View::setStateV3(const std::function<void()> &change) {
    // The change comes first, so that both the tick and the repaint see the new state.
    change();
    _uiTick();
    update();
}

// A selected actor or room brings the deeper top strip. Callers must therefore settle the
// selection before they frame anything.
QRectF AiOfficeV2View::_v3Free() const {
    return v3FreeArea(s_.viewSize, s_.v3State.selActor || s_.v3State.selRoom);
}

// Stores one preference without waiting for it; the key gets the prefix "office." here, so callers
// pass the bare name. Without a data source the choice lasts as long as the state in memory.
void AiOfficeV2View::_v3SavePref(const QString &key, const QString &value) {
    if (!source_)
        return;
    // Everything is handed over as parameters by value and nothing is captured: the coroutine can
    // go on after this function has returned, and its copy of the shared pointer keeps the source
    // alive until then.
    framework::detach(
        [](std::shared_ptr<OfficeDataSource> src, QString k, QString v) -> QCoro::Task<void> {
            try {
                co_await src->prefSet(k, v);
            } catch (...) {
                // A preference that does not store changes nothing on screen.
            }
        }(source_, QStringLiteral("office.") + key, value),
        QStringLiteral("office preference"));
}

// Finds the zoom at which the box and its margin, both in tiles, fit the free area, and the camera
// position that puts the box in that area's centre. It then either jumps there or sets up a glide
// that other code carries out. The smaller of the two ratios is taken, so the box fits in both
// directions.
void AiOfficeV2View::_v3Frame0(const V3Box &box, double duration, double margin, double maxZ) {
    const QRectF f = _v3Free();
    double z = std::min(f.width() / ((box.width() + 2 * margin) * kOTile),
                        f.height() / ((box.height() + 2 * margin) * kOTile));
    // The lower limit takes precedence: a zoom raised to 0.9 of the fitting one is not compared
    // with maxZ afterwards.
    if (z < 0.9 * _fitZ())
        z = 0.9 * _fitZ();
    else
        z = std::min(z, maxZ);
    const double w = s_.viewSize.width(), h = s_.viewSize.height();
    // The camera position is the world point at the view's centre, while the box belongs in the
    // centre of the free area, so the distance between the two is taken off in world units. With a
    // selection in a view 700 high the area's centre is 401, 51 below the middle; at zoom 2 the
    // camera moves up by 25.5.
    const double x = (box.left + box.width() / 2) * kOTile - (f.center().x() - w / 2) / z;
    const double y = (box.top + box.height() / 2) * kOTile - (f.center().y() - h / 2) / z;
    // The glide starts from where the camera is now, so a new move during an old one continues
    // without a jump.
    s_.fromX = s_.camX;
    s_.fromY = s_.camY;
    s_.fromZoom = s_.zoom;
    s_.toX = x;
    s_.toY = y;
    s_.toZoom = z;
    s_.tweenDur = duration;
    if (duration > 0) {
        // Times are read from the frame clock. A start of -1 marks that no glide is running, and
        // the camera is then set at once.
        s_.tweenStart = s_.clock->t;
    } else {
        s_.tweenStart = -1;
        s_.camX = x;
        s_.camY = y;
        s_.zoom = z;
    }
}

// Switches to floor mode and frames the floor. It drops the selection and stops following, so a
// caller that needs a selected room must not come through here.
void AiOfficeV2View::_v3Floor(const QString &key, double duration, bool remember) {
    if (!s_.world)
        return;
    V3State &v = s_.v3State;
    v.camMode = QStringLiteral("floor");
    // Compared before the new key is stored below; afterwards the two would be equal and nothing
    // would be saved.
    if (remember && key != v.floor)
        _v3SavePref(QStringLiteral("floor"), key);
    v.floor = key;
    v.follow = false;
    // Cleared before the framing, because a selection still set would make _v3Free() reserve room
    // for a card that is going away.
    v.selActor.reset();
    v.selRoom = nullptr;
    s_.target.reset();
    _v3Frame0(v3FloorBox(key, *s_.world), duration, 0.5);
    _uiTick();
}

// Frames the room but does not select it. Both callers in this file set selRoom first, so the free
// area already leaves space for the card. The margin is 1.2 tiles on each side and the zoom stops
// at 7.
void AiOfficeV2View::_v3Room(const ORoom &room, double duration) {
    s_.v3State.camMode = QStringLiteral("room");
    s_.v3State.follow = false;
    _v3Frame0(V3Box{double(room.x), double(room.y), double(room.x + room.w), double(room.y + room.h)}, duration, 1.2,
              7);
}

// Remembers the wanted mode and, once there is a world, moves the camera to match. Without a world
// only the preference changes, and _v3CamBoot() acts on it later.
void AiOfficeV2View::_v3SetCam(const QString &mode) {
    V3State &v = s_.v3State;
    v.camPref = mode;
    _v3SavePref(QStringLiteral("cam"), mode);
    if (s_.world) {
        if (mode == QLatin1String("floor")) {
            // The view of all floors is no single floor, so the first one is taken instead.
            _v3Floor(v.floor == QLatin1String("all") ? QStringLiteral("1") : v.floor, 0.45);
        } else if (mode == QLatin1String("room")) {
            // The selected room is preferred; without one the room under the middle of the view is
            // used.
            ORoom *room = v.selRoom;
            if (!room) {
                const QPointF c = toWorld(QPointF(s_.viewSize.width() / 2, s_.viewSize.height() / 2));
                const int tx = int(std::floor(c.x() / kOTile)), ty = int(std::floor(c.y() / kOTile));
                // The limits are tested before the grid is indexed, since the middle of the view
                // can lie outside the world.
                if (tx >= 0 && tx < s_.world->W && ty >= 0 && ty < kOWorldH && s_.world->inGrid(tx, ty))
                    room = s_.world->room[std::size_t(s_.world->idx(tx, ty))];
                // Corridors and the yard are entries in the grid but not rooms to frame.
                if (room && (room->corridor || room->yard))
                    room = nullptr;
            }
            // With no room found, the preference stays on room while the camera and its present
            // mode are left alone.
            if (room) {
                v.selRoom = room;
                v.roomKey = room->key;
                _v3SavePref(QStringLiteral("room"), room->key);
                _v3Room(*room, 0.45);
            }
        } else if (mode == QLatin1String("free")) {
            // The camera stays where it is; only the mode changes.
            v.camMode = QStringLiteral("free");
        }
    }
    _uiTick();
}

// Ends the selection. In floor and room mode the camera glides back to the current floor, which
// also refits it to the larger free area; in free mode it does not move. The stored camera
// preference is untouched.
void AiOfficeV2View::_v3CloseCard() {
    V3State &v = s_.v3State;
    v.selActor.reset();
    v.selRoom = nullptr;
    v.follow = false;
    s_.target.reset();
    if (v.camMode != QLatin1String("free"))
        _v3Floor(v.floor, kSelectGlide);
    _uiTick();
}

// Leaves a fixed mode without changing the preference, so the next start still uses the mode that
// was chosen. Following stops even when the camera is free already, hence its place before the
// early return.
void AiOfficeV2View::_v3ToFree() {
    V3State &v = s_.v3State;
    v.follow = false;
    if (v.camMode == QLatin1String("free"))
        return;
    v.camMode = QStringLiteral("free");
    _uiTick();
}

// Sets the first camera position from the stored preferences, without a glide. It needs the world
// and does nothing before that is loaded.
void AiOfficeV2View::_v3CamBoot() {
    if (!s_.world)
        return;
    V3State &v = s_.v3State;
    // A remembered room that this world no longer has leaves the pointer null, and the start falls
    // back to a floor.
    ORoom *room = v.camPref == QLatin1String("room") && !v.roomKey.isEmpty() ? s_.world->roomByKey(v.roomKey) : nullptr;
    if (room) {
        // Selected before the framing, so the free area takes the card into account.
        v.selRoom = room;
        _v3Room(*room, 0);
    } else {
        const bool free = v.camPref == QLatin1String("free");
        // Free mode starts from the view of everything. Nothing is saved here, otherwise each such
        // start would replace the stored floor with all.
        _v3Floor(free ? QStringLiteral("all") : v.floor, 0, false);
        // Comes after _v3Floor(), which has just set the mode to floor.
        if (free)
            v.camMode = QStringLiteral("free");
    }
    _uiTick();
}

} // namespace orvane_sales_design_tv
