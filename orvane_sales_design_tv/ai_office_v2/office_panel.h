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

#include "orvane_sales_design_tv/office/office_sim.h"

#include "framework/clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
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
// The tab keys of a selection in the order of the tab bar, and the tabs that
// show the base content.
struct V3TabPlan {
    std::vector<QString> keys;
    std::vector<QString> withBase;
};
V3TabPlan v3TabPlan(const AiOfficeV2View &view, const OActor *actor, const ORoom *room);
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

private:
    void build();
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
