#pragma once
// The status strips between the tab strip and the tab bodies: a downloaded
// update (ready or installing), a failed sync with the time of the last
// success, no network, and the messages waiting in the outbox. Offline hides
// the sync strip. Without strips the column takes no space.
//
// Children for widget tests: "banner-update", "banner-sync",
// "banner-offline", "banner-outbox" (HomeBanner), each with "banner-title"
// and "banner-subtitle".

#include "zelto/core/chat_types.h"
#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

struct BannerSpec {
    enum Kind { update, sync, offline, outbox };
    Kind kind = update;
    char32_t icon = 0;
    QColor fg;
    QColor bg;
    QString title;
    QString subtitle;
    bool tappable = false;
};

// The strips for these states, top to bottom.
QList<BannerSpec> homeBanners(const std::optional<Json> &updater, const std::optional<SyncStale> &stale, bool online,
                              int outboxPending);

// One strip: icon, title, subtitle; a tap runs `onTap` when it has one.
class HomeBanner : public QWidget {
    Q_OBJECT
public:
    HomeBanner(const BannerSpec &spec, std::function<void()> onTap, QWidget *parent = nullptr);
    const BannerSpec &spec() const { return spec_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BannerSpec spec_;
    std::function<void()> onTap_;
};

class HomeBanners : public QWidget {
    Q_OBJECT
public:
    explicit HomeBanners(QWidget *parent = nullptr);
    // Rebuilds the strips from the current states.
    void rebuild();
    QList<BannerSpec::Kind> shown() const;
};

} // namespace zelto
