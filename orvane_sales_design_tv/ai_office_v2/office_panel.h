#pragma once
// The room panel: the details of the overlay's selection (one actor or one
// room) with a header, a tab bar and the current tab. It never calls the data
// source: every build reads the view's live state, and a 2-second timer
// rebuilds it while the tab shown is "summary" or "now". It keeps the actor
// and the room it was opened with.
//
// Children for widget tests: "office-panel-avatar", "office-panel-kind",
// "office-panel-title", "office-panel-badge", "office-panel-close",
// "office-panel-tab-<key>" (property "current"), "office-panel-content".

#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include "framework/clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace orvane_sales_design_tv {

class AiOfficeV2View;
struct ORoom;

// The map under `key` of `doc`; an empty map when either is not a map.
const Json &v3MapIn(const Json &doc, const char *key);

// One line of the panel's content.
struct V3Line {
    enum class Style { Plain, Dim, Coloured, Section, Heading };
    Style style = Style::Plain;
    QString text;
    QColor colour;  // of a coloured line
    friend bool operator==(const V3Line &, const V3Line &) = default;
};

// What the panel's header says of a selection.
struct V3PanelHead {
    QString label;
    QString title;
};
V3PanelHead v3PanelHead(const AiOfficeV2View &view, const OActor *actor, const ORoom *room);
// The base content of a selection, line by line (sections as a title line
// followed by their lines).
std::vector<V3Line> v3BaseContent(const AiOfficeV2View &view, const OActor *actor, const ORoom *room);
// Which tab set a selection gets, the first case that applies.
enum class V3PanelCase { Presence, VpsTask, ReceptionActor, MachineActor, PlainActor, Server, Lobby, Hub, OtherRoom, Nothing };
V3PanelCase v3PanelCase(const AiOfficeV2View &view, const OActor *actor, const ORoom *room);
// The actors present in `room`, in the simulation's order.
std::vector<OActorPtr> v3InRoom(const AiOfficeV2View &view, const ORoom &room);

class V3ModalBody : public QWidget {
public:
    static constexpr framework::Duration kRefresh{2000};

    V3ModalBody(AiOfficeV2View &view, OActorPtr actor, ORoom *room, std::function<void()> opened,
                QWidget *parent = nullptr);
    ~V3ModalBody() override;

    const QString &currentTab() const { return current_; }
    void setCurrentTab(const QString &key);
    int builds() const { return builds_; }

    // A tab: its key and its content views.
    struct Tab {
        QString key;
        std::vector<QWidget *> views;
    };
    // The tabs of the selection, the base content in those that show it.
    std::vector<Tab> _tabs(const std::vector<V3Line> &base);

    // The building blocks of the tabs. A figure tile is (value, label); an
    // empty place is skipped. Every view is made anew, without a parent.
    using Tile = std::optional<std::pair<QString, QString>>;
    QString tr(const QString &key, const OfficeParams &params = {}) const;
    QWidget *_line(const QString &text, std::optional<QColor> c = std::nullopt, bool dim = false) const;
    QWidget *_sec(const QString &title, const std::vector<QWidget *> &views) const;
    QWidget *_kpis(const std::vector<Tile> &tiles) const;
    // 420 s: "7min"; 3900 s: "1h05"; negative counts as 0.
    static QString _dur(qint64 secs);
    // The Japan clock time of an instant in epoch seconds; "" below 1.
    static QString _hm(qint64 secs);
    QWidget *_recepList() const;

    // The lists: sales, people, tasks, a game's players, and the hourly series.
    QWidget *_sales(const std::vector<Json> &sales) const;
    std::vector<OActorPtr> _inRoom(const ORoom &room) const;
    QWidget *_people(const std::vector<OActorPtr> &actors);
    QWidget *_taskList(bool recent = false);
    QWidget *_gameNow(const Json *game, bool full) const;
    // A series as the documents give it: (label, raw value).
    using RawSeries = std::pair<QString, Json>;
    QWidget *_hours(const std::vector<RawSeries> &series, const QString &caption) const;
    // 24 whole numbers, or nothing when the value is not a list of exactly 24.
    static std::vector<int> _h(const Json &raw);
    std::vector<int> _roomEvHours(const QString &roomKey) const;
    std::vector<int> _agentEvHours(qint64 id) const;

private:
    void build();
    // A tapped row: the panel closes, then the actor becomes the selection.
    void pick(const OActorPtr &actor);
    QWidget *statusLine(const OActor &actor) const;
    QWidget *_tabBar(const std::vector<Tab> &tabs);
    QWidget *lineView(const V3Line &line);

    QPointer<AiOfficeV2View> view_;
    OActorPtr actor_;
    QString roomKey_;  // looked up on every build: a rebuilt world has new rooms
    QString current_ = QStringLiteral("summary");
    framework::Timer refresh_;
    QWidget *content_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    int builds_ = 0;
};

} // namespace orvane_sales_design_tv
