#pragma once
// The office overlay over the canvas: the loading and error screen with its
// building drawing, and the head-up display along the top edge (back arrow,
// chips, camera toggle, floor buttons, Japan-time clock, status dot and the
// FPS toggle). Both rebuild only when the view ticks its UI counter.
//
// Children for widget tests: "office-loading", "office-building",
// "office-title", "office-progress", "office-phrase", "office-retry",
// "office-hud", "office-back", "office-chip-vps" / "-builds" / "-working" /
// "-onsite" / "-fps" (each with "-value" and "-caption" labels),
// "office-cam-free" / "-floor" / "-room", "office-floor-label",
// "office-floor-<key>", "office-lcd", "office-status", "office-fps".

#include <QDateTime>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace orvane_sales_design_tv {

class AiOfficeV2View;
class OfficeTexts;
struct OWorld;
struct V3State;

// The overlay's UI scale for a view of `size`.
double v3UiScale(QSizeF size);
// Height of one row of the head-up display at scale `s`.
int v3HudHeight(double s);

// A box in tiles.
struct V3Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    friend bool operator==(const V3Box &, const V3Box &) = default;
};
// The box of a floor key: an upper floor of that level, else the fixed boxes.
V3Box v3FloorBox(const QString &key, const OWorld &world);
V3Box v3FloorBox0(const QString &key, const OWorld &world);
// Where framed boxes are centred in a view of `size`.
QRectF v3FreeArea(QSizeF size, bool selected);

// The floor selector's label ("1▼", "工▲", "▣▼", ...).
QString v3FloorLabel(const QString &floor);
// The loading building's progress: 1 with an error, else the share of boot steps done.
double v3LoadProgress(const V3State &state, const QString &error);
// How many of the building's 16 windows are lit at progress `p`.
int v3LitWindows(double p);
// The loading phrase shown at `second` of the minute (empty without phrases).
QString v3Phrase(const QString &phrases, int second);
// Hours and minutes in Japan of the instant `at`.
QString v3JapanClock(const QDateTime &at);

// The building drawing of the loading screen; repaints only when its progress changes.
class V3Building : public QWidget {
public:
    explicit V3Building(QWidget *parent = nullptr);
    void setProgress(double p);
    double progress() const { return p_; }
    // Draws the building on a square of side `side` at the painter's origin.
    static void paintBuilding(class QPainter &p, double side, double progress);

protected:
    void paintEvent(class QPaintEvent *event) override;

private:
    double p_ = -1;
};

// The overlay of one view (made by the view, lives as its child).
class OfficeOverlay : public QObject {
public:
    explicit OfficeOverlay(AiOfficeV2View &view);
    // Lays out for the view's size (called on every resize); a size it was
    // not built for rebuilds it.
    void layout();
    // Rebuilds the loading screen, the head-up display, the card and the feed box.
    void rebuild();
    int rebuilds() const { return rebuilds_; }
    // Height of the head-up display: one bar, or two rows on views too
    // narrow for all of its items in one.
    int hudHeight() const;

private:
    void buildLoading(double s);
    void buildHud(double s);
    void buildCard(double s);
    void buildFeed(double s);
    void placeCard();
    void placeFeed();
    QWidget *chip(QWidget *parent, const QString &name, const QString &icon, const QString &value,
                  const QString &caption, const QString &colour, double s, bool warn);

    AiOfficeV2View &view_;
    QWidget *loading_ = nullptr;
    V3Building *building_ = nullptr;
    QWidget *hud_ = nullptr;
    QWidget *card_ = nullptr;
    QWidget *feed_ = nullptr;
    QSize builtFor_;  // the view's size at the last build
    int hudRows_ = 1;
    int rebuilds_ = 0;
};

} // namespace orvane_sales_design_tv
