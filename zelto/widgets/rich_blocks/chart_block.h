#pragma once
// The chart block: its title with the live badge, a legend, the chart painted
// at the message's width, the tooltip of the category or slice tapped, and the
// pie's tappable legend. A live block asks the server for fresh data through
// richBlockFetcher while the application is in the foreground, never more
// often than every 10 s, until the server ends the live period or its end time
// passes. The selection and the live data are kept in the column's states; the
// polling belongs to the widget that shows the block (RichLiveCharts).

#include "zelto/widgets/rich_blocks/chart_data.h"
#include "zelto/widgets/rich_blocks/rich_look.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <map>

namespace zelto::rich {

// Whether live polling may go on: not ended, and no end time (0 or less) or now (whole seconds) not past it.
bool liveShouldContinue(bool ended, qint64 now, std::optional<double> until);
// The delay before the next request: `next` rounded when at least 1, else `interval` rounded (0 when none); at least 10.
int liveIntervalSeconds(std::optional<double> interval, std::optional<double> next = std::nullopt);

// All live requests go through this (message id, block id); by default Api::richBlockData.
using RichBlockFetcher = std::function<QCoro::Task<Json>(qint64 messageId, QString blockId)>;
RichBlockFetcher &richBlockFetcher();

// The application's lifecycle state as the charts see it: QGuiApplication's, or a test's.
class RichAppState : public QObject {
    Q_OBJECT
public:
    static RichAppState &I();
    Qt::ApplicationState state() const;
    // Tests: a state of their own (none: the application's again), announced like a real change.
    void setForTesting(std::optional<Qt::ApplicationState> state);

signals:
    void changed(Qt::ApplicationState state);

private:
    RichAppState();
    std::optional<Qt::ApplicationState> forced_;
};

struct RichChartBlock {
    // The chart's height for a width-independent kind and size of data.
    static qreal chartHeight(const ChartData &data);
    // The block is live: a non-empty "live" map and a message on the server.
    static bool isLive(const Json &block, qint64 messageId);
    // "live", "updated 10:00:00", joined with " · "; "ended" when neither.
    static QString badgeText(bool active, const QDateTime &updatedAt);
    // "{label} · {percent}%": one decimal for a slice under a tenth of the total.
    static QString slicePercent(double value, double total);
    // The data shown: the block's, or the last live reply's for the same block.
    static ChartData dataOf(const Json &block, const RichChartState *state);
    static RichLook layout(const RichContext &ctx, const Json &block, qint64 messageId);
};

// The polling of one live chart, alive while the widget showing the block is.
class RichChartLive : public QObject {
    Q_OBJECT
public:
    RichChartLive(std::shared_ptr<RichBlockStates> states, QString key, qint64 messageId, Json block,
                  QObject *parent = nullptr);
    ~RichChartLive() override;
    // A new block at the same place: the same one (written out alike) changes nothing.
    void setBlock(const Json &block);
    bool timerPending() const { return timer_.isActive(); }
    bool foreground() const { return foreground_; }
    const QString &key() const { return key_; }

signals:
    // The chart's data or state changed: the block's look is out of date.
    void changed();

private:
    RichChartState &state() const;
    bool liveActive() const;
    void schedule(int seconds);
    void tick();
    void onAppState(Qt::ApplicationState s);
    static QCoro::Task<void> request(QPointer<RichChartLive> self, int generation, int baseDelay);

    std::shared_ptr<RichBlockStates> states_;
    QString key_;
    qint64 messageId_;
    Json block_;
    std::string blockText_;
    framework::Timer timer_;
    bool foreground_ = true;
    int generation_ = 0;  // bumped by every new block: an answer for an older one is dropped
};

// The live charts of a widget's look: one RichChartLive per live block shown.
class RichLiveCharts : public QObject {
    Q_OBJECT
public:
    explicit RichLiveCharts(QObject *parent = nullptr) : QObject(parent) {}
    void sync(const std::vector<RichLive> &lives, const std::shared_ptr<RichBlockStates> &states);
    RichChartLive *live(const QString &key) const;
    int count() const { return static_cast<int>(lives_.size()); }

signals:
    void changed();

private:
    std::map<QString, RichChartLive *> lives_;
};

} // namespace zelto::rich
