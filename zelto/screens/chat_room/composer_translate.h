#pragma once
// Send-time translation of the composer's draft: AutoSendController
// translates the draft into the conversation's send language a moment after
// the last change and answers the text to send; AutoSendStrip shows its state
// above the field; showComposeTranslate is the sheet that translates the
// draft by hand.
//
// Object names: "auto-send-strip" with "auto-send-text",
// "auto-send-untranslated" and "auto-send-retry"; the sheet's
// "compose-translate" with "compose-translate-lang", "compose-translate-result",
// "compose-translate-insert".

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

// The text in `target` ("jp" counts as "ja"), by the flow action "translate_text".
QCoro::Task<QString> translateText(QString text, QString target);
// The language name shown for a code.
QString translateLangName(const QString &code);

class AutoSendController : public QObject {
    Q_OBJECT
public:
    enum class State { idle, loading, done, error };
    static constexpr framework::Duration kDelay{600};

    // The translation used; translateText unless a test replaced it.
    static std::function<QCoro::Task<QString>(QString text, QString target)> translate;

    explicit AutoSendController(QObject *parent = nullptr);
    ~AutoSendController() override;

    State state() const { return state_; }
    const QString &translated() const { return translated_; }
    const QString &source() const { return source_; }
    const QString &target() const { return target_; }

    // The draft changed: with `on`, a target and a trimmed text not already
    // in the target language, it is translated kDelay after the last change;
    // otherwise back to idle.
    void draftChanged(const QString &text, bool on, const QString &target);
    // The text to send: unchanged when already in `target` (or no target),
    // the finished translation of the same text, else a new translation;
    // none when it failed.
    QCoro::Task<std::optional<QString>> resolve(QString text, QString target);
    // Cancels the timer and the running translation; back to idle.
    void reset();
    void dispose() { timer_.stop(); }

    // Whether `text` reads as written in `target` already.
    static bool alreadyIn(const QString &text, const QString &target);

signals:
    void changed();

private:
    void set(State state, const QString &source, const QString &target, const QString &translated = {});
    QCoro::Task<void> runScheduled(QString text, QString target, int generation);

    State state_ = State::idle;
    QString translated_;
    QString source_;
    QString target_;
    int generation_ = 0;
    framework::Timer timer_;
};

class AutoSendStrip : public QWidget {
    Q_OBJECT
public:
    AutoSendStrip(AutoSendController *controller, QString target, std::function<void()> sendUntranslated,
                  std::function<void()> retry, QWidget *parent = nullptr);
    void setTarget(const QString &target);
    QString text() const;

private:
    void follow();

    QPointer<AutoSendController> controller_;
    QString target_;
    QLabel *text_ = nullptr;
    QPushButton *untranslated_ = nullptr;
    QPushButton *retry_ = nullptr;
};

// Opens the compose-translate sheet with `target` proposed and the draft;
// answers the text the user chose to insert, or none.
QCoro::Task<std::optional<QString>> showComposeTranslate(QWidget *context, QString target, QString text);

} // namespace zelto
