#pragma once
// A message read from the list: its subject, sender and date, and its plain
// text body, fetched by uid from the folder. As a full page its back arrow
// pops it; embedded in the reader pane its close button calls onClose.
//
// Children for widget tests: "ormail-reader-subject", "ormail-reader-from",
// "ormail-reader-body", "ormail-reader-close".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTextBrowser;

namespace ormail_kit {

class ReaderScreen : public KitPage {
    Q_OBJECT
public:
    ReaderScreen(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows = {},
                 std::optional<int> index = {}, bool embedded = false, std::function<void(bool)> onClose = {},
                 QWidget *parent = nullptr);

    const MailRow &row() const { return row_; }
    const QString &folder() const { return folder_; }
    const std::optional<std::vector<MailRow>> &rows() const { return rows_; }
    const std::optional<int> &index() const { return index_; }
    bool embedded() const { return embedded_; }
    // The fetched message (none while loading or after a failure).
    const std::optional<MailMessage> &message() const { return message_; }

protected:
    void localise(const L &l) override;

private:
    QCoro::Task<void> fetch();

    MailRow row_;
    QString folder_;
    std::optional<std::vector<MailRow>> rows_;
    std::optional<int> index_;
    bool embedded_;
    std::function<void(bool)> onClose_;
    std::optional<MailMessage> message_;
    QLabel *subject_ = nullptr;
    QLabel *from_ = nullptr;
    QTextBrowser *body_ = nullptr;
};

} // namespace ormail_kit
