#include "ormail_kit/src/screens/settings/general_ai_page.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/screens/settings/general_page_parts.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <vector>

namespace ormail_kit {

namespace rows = settings_rows;

namespace {

const QColor kGreenFill(0xE6, 0xF4, 0xEA);
const QColor kGreenInk(0x18, 0x80, 0x38);
const QColor kGreenLine(0xB7, 0xE1, 0xC2);

QWidget *greenPill(const QString &text) { return rows::pill(text, kGreenFill, kGreenInk, kGreenLine); }

} // namespace

IaPage::Choice IaPage::startOf(const Settings &s) {
    Choice c;
    c.autoTranslate = s.aiAutoTranslate;
    if (s.aiProvider == QLatin1String("local") || s.aiProvider == QLatin1String("cli")) c.provider = QStringLiteral("revave");
    else if (s.aiProvider.isEmpty()) c.provider = QStringLiteral("off");
    else c.provider = s.aiProvider;
    c.apiProvider = s.aiApiProvider.isEmpty() ? QStringLiteral("anthropic") : s.aiApiProvider;
    return c;
}

Json IaPage::aiPatch(const Choice &c) {
    Json ai{{"provider", c.provider.toStdString()}, {"autoTranslate", c.autoTranslate}};
    if (c.provider == QLatin1String("apikey")) {
        ai["apiProvider"] = c.apiProvider.toStdString();
        const QString key = c.key.trimmed();
        if (!key.isEmpty()) ai["apiKey"] = key.toStdString();
    }
    return ai;
}

IaPage::IaPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent)
    : rows::SubPage(QStringLiteral("settings-ai"), QString(), {},
                    [this] { framework::detach(save(), QStringLiteral("mail ai settings")); }, parent),
      ctl_(std::move(ctl)) {
    if (ctl_ && ctl_->settings()) stored_ = *ctl_->settings();
    choice_ = startOf(stored_);
    key_ = new QLineEdit;
    key_->setObjectName(QStringLiteral("ai-key"));
    key_->setEchoMode(QLineEdit::Password);
    key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase);
    key_->setMinimumHeight(40);
    key_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

IaPage::Choice IaPage::choice() const {
    Choice c = choice_;
    c.key = key_->text();
    return c;
}

void IaPage::localise(const L &l) {
    rows::SubPage::localise(l);
    setTitle(l.t("set_tab_ia"));
    auto *box = new QWidget;
    rows_ = new QVBoxLayout(box);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column()->insertWidget(column()->count() - 1, box);
    build();
}

void IaPage::build() {
    if (!rows_) return;
    // The key field outlives the rebuilds: what was typed stays.
    if (key_->parentWidget()) {
        key_->hide();
        key_->setParent(this);
    }
    general_parts::clear(rows_);
    const L l = L::of(this);
    QPointer<IaPage> self(this);
    auto rebuild = [self] {
        if (self) self->build();
    };
    rows_->addWidget(rows::hint(l.t("set_ai_hint"), 4));

    QString language = l.code();
    for (const auto &[code, name] : L::names())
        if (code == l.code()) language = name;
    auto *sw = new rows::SwitchRow(choice_.autoTranslate, l.t("ai_auto_translate") + QStringLiteral(" · ") + language, l.t("ai_auto_hint"),
                                   [self, rebuild](bool on) {
                                       if (!self) return;
                                       self->choice_.autoTranslate = on;
                                       rebuild();
                                   });
    sw->setObjectName(QStringLiteral("ai-auto"));
    rows_->addWidget(general_parts::gap(sw, 12));
    rows_->addWidget(rows::label(l.t("set_ai_provider")));

    const auto &me = AppState::I().me();
    const QString assistant = me && !me->assistantName.isEmpty() ? me->assistantName : QStringLiteral("Qeli");
    struct Radio {
        const char *value;
        QString title, description;
        QWidget *pill;
    };
    const std::vector<Radio> radios{
        {"revave", assistant + QStringLiteral(" · REVAVE"), l.t("set_ai_tivra_d"), greenPill(l.t("set_ai_included"))},
        {"apikey", l.t("set_ai_own_t"), l.t("set_ai_own_d"), nullptr},
        {"off", l.t("set_ai_off_t"), l.t("set_ai_off_d"), nullptr},
    };
    for (const Radio &r : radios) {
        const QString value = QString::fromLatin1(r.value);
        auto *row = new rows::RadioRow(choice_.provider == value, r.title, r.description,
                                       [self, value, rebuild] {
                                           if (!self) return;
                                           self->choice_.provider = value;
                                           rebuild();
                                       },
                                       r.pill);
        row->setObjectName(QStringLiteral("ai-prov-") + value);
        rows_->addWidget(general_parts::gap(row, 8));
    }

    if (choice_.provider == QLatin1String("apikey")) {
        auto *picker = new rows::PickerField(l.t("set_ai_provider"), choice_.apiProvider,
                                             {{QStringLiteral("anthropic"), QStringLiteral("Anthropic (Claude)")},
                                              {QStringLiteral("openai"), QStringLiteral("OpenAI (GPT)")}},
                                             [self, rebuild](QVariant v) {
                                                 if (!self) return;
                                                 self->choice_.apiProvider = v.toString();
                                                 rebuild();
                                             });
        picker->setObjectName(QStringLiteral("ai-key-provider"));
        rows_->addWidget(picker);
        auto *keyHead = new QWidget;
        auto *kh = new QHBoxLayout(keyHead);
        kh->setContentsMargins(0, 0, 0, 0);
        kh->addWidget(rows::label(l.t("set_ai_key")));
        if (stored_.aiHasKey) {
            QWidget *saved = greenPill(l.t("set_ai_key_saved"));
            saved->setObjectName(QStringLiteral("ai-key-saved"));
            kh->addWidget(saved, 0, Qt::AlignBottom);
        }
        kh->addStretch(1);
        rows_->addWidget(keyHead);
        key_->setPlaceholderText(stored_.aiHasKey ? l.t("set_ai_key_keep")
                                 : choice_.apiProvider == QLatin1String("openai") ? QStringLiteral("sk-proj-…")
                                                                                    : QStringLiteral("sk-ant-api03-…"));
        auto *keyBox = new QWidget;
        auto *kb = new QVBoxLayout(keyBox);
        kb->setContentsMargins(0, 6, 0, 0);
        kb->addWidget(key_);
        key_->show();
        rows_->addWidget(keyBox);
        rows_->addWidget(general_parts::gap(general_parts::muted(l.t("ai_setup_hint"), QStringLiteral("ai-setup-hint"), 11.5), 6));
    }
}

QCoro::Task<void> IaPage::save() {
    if (!ctl_ || busy_) co_return;
    QPointer<IaPage> self(this);
    busy_ = true;
    setBusy(true);
    auto submitting = SettingsScreen::submit(this, ctl_, Json{{"ai", aiPatch(choice())}}, true);
    co_await std::move(submitting);
    if (!self) co_return;
    busy_ = false;
    setBusy(false);
}

} // namespace ormail_kit
