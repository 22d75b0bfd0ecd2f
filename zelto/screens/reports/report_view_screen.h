#pragma once
// One report: the header with its status, type and reporter; the reporter's
// confirmation card and the manager's status card; the report's details,
// files, resolution and linked tasks; the conversation with its composer
// and timeline. Files open in the document viewer, videos in the report
// video screen (report files with the sign-in, timeline attachments without).
//
// Children for widget tests: "app-bar", "report-refresh", "report-web",
// "report-spinner", "report-error", the cards "report-card-header",
// "report-card-confirm", "report-card-status", "report-card-report",
// "report-card-files", "report-card-resolution", "report-card-tasks",
// "report-card-conversation"; "report-confirm-btn", "report-reopen-btn",
// "report-status-<value>", "report-status-locked", "report-composer" with
// "report-comment" (QPlainTextEdit), "report-picked-<i>" (chips with
// "report-picked-remove"), "report-attach", "report-send";
// "report-file-<index>", "report-event-<i>", "report-latest",
// "report-reopened-pill", "report-open-age", "report-no-comments".

#include "zelto/screens/reports/report_view_state.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class IconBtn;
class QAppBar;

class ReportViewScreen : public QWidget {
    Q_OBJECT
public:
    // Above this width the cards are kCardsWidth wide and centred.
    static constexpr int kWideFrom = 1000;
    static constexpr int kCardsWidth = 960;

    explicit ReportViewScreen(qint64 reportId, QWidget *parent = nullptr);

    qint64 reportId() const { return state_->reportId(); }
    ReportViewState *state() const { return state_; }
    QAppBar *appBar() const { return appBar_; }

    // What a tap on a file or an attachment does.
    void openFile(const Json &file);
    void openUrl(const QString &url, const QString &name, bool image);
    // The actions with their dialogs.
    QCoro::Task<void> changeStatus(Json target);
    QCoro::Task<void> confirmResolution();
    QCoro::Task<void> reopenReport();
    void pick();
    QCoro::Task<void> sendComment();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void refreshComposer();
    void applyMargins();
    QWidget *card(const QString &name, QWidget *content, const QString &title = {}, std::optional<QColor> accent = {});
    QWidget *headerCard();
    QWidget *confirmCard();
    QWidget *statusCard();
    QWidget *reportCard();
    QWidget *filesCard();
    QWidget *resolutionCard();
    QWidget *tasksCard();
    QWidget *conversationCard();
    QWidget *timelineEntry(const Json &entry, int index);
    QWidget *fileTile(const Json &file);

    ReportViewState *state_ = nullptr;
    QAppBar *appBar_ = nullptr;
    IconBtn *webBtn_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *cards_ = nullptr;
    QWidget *status_ = nullptr;
    // The composer outlives the rebuilds, so what is typed stays.
    QWidget *composer_ = nullptr;
    QPlainTextEdit *comment_ = nullptr;
    QWidget *pickedBox_ = nullptr;
    QPushButton *attach_ = nullptr;
    QPushButton *send_ = nullptr;
};

} // namespace zelto
