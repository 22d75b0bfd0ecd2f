#pragma once
// Translation of the composer's draft before it is sent. AutoSendController
// translates the draft into the conversation's send language once the user
// pauses typing (600 ms), joins a request already under way for the same
// text and target, applies an answer only while the state still belongs to
// its text and target, and gives the text to send. AutoSendStrip shows its
// state above the field; ComposeTranslateSheet previews a translation of the
// draft into a chosen language and hands it back to the composer.
//
// Object names: "auto-send-strip" with "auto-send-label", "auto-send-original",
// "auto-send-text", "auto-send-loading", "auto-send-error", "auto-send-retry";
// the sheet's "compose-translate" with "lang-picker", "compose-translate-box",
// "compose-translate-result", "compose-translate-note", "compose-translate-use".

#include "framework/clock.h"
#include "framework/shared_job.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace orvane_lang_picker {
class OrvaneLangPicker;
}

namespace zelto {

class Spinner;

// The translation of `text` into `target` by the chat server ("translate_text"
// through the engine, which adds the app language); an empty answer or a
// refusal is thrown as a failure.
QCoro::Task<QString> translateText(QString text, QString target);

// "ja" for Japanese text, "latin" for Latin-script text, empty when undecided.
QString guessTextLang(const QString &text);

struct AutoSendState {
    QString phase = QStringLiteral("idle");  // "idle", "loading", "done" or "error"
    QString translatedText;                  // only while "done"
    QString text;                            // the trimmed draft it belongs to
    QString targetLang;
    bool operator==(const AutoSendState &) const = default;
    bool isIdle() const { return phase == u"idle"; }
    static const AutoSendState &idle();
};

class AutoSendController : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kPause{600};

    // The translation used; translateText unless a test replaced it.
    static std::function<QCoro::Task<QString>(QString text, QString target)> translate;

    explicit AutoSendController(QObject *parent = nullptr);
    ~AutoSendController() override;

    const AutoSendState &value() const { return state_; }

    // Every edit of the draft and every change of the settings: with
    // `enabled`, a target and a trimmed draft not already in the target, a
    // translation starts after kPause of quiet; otherwise back to idle.
    void draftChanged(const QString &draft, bool enabled, const QString &target);
    // The text to send: `text` itself when no translation applies, the
    // translation (the finished one, or the request under way joined), or
    // none when the translation failed.
    QCoro::Task<std::optional<QString>> resolve(QString text, QString target);
    // Forgets the draft (after each send): no timer, no last request, idle.
    void reset();
    void dispose();

    // Whether `text` reads as written in `target` already ("jp" is "ja").
    static bool alreadyIn(const QString &text, const QString &target);

signals:
    void changed();

private:
    using Job = framework::SharedJob<std::optional<QString>>;
    std::shared_ptr<Job> run(const QString &text, const QString &target);
    void set(AutoSendState state);
    static QCoro::Task<std::optional<QString>> await(std::shared_ptr<Job> job);

    AutoSendState state_;
    framework::Timer timer_;
    QString lastKey_;
    std::shared_ptr<Job> last_;
};

class AutoSendStrip : public QWidget {
    Q_OBJECT
public:
    AutoSendStrip(AutoSendController *controller, QString target, std::function<void()> sendOriginal,
                  std::function<void()> retry, QWidget *parent = nullptr);
    void setTarget(const QString &target);

private:
    void follow();

    QPointer<AutoSendController> controller_;
    QString target_;
    QLabel *label_ = nullptr;
    QWidget *loading_ = nullptr;
    QLabel *text_ = nullptr;
    QWidget *error_ = nullptr;
};

class ComposeTranslateSheet : public QWidget {
    Q_OBJECT
public:
    ComposeTranslateSheet(QString draft, QString target, QWidget *parent = nullptr);

    QString target() const { return target_; }
    bool loading() const { return loading_; }
    QString translated() const { return translated_; }
    QString error() const { return error_; }
    // Picks another language and asks again.
    void choose(const QString &code);

private:
    void run();
    void showState();

    QString draft_;
    QString target_;
    bool loading_ = false;
    QString translated_;
    QString error_;
    orvane_lang_picker::OrvaneLangPicker *picker_ = nullptr;
    Spinner *spinner_ = nullptr;
    QLabel *wait_ = nullptr;
    QLabel *result_ = nullptr;
    QPushButton *use_ = nullptr;
};

// Opens the preview sheet with `target` selected for `draft`; answers the
// translation to put into the composer, or none when dismissed.
QCoro::Task<std::optional<QString>> showComposeTranslate(QWidget *context, QString target, QString draft);

} // namespace zelto
