#pragma once
// The stand-in for something an AI agent is still generating in a
// conversation: an image, a technical drawing ("dxf") or a 3D model
// ("model3d"). It shows what is being made, the progress, the estimated total
// and the elapsed time, a "still going" headline when the work runs long and
// a failure with its reason when the server reports one.
//
// Every live placeholder redraws once a second on one shared tick of
// framework::Clock (GenTicker); a failed one leaves the tick, one that
// recovers joins it again. Nothing but that membership is kept between
// redraws: each paint recomputes the texts from the fields and the clock.
//
// The whole placeholder is one accessibility node: a live region (status)
// named with the headline. Object name: "gen-placeholder-model3d-" or
// "gen-placeholder-<phase>-", followed by "error" or "loading".

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelto {

// The one 1-second tick all live placeholders share. The timer runs only
// while someone listens.
class GenTicker {
public:
    static constexpr framework::Duration kInterval{1000};

    static GenTicker &I();

    // A listener's place on the tick; destroying it leaves the tick.
    class Membership {
    public:
        ~Membership();
        Membership(const Membership &) = delete;
        Membership &operator=(const Membership &) = delete;

    private:
        friend class GenTicker;
        explicit Membership(std::uint64_t id) : id_(id) {}
        std::uint64_t id_;
    };

    std::unique_ptr<Membership> join(std::function<void()> onTick);
    int listeners() const { return static_cast<int>(listeners_.size()); }
    bool running() const { return timer_.isActive(); }

private:
    GenTicker();
    void leave(std::uint64_t id);
    void fire();

    std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
    std::uint64_t nextId_ = 1;
    framework::Timer timer_;
};

// What a placeholder shows at one moment, computed from its fields and "now".
struct GenPlaceholderView {
    bool failed = false;
    bool almost = false;
    bool stalled = false;
    int progress = 0;     // 0..100
    QString headline;
    QString times;        // estimate " · " elapsed
    QString reason;       // shown only when failed
    QString tip;          // tooltip of the times line
    double aspect = 1;    // width / height of the expected result
    QString viewKey;
};

class GenPlaceholder : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString phase;                  // "image", "dxf" or "model3d"; others count as "image"
        Json meta = Json::object();     // the generation's meta from the server
        qint64 startedAt = 0;           // ms since the epoch; 0 or less: now
        double maxWidth = 360;
    };

    // Expected and stalled-after seconds when the meta gives none.
    struct Defaults {
        int expected;
        int stalledAfter;
    };
    static Defaults defaultsFor(const QString &phase);

    explicit GenPlaceholder(Fields fields, QWidget *parent = nullptr);
    ~GenPlaceholder() override;

    // New fields from the activity (the tick keeps running unless now failed).
    void setFields(Fields fields);
    const Fields &fields() const { return fields_; }

    // Progress 0..100: the server's `percent` when it is a number >= 0, else
    // the elapsed share of the expected time, at most 95.
    static int percent(const Json &meta, const QString &phase, double elapsedSeconds);
    // "45s", "1m05s", "62m00s" (no hour unit; negatives count as 0).
    static QString fmtSecs(double seconds);
    // The view at wall time `nowMs`.
    static GenPlaceholderView compute(const Fields &fields, qint64 nowMs);
    // The view now (on framework::Clock).
    GenPlaceholderView current() const;

    // Whether this placeholder is on the shared tick.
    bool ticking() const { return ticker_ != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void sync();
    void refresh();
    QRect timesRect() const;
    QRect liveRect(const GenPlaceholderView &view) const;

    Fields fields_;
    std::unique_ptr<GenTicker::Membership> ticker_;
    QString announced_;  // the headline the accessibility node carries
    // What does not change from tick to tick (box, card, circle, track), drawn
    // once for the size and state in `backgroundKey_`.
    QPixmap background_;
    QString backgroundKey_;
};

} // namespace zelto
