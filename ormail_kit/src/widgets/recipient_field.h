#pragma once
// The To, Cc and Bcc input of the composer: committed recipients as chips on
// one wrapping line, then the typed text, with address suggestions from the
// service's contact search in a list under the field.
//
// RecipientController is the model (the chips and the typed text of one
// header); RecipientField draws it and takes the keyboard. A header text is
// addresses joined by ", "; a name that holds ",", '"', "<" or ">" is
// written in double quotes (with '"' and "\" escaped), and header texts are
// split only outside quotes, so every header this controller writes reads
// back as the same recipients.
//
// Children for widget tests: "ormail-rcpt-input", "ormail-rcpt-error",
// "ormail-rcpt-chip-N" (its remove button "ormail-rcpt-remove"),
// "ormail-rcpt-menu" (a top-level popup) with its list "ormail-rcpt-list".

#include "ormail_kit/src/core/models.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace ormail_kit {

class AcMenu;

struct Recipient {
    QString email;        // as typed or as the contact holds it; case kept
    QString name;         // empty when there is none
    bool hasAvatar = false;  // the contact has a photo on the service

    // The address in lower case: two recipients with the same key are one.
    QString key() const { return email.toLower(); }
    // The name (control characters made spaces, quoted where it needs it), " <", the address and ">";
    // the bare address without a name.
    QString header() const;
    // The name, else the address.
    QString label() const { return name.isEmpty() ? email : name; }
    bool operator==(const Recipient &other) const { return key() == other.key(); }

    // `Name <address>`, `"Quoted, name" <address>`, `<address>` or a text
    // with "@" (its angle brackets dropped); none for anything else. Control
    // characters in the name become spaces; an address holding one is none.
    // The address is not checked otherwise.
    static std::optional<Recipient> parse(const QString &text);
};

size_t qHash(const Recipient &recipient, size_t seed = 0);

// A plausible address: no blanks, one "@", and a dot inside the domain after its first label.
bool looksLikeEmail(const QString &text);

// `text` cut at each of `separators` that is not inside double quotes (a
// backslash inside quotes keeps the next character as it is).
QStringList splitOutsideQuotes(const QString &text, const QString &separators);

class RecipientController : public QObject {
    Q_OBJECT
public:
    // Starts with the recipients of `header` (see addHeader).
    explicit RecipientController(const QString &header = {}, QObject *parent = nullptr);

    const std::vector<Recipient> &recipients() const { return recipients_; }
    // The typed text that is not a recipient yet.
    const QString &input() const { return input_; }
    void setInput(const QString &text);

    // Appends `recipient` unless its address is empty, holds a control character or its key is
    // present; notifies unless `silent`.
    bool add(const Recipient &recipient, bool silent = false);
    // Appends every part of the header text that parses, not yet present
    // (addresses are not checked); one notification when any was appended.
    void addHeader(const QString &header);
    // Turns the typed text into recipients; the typed parts that are not
    // addresses stay typed (joined by ", ") and are returned in order.
    QStringList commitPending();
    void removeLast();
    void removeAt(int index);

    // Every recipient's header joined with ", ".
    QString header() const;
    // header() with the trimmed typed text after it (for drafts).
    QString headerWithPending() const;
    bool isEmpty() const;
    // The typed text is one or more addresses and nothing else.
    bool textIsEmail() const;

signals:
    // The recipients changed.
    void changed();
    // The typed text was set (by a commit or by setInput).
    void inputChanged(const QString &text);

private:
    std::vector<Recipient> recipients_;
    QString input_;
};

// The typed-text line: hands every key press (Tab included) to the field
// first, reports the input method's composition and the loss of focus.
class RecipientInput : public QLineEdit {
    Q_OBJECT
public:
    explicit RecipientInput(QWidget *parent = nullptr);

    // An input-method composition is open (its pre-edit text is not empty).
    bool composing() const { return composing_; }

    std::function<bool(QKeyEvent *)> onKey;  // true: handled, the line does not see it
    std::function<void()> onFocusLost;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool composing_ = false;
};

class RecipientField : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kDebounce{180};
    static constexpr int kMaxSuggestions = 8;
    static constexpr int kMenuMaxHeight = 280;

    using SearchFn = std::function<QCoro::Task<std::vector<Contact>>(QString)>;

    struct Options {
        QString hint;
        bool autofocus = false;
        bool enabled = true;  // text accepted, chips removable
        std::vector<QWidget *> trailing;  // after the input, on the same wrapping line
        std::function<void()> onChanged;  // after every change of the recipients or of the text
    };

    // `controller` is not owned and must outlive the field.
    RecipientField(RecipientController *controller, Options options, QWidget *parent = nullptr);
    ~RecipientField() override;

    RecipientController *controller() const { return controller_; }
    RecipientInput *input() const { return input_; }
    // Where suggestions come from (MailApi::contacts over AppState::I() unless set).
    void setSearchFn(SearchFn fn) { searchFn_ = std::move(fn); }

    const std::vector<Contact> &suggestions() const { return suggestions_; }
    const QString &suggestionQuery() const { return suggestionQuery_; }
    int highlight() const { return highlight_; }
    bool menuShown() const;
    const QString &errorText() const { return error_; }
    bool acceptPending() const { return acceptPending_; }
    QWidget *menu() const;

    // What the keyboard and the pointer do, also for the menu's rows.
    void pick(Contact contact);
    void accept();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildChips();
    void layoutItems();
    int arrange(int width, bool apply) const;
    void onEdited(const QString &text);
    bool onKey(QKeyEvent *event);
    void onFocusLost();
    void commit();
    void changedNow();
    void hideMenu();
    void showMenu();
    void placeMenu();
    void setHighlight(int index);
    void setError(const QString &text);
    void applyLook();
    int flowHeight() const;
    QCoro::Task<void> search(QString query);

    RecipientController *controller_;
    Options options_;
    RecipientInput *input_ = nullptr;
    QLabel *errorLine_ = nullptr;
    std::vector<QWidget *> chips_;
    AcMenu *menu_ = nullptr;  // a top-level child window, made when first shown
    SearchFn searchFn_;
    framework::Timer debounce_;
    QString debounceQuery_;
    std::vector<Contact> suggestions_;
    QString suggestionQuery_;
    int highlight_ = -1;
    bool acceptPending_ = false;
    QString error_;
    int searchSeq_ = 0;
    QPointer<QWidget> watchedWindow_;
    bool styled_ = false;
    bool focusedOnOpen_ = false;  // autofocus given at the first show
};

// The small text button after the To input that shows or hides Cc and Bcc.
class CcToggle : public QWidget {
    Q_OBJECT
public:
    CcToggle(QString label, bool active, std::function<void()> onTap, QWidget *parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }
    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString label_;
    bool active_;
    std::function<void()> onTap_;
};

} // namespace ormail_kit
