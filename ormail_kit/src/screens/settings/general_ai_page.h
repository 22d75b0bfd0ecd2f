#pragma once
// The AI settings page: automatic translation on or off, and where the AI
// features get their answers (the back office's assistant, the user's own
// API key with Anthropic or OpenAI, or none). The key is write-only: only
// whether one is stored comes back. Save sends one "ai" patch.
//
// Children for widget tests: "ai-auto" (SwitchRow), "ai-prov-<revave|apikey|off>"
// (RadioRows), "ai-key-provider" (PickerField), "ai-key-saved", "ai-key".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QLineEdit;
class QVBoxLayout;

namespace ormail_kit {

class IaPage : public settings_rows::SubPage {
    Q_OBJECT
public:
    struct Choice {
        bool autoTranslate = false;
        QString provider;     // "revave", "apikey", "off", or a stored value none of them
        QString apiProvider;  // "anthropic" or "openai"
        QString key;          // the key field's text
    };
    // What the page starts with for the stored settings.
    static Choice startOf(const Settings &stored);
    // The "ai" object Save sends for `choice`.
    static Json aiPatch(const Choice &choice);

    explicit IaPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent = nullptr);
    Choice choice() const;
    QCoro::Task<void> save();

protected:
    void localise(const L &l) override;

private:
    void build();

    QPointer<SettingsScreen::Ctl> ctl_;
    Settings stored_;
    Choice choice_;
    QLineEdit *key_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    bool busy_ = false;
};

} // namespace ormail_kit
