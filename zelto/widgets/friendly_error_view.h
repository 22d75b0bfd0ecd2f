#pragma once
// What the user sees in place of a part of a screen whose building failed: a
// calm message, a retry that runs by itself up to five times with a visible
// countdown (2, 4, 8, 16 and 30 s), a way back and a details box with a short
// technical summary to copy. Retrying asks the enclosing GuardedBuild to build
// again: the view goes away when that works, and hears of the new failure
// (failedAgain) when it does not, which plans the next countdown.
//
// Children for widget tests: the full layout "friendly-error-full" with
// "friendly-error-illustration", "friendly-error-title", "friendly-error-hint",
// "friendly-error-retry", "friendly-error-back", "friendly-error-details-toggle",
// "friendly-error-details" (holding "friendly-error-technical",
// "friendly-error-note", "friendly-error-copy"); the compact row
// "friendly-error-compact" with "friendly-error-compact-icon",
// "friendly-error-compact-title" and "friendly-error-compact-retry".

#include "framework/clock.h"
#include "framework/guarded_build.h"
#include "framework/subscription.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;
class QFrame;

namespace zelto {

class FriendlyErrorView : public QWidget, public framework::ErrorView {
    Q_OBJECT
public:
    static constexpr std::array<int, 5> kCountdownSeconds{2, 4, 8, 16, 30};
    static constexpr framework::Duration kTick{1000};
    static constexpr framework::Duration kRetryDelay{500};
    static constexpr int kFullMinHeight = 230;
    static constexpr int kFullMinWidth = 240;
    static constexpr int kLargeIllustrationMinHeight = 380;

    explicit FriendlyErrorView(framework::CaughtError details, QWidget *parent = nullptr);
    ~FriendlyErrorView() override;

    // The view of a failed build, as the error reporter installs it.
    static std::unique_ptr<QWidget> build(const framework::CaughtError &details);

    // The enclosing part failed again: a retry under way ends and the next
    // countdown starts.
    void failedAgain(const framework::CaughtError &details) override;

    // The retry of the button and of the countdown.
    void retry();

    int attempt() const { return attempt_; }
    bool retrying() const { return retrying_; }
    bool showDetails() const { return showDetails_; }
    bool copied() const { return copied_; }
    int countdown() const { return countdown_; }
    bool compact() const;
    int illustrationSize() const;

    // The technical summary: type and short text of the error, the first
    // stack line of the application's own code (when there is one), and
    // "ZELTO <version>+<build> · Windows".
    QString technical() const { return technicalText(details_); }
    static QString technicalText(const framework::CaughtError &details);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void schedule();
    void tick();
    void afterRetryDelay();
    void toggleDetails();
    void copyTechnical();
    void goBack();
    void refresh();
    void chooseLayout();

    framework::CaughtError details_;
    int attempt_ = 0;
    bool retrying_ = false;
    bool showDetails_ = false;
    bool copied_ = false;
    int countdown_ = 0;
    framework::Timer timer_;
    framework::Timer retryDelay_;
    framework::Timer spinner_;
    int spinnerStep_ = 0;
    framework::Subscription language_;

    QStackedLayout *pages_ = nullptr;
    QWidget *full_ = nullptr;
    QWidget *compact_ = nullptr;
    QWidget *illustration_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *hint_ = nullptr;
    QPushButton *button_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *detailsToggle_ = nullptr;
    QFrame *detailsBox_ = nullptr;
    QLabel *technicalLabel_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *copy_ = nullptr;
    QLabel *compactIcon_ = nullptr;
    QLabel *compactTitle_ = nullptr;
    QPushButton *compactButton_ = nullptr;
};

} // namespace zelto
