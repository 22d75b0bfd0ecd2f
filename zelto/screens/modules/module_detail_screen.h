#pragma once
// One quote, ticket or report: the header, a quote's amounts, the labelled
// fields, the description, a quote's lines, the files (each opens in the
// document viewer), a ticket's comments with the composer, and a report's
// confirm and reopen actions while it waits for the user. Leaving the screen
// pops it with whether something was written (a bool), so that the list
// behind it reloads; a key that names no kind pops without a value.
//
// Children for widget tests: "app-bar", "detail-open-web", "detail-forbidden",
// "detail-spinner", "detail-error", "detail-not-found", "detail-header",
// "detail-title", "detail-status", "detail-money", "detail-field" (each,
// "detail-field-label", "detail-field-value"), "detail-description",
// "detail-items" ("quote-item-row" each, "quote-item-name",
// "quote-item-total", "quote-item-meta", "quote-item-notes"), "detail-files"
// ("file-row" each, "files-error", "files-retry", "files-spinner"),
// "report-actions" ("report-hint", "action-error", "report-reason",
// "report-cancel", "report-confirm", "report-reopen"), "detail-comments"
// ("comment-row" each, "comment-input", "comment-send", "action-error").

#include "zelto/screens/modules/module_controllers.h"

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelto {

class QAppBar;
class IconBtn;

class ModuleDetailScreen : public QWidget {
    Q_OBJECT
public:
    ModuleDetailScreen(const QString &moduleKey, qint64 id, QWidget *parent = nullptr);
    ~ModuleDetailScreen() override;

    // None when the key names no module kind.
    ModuleDetailController *controller() const { return controller_; }
    QPlainTextEdit *commentField() const { return comment_; }
    QPlainTextEdit *reasonField() const { return reason_; }
    bool reopening() const { return reopening_; }
    // Pops the screen with the controller's changed flag (nothing without a controller).
    void leave();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuild();
    QWidget *body();
    QWidget *recordView(const ModuleDetail &d);
    QWidget *header(const ModuleDetail &d);
    QWidget *attachments();
    QWidget *reportActions(const ModuleDetail &d);
    QWidget *comments(const ModuleDetail &d);
    void refreshButtons();
    QCoro::Task<void> sendComment();
    QCoro::Task<void> confirm();
    QCoro::Task<void> reopen();
    void openAttachment(const AttachmentEntry &entry);

    ModuleDetailController *controller_ = nullptr;
    QAppBar *appBar_ = nullptr;
    IconBtn *openWeb_ = nullptr;
    QVBoxLayout *bodyBox_ = nullptr;
    QPointer<QWidget> content_;
    QScrollArea *scroll_ = nullptr;
    // Kept across rebuilds so that typed text and focus survive them.
    QPlainTextEdit *comment_ = nullptr;
    QPlainTextEdit *reason_ = nullptr;
    QPointer<QPushButton> send_;
    QPointer<QPushButton> reopenButton_;
    bool reopening_ = false;
};

} // namespace zelto
