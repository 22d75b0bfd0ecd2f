#pragma once
// What a message list keeps for the accessories of its bubbles: the lines the
// user expanded (by message key), the rows that show each link (so that a
// preview arriving lays out only those rows again) and the rows whose media
// follow the auto-download policy. It asks the engine for the preview of a
// link that a laid-out row shows, and carries out the accessories' clicks:
// toggling a line, opening a preview's address outside the app, asking for
// the readers of a message.

#include "zelto/widgets/bubble_accessories.h"

#include "framework/subscription.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

class QPainter;

namespace zelto {

struct BubbleHit;
struct BubbleLayout;

class BubbleAccessoryRows : public QObject {
    Q_OBJECT
public:
    // `invalidate` drops a row's cached layout (by its key) and measures it again.
    explicit BubbleAccessoryRows(std::function<void(const QString &key)> invalidate, QObject *parent = nullptr);
    ~BubbleAccessoryRows() override;

    // Before a row is laid out: the previews known and its expanded lines.
    void prepare(BubbleAccessoryParams &p, const QString &key) const;
    // After: remembers what the row depends on, asks for its link's preview.
    void track(const QString &key, const Message &m, const BubbleLayout &l);
    // A click on a row's accessory; true when it was one.
    bool click(const BubbleHit &hit, const QString &key, const Message &m);

    // The pointer over a row's accessory (`key` empty: over none), the left
    // button held or not; true when the read strip's highlight changed.
    bool pointAt(const QString &key, const BubbleHit &hit, bool pressed);
    // The hover or press highlight behind the row's read strip, before the row is painted.
    void paintHighlight(QPainter &p, const QString &key, const BubbleLayout &l) const;
    // The row whose read strip is highlighted (empty: none), and whether it is held.
    QString highlighted() const { return hoverKey_; }
    bool highlightPressed() const { return hoverPressed_; }

    const BubbleExpansions &expansions() const { return expansions_; }
    // Rows that show `url`'s preview; for tests.
    int rowsShowing(const QString &url) const { return int(byUrl_.value(url).size()); }

signals:
    // The read strip of a message was clicked: show who read it.
    void showReadsRequested(const Message &message);

private:
    void onPreviews(const QMap<QString, LinkPreview> &previews);
    void onPolicy();

    std::function<void(const QString &)> invalidate_;
    BubbleExpansions expansions_;
    QHash<QString, QSet<QString>> byUrl_;  // requested address -> row keys
    QSet<QString> media_;                  // rows with media the policy gates
    QMap<QString, LinkPreview> seen_;
    QString hoverKey_;
    bool hoverPressed_ = false;
    framework::Subscription previewsSub_, policySub_, networkSub_;
};

} // namespace zelto
