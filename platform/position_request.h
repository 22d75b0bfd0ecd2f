#pragma once
// A one-shot answer of a position search (the single request of the Qt
// source, the best-fix search of the app): finished() is raised once, when
// the search ends with its fix or none.

#include "platform/position_source.h"

#include <QObject>

#include <optional>

namespace platform {

class PositionRequest final : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<PositionFix> f) {
        if (done) return;
        done = true;
        fix = std::move(f);
        emit finished();
    }
    std::optional<PositionFix> fix;
    bool done = false;
signals:
    void finished();
};

} // namespace platform
