#pragma once
// The release history: every release up to the running version, newest
// first in month bands, twelve more at a time, with the switch that turns
// the notes after updates on or off.
//
// Children for widget tests: the page "whats-new-history", its back button
// "whats-new-history-back", the spinner "whats-new-loading", the lines
// "whats-new-current" and "whats-new-versions", the switch
// "whats-new-show-on-update", "whats-new-empty", one "whats-new-month" per
// band, one "whats-new-release" per release (its version label) and one
// "whats-new-item-text" per item, and the button "whats-new-more".

#include "orvane_whats_new/orvane_whats_new.h"
#include "orvane_whats_new/whats_new_strings.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvane_whats_new {

class OrvaneWhatsNewScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 12;

    explicit OrvaneWhatsNewScreen(OrvaneWhatsNew &controller, QWidget *parent = nullptr);

    // The listed releases: those with items, at or below the running version.
    QList<WhatsNewRelease> releases() const;
    int shown() const { return shown_; }
    bool loaded() const { return data_.has_value(); }
    // Shows twelve releases more.
    void more();

private:
    QCoro::Task<void> load();
    void rebuild();
    void prefetch();
    void maybeMoreAtEnd();
    QWidget *releaseRow(const WhatsNewRelease &release, const WhatsNewStrings &s);

    OrvaneWhatsNew &controller_;
    std::optional<WhatsNewData> data_;
    QString current_;
    bool optedOut_ = false;
    int shown_ = kPageSize;
    QLabel *title_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    bool moreScheduled_ = false;
};

// Pushes the history over `context` and completes when it is closed.
QCoro::Task<void> openHistory(OrvaneWhatsNew &controller, QWidget *context);

} // namespace orvane_whats_new
