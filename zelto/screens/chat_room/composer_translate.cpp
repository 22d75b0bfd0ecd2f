#include "zelto/screens/chat_room/composer_translate.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/text_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/dialogs.h"

#include "framework/task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcAutoSend, "zelto-autosend")

QString langKey(const QString &code) { return code == u"jp" ? QStringLiteral("ja") : code; }

} // namespace

QCoro::Task<QString> translateText(QString text, QString target) {
    auto call = Api::I().chat(QStringLiteral("translate_text"),
                              Json{{"text", text.toStdString()}, {"target_lang", langKey(target).toStdString()}});
    const Json reply = co_await std::move(call);
    if (answerRefused(reply)) throw ApiException(200, asStr(json_fields::at(reply, "message")), reply);
    const QString out = asStr(json_fields::at(reply, "translated_text")).trimmed();
    if (out.isEmpty()) throw ApiException(200, QStringLiteral("no translation"), reply);
    co_return out;
}

QString translateLangName(const QString &code) {
    const QString c = langKey(code);
    if (c == u"ja") return QStringLiteral("日本語");
    if (c == u"pt") return QStringLiteral("Português");
    if (c == u"en") return QStringLiteral("English");
    return c;
}

std::function<QCoro::Task<QString>(QString, QString)> AutoSendController::translate = translateText;

AutoSendController::AutoSendController(QObject *parent) : QObject(parent) {}

AutoSendController::~AutoSendController() = default;

bool AutoSendController::alreadyIn(const QString &text, const QString &target) {
    return detectTextLang(text) == langKey(target);
}

void AutoSendController::set(State state, const QString &source, const QString &target, const QString &translated) {
    if (state == state_ && source == source_ && target == target_ && translated == translated_) return;
    state_ = state;
    source_ = source;
    target_ = target;
    translated_ = translated;
    emit changed();
}

void AutoSendController::draftChanged(const QString &text, bool on, const QString &target) {
    timer_.stop();
    const QString trimmed = text.trimmed();
    if (!on || target.isEmpty() || trimmed.isEmpty() || alreadyIn(trimmed, target)) {
        ++generation_;
        set(State::idle, QString(), QString());
        return;
    }
    if (state_ == State::done && source_ == trimmed && target_ == target) return;
    const int generation = ++generation_;
    timer_.setCallback([this, trimmed, target, generation] {
        framework::detach(runScheduled(trimmed, target, generation), QStringLiteral("auto-send translation"));
    });
    timer_.start(kDelay);
}

QCoro::Task<void> AutoSendController::runScheduled(QString text, QString target, int generation) {
    QPointer<AutoSendController> self(this);
    set(State::loading, text, target);
    std::optional<QString> out;
    try {
        out = co_await translate(text, target);
    } catch (...) {
        qCInfo(lcAutoSend) << "translation failed:" << framework::describeError(std::current_exception());
    }
    if (!self || self->generation_ != generation) co_return;
    if (out) self->set(State::done, text, target, *out);
    else self->set(State::error, text, target);
}

QCoro::Task<std::optional<QString>> AutoSendController::resolve(QString text, QString target) {
    const QString trimmed = text.trimmed();
    if (target.isEmpty() || alreadyIn(trimmed, target)) co_return trimmed;
    // A copy: QCoro moves from an lvalue handed to co_return, which would empty the translation.
    if (state_ == State::done && source_ == trimmed && target_ == target) co_return QString(translated_);
    timer_.stop();
    QPointer<AutoSendController> self(this);
    const int generation = ++generation_;
    set(State::loading, trimmed, target);
    std::optional<QString> out;
    try {
        out = co_await translate(trimmed, target);
    } catch (...) {
        qCInfo(lcAutoSend) << "translation failed:" << framework::describeError(std::current_exception());
    }
    if (self && self->generation_ == generation) {
        if (out) self->set(State::done, trimmed, target, *out);
        else self->set(State::error, trimmed, target);
    }
    co_return out;
}

void AutoSendController::reset() {
    timer_.stop();
    ++generation_;
    set(State::idle, QString(), QString());
}

