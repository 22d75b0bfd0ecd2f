#pragma once
// The voice messages the user has already heard, by server message id:
// process-wide, kept in the preferences (the last 5000), read on first use.

#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

namespace zelto {

class AudioHeard : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxStored = 5000;

    static AudioHeard &I();

    // Whether `messageId` was heard; none while the set is still loading.
    std::optional<bool> heard(qint64 messageId);
    // Adds an id above 0 to the set, tells the listeners and stores the set.
    void markHeard(qint64 messageId);

    // Tests: forget the loaded set (the next use reads the preferences again).
    void resetForTesting();

signals:
    void changed();

private:
    AudioHeard() = default;
    void load();

    bool loaded_ = false;
    QList<qint64> order_;  // oldest first
    QSet<qint64> ids_;
};

} // namespace zelto
