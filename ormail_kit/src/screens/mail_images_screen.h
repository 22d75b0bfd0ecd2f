#pragma once
// The remote-image policy page: remote images always shown or only on
// request, and the senders and domains whose images always show. Every
// change is saved at once on the service, one save at a time through
// MailImagePrefs (each built from the list the service last gave), and the
// saved toast shows only when the service's reply holds the change.
//
// Children for widget tests: "q5-img-ask", "q5-img-always" (Q5RadioCard),
// "q5-img-add-field", "q5-img-add", "q5-img-error", "q5-img-empty",
// "q5-img-sender-<entry>" with its "q5-img-remove" button, "q5-img-progress".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QRadioButton>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

// One option of the page: a card with a radio ring, a title and a subtitle.
// Announced as a radio button; a tap calls onTap and changes nothing itself.
class Q5RadioCard : public QRadioButton {
    Q_OBJECT
public:
    Q5RadioCard(bool selected, QString title, QString subtitle, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    void setTexts(const QString &title, const QString &subtitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void nextCheckState() override {}  // the page decides what is selected

private:
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    std::function<void()> onTap_;
};

class MailImagesScreen : public KitPage {
    Q_OBJECT
public:
    MailImagesScreen(Settings settings, MailApi api, QWidget *parent = nullptr);

    bool always() const { return _always; }
    const QStringList &senders() const { return _senders; }
    bool saving() const { return saves_ > 0; }
    const QString &errorText() const { return error_; }

    // What the page's controls run.
    QCoro::Task<void> _setAlways(bool value);
    QCoro::Task<void> _addSender();
    QCoro::Task<void> _remove(QString entry);

protected:
    void localise(const L &l) override;

private:
    // Saves the patch `build` makes when its turn comes; true when the
    // service's reply `holds` the change (or nothing had to be sent).
    QCoro::Task<bool> _save(MailImagePrefs::PatchFn build, std::function<bool(const Settings &)> holds);
    void refresh();
    void rebuildSenders();

    Settings settings_;
    MailApi _api;
    bool _always = false;
    QStringList _senders;
    int saves_ = 0;
    QString error_;

    QProgressBar *progress_ = nullptr;
    Q5RadioCard *ask_ = nullptr;
    Q5RadioCard *alwaysCard_ = nullptr;
    QLineEdit *entry_ = nullptr;
    QPushButton *add_ = nullptr;
    QLabel *errorLine_ = nullptr;
    QLabel *empty_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QStringList shownRows_;
};

} // namespace ormail_kit