AutoSendStrip::AutoSendStrip(AutoSendController *controller, QString target, std::function<void()> sendUntranslated,
                             std::function<void()> retry, QWidget *parent)
    : QWidget(parent), controller_(controller), target_(std::move(target)) {
    setObjectName(QStringLiteral("auto-send-strip"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#auto-send-strip { background: #F0F9FF; border-bottom: 1px solid #E2E8F0; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("auto-send-text"));
    text_->setStyleSheet(QStringLiteral("color: #0369A1; font-size: 12px;"));
    text_->setTextFormat(Qt::PlainText);
    row->addWidget(text_, 1);
    untranslated_ = new QPushButton(zelto::tr("Enviar sem traduzir", "翻訳せずに送信", "Send untranslated"), this);
    untranslated_->setObjectName(QStringLiteral("auto-send-untranslated"));
    retry_ = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Retry"), this);
    retry_->setObjectName(QStringLiteral("auto-send-retry"));
    for (QPushButton *b : {untranslated_, retry_}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("color: #0D6EFD; font-size: 12px; font-weight: 600; border: none;"));
        row->addWidget(b);
    }
    connect(untranslated_, &QPushButton::clicked, this, [fn = std::move(sendUntranslated)] {
        if (fn) fn();
    });
    connect(retry_, &QPushButton::clicked, this, [fn = std::move(retry)] {
        if (fn) fn();
    });
    if (controller_) connect(controller_, &AutoSendController::changed, this, &AutoSendStrip::follow);
    follow();
}

void AutoSendStrip::setTarget(const QString &target) {
    target_ = target;
    follow();
}

QString AutoSendStrip::text() const { return text_->text(); }

void AutoSendStrip::follow() {
    const QString lang = translateLangName(target_);
    const auto state = controller_ ? controller_->state() : AutoSendController::State::idle;
    QString text;
    switch (state) {
    case AutoSendController::State::idle:
        text = zelto::tr("Será enviado traduzido para %1", "%1 に翻訳して送信します", "Will be sent translated into %1").arg(lang);
        break;
    case AutoSendController::State::loading:
        text = zelto::tr("Traduzindo para %1…", "%1 に翻訳中…", "Translating into %1…").arg(lang);
        break;
    case AutoSendController::State::done:
        text = lang + QStringLiteral(": ") + QString(controller_->translated()).replace(u'\n', u' ');
        break;
    case AutoSendController::State::error:
        text = zelto::tr("Não foi possível traduzir.", "翻訳できませんでした。", "Could not translate.");
        break;
    }
    text_->setText(text);
    const bool failed = state == AutoSendController::State::error;
    untranslated_->setVisible(failed);
    retry_->setVisible(failed);
}

namespace {

// The sheet's body: the proposed language, the translation, and the insert action.
class ComposeTranslateView : public QWidget {
public:
    ComposeTranslateView(QString target, QString text) : text_(std::move(text)) {
        setObjectName(QStringLiteral("compose-translate"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(16, 16, 16, 16);
        auto *title = new QLabel(zelto::tr("Traduzir o que vou enviar", "送信する文を翻訳", "Translate what I will send"), this);
        title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
        col->addWidget(title);
        lang_ = new QComboBox(this);
        lang_->setObjectName(QStringLiteral("compose-translate-lang"));
        for (const char *code : {"ja", "pt", "en"}) lang_->addItem(translateLangName(QLatin1String(code)), QLatin1String(code));
        lang_->setCurrentIndex(std::max(0, lang_->findData(langKey(target))));
        col->addWidget(lang_);
        result_ = new QPlainTextEdit(this);
        result_->setObjectName(QStringLiteral("compose-translate-result"));
        result_->setPlaceholderText(zelto::tr("Traduzindo…", "翻訳中…", "Translating…"));
        col->addWidget(result_, 1);
        auto *insert = new QPushButton(zelto::tr("Inserir", "挿入", "Insert"), this);
        insert->setObjectName(QStringLiteral("compose-translate-insert"));
        col->addWidget(insert, 0, Qt::AlignRight);
        connect(insert, &QPushButton::clicked, this, [this] { closeDialog(this, result_->toPlainText()); });
        connect(lang_, &QComboBox::currentIndexChanged, this, [this] { run(); });
        run();
    }

private:
    void run() {
        const int generation = ++generation_;
        result_->clear();
        framework::detach(
            [](QPointer<ComposeTranslateView> self, QString text, QString target, int generation) -> QCoro::Task<void> {
                QString out;
                try {
                    out = co_await AutoSendController::translate(text, target);
                } catch (...) {
                    out.clear();
                }
                if (!self || self->generation_ != generation) co_return;
                if (out.isEmpty())
                    self->result_->setPlaceholderText(zelto::tr("Não foi possível traduzir.", "翻訳できませんでした。", "Could not translate."));
                self->result_->setPlainText(out);
            }(QPointer<ComposeTranslateView>(this), text_, lang_->currentData().toString(), generation),
            QStringLiteral("compose translation"));
    }

    QString text_;
    QComboBox *lang_ = nullptr;
    QPlainTextEdit *result_ = nullptr;
    int generation_ = 0;
};

} // namespace

QCoro::Task<std::optional<QString>> showComposeTranslate(QWidget *context, QString target, QString text) {
    const QVariant chosen = co_await showAdaptiveSheet(context, [target, text] { return new ComposeTranslateView(target, text); });
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace zelto
