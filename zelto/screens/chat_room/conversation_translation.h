#pragma once
// A conversation's own translation settings: whether received messages are
// translated automatically (follow the default, always, never), into which
// language, and whether what the user sends is translated first, into which
// language. Every tap saves at once through TranslationPrefs; a refusal puts
// the previous choice back and shows its text as a toast.
//
// Children for widget tests: "conv-translation-sheet", the radio rows
// "conv-tr-auto-global", "conv-tr-auto-always", "conv-tr-auto-never", the
// target chips "conv-tr-target-" + code ("conv-tr-target-" alone for the
// default), the row "conv-tr-send-auto" and the send chips "conv-tr-send-" + code
// (under "conv-tr-send-row").

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

struct ConvTranslationChange;

// The native name of a translation language: "日本語", "English",
// "Português"; any other code, the empty one included, is "My language" in
// the current language.
QString trLangName(const QString &code);

class ConvTranslationSheet : public QWidget {
    Q_OBJECT
public:
    ConvTranslationSheet(qint64 conversationId, QString suggestedSendLang, QWidget *parent = nullptr);
    ~ConvTranslationSheet() override;
    QSize sizeHint() const override;

private:
    void rebuild();
    void save(ConvTranslationChange change);

    qint64 conversationId_;
    QString suggestedSendLang_;
    QVBoxLayout *body_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QPointer<QWidget> content_;
};

// Opens the sheet over `context`; `suggestedSendLang` is taken as the send
// language while the conversation has none. Completes when it closes.
QCoro::Task<void> showConversationTranslation(QWidget *context, qint64 conversationId, QString suggestedSendLang);

} // namespace zelto
