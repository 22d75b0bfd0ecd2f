/*
 * Translates a draft before it is sent, either in the background during typing or in a preview
 * sheet. In the background path an edit restarts a timer, the timer starts a request, and the
 * answer goes into the controller's state, whose change signal makes the strip redraw. Sending
 * goes through resolve(), which takes the finished translation from that state or waits on the
 * same shared job. The sheet is independent of the controller: it sends its own requests and
 * returns the accepted text as the dialog's result. Requests are not cancelled; an answer is
 * compared with the current text or language when it arrives.
 */
#include "zelto/screens/chat_room/composer_translate.h"

#include "zelto/core/text_lang.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/conversation_translation.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "orvane_lang_picker/picker.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcAutoSend, "zelto-autosend")

constexpr char32_t kDraftTrGlyph = 0xe0fe;  // languages
constexpr char32_t kDraftTrCheck = 0xe06c;

// Language detection reports Japanese as "ja", so a target of "jp" has to be mapped before the two
// are compared.
QString draftLangKey(const QString &code) { return code == u"jp" ? QStringLiteral("ja") : code; }

QString translatingText() { return zelto::tr("Traduzindo…", "翻訳中…", "Translating…"); }

QLabel *draftTrGlyph(QWidget *parent, int size, const QString &color) {
    auto *l = new QLabel(lucideGlyph(kDraftTrGlyph), parent);
    l->setFont(lucideFont(size));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return l;
}

} // namespace

// Failures leave as exceptions, both those of the request and the one thrown here for a blank
// answer. AutoSendController::run catches them and turns them into its "error" phase. Blankness is
// tested on a trimmed copy, while the text returned keeps its white space.
QCoro::Task<QString> translateText(QString text, QString target) {
    auto call = siteRequest(QStringLiteral("translate_text"), Json{{"text", utf8(text)}, {"target_lang", utf8(target)}});
    const Json reply = co_await std::move(call);
    const QString out = asStr(json_fields::at(reply, "translated_text"));
    if (out.trimmed().isEmpty()) throw std::runtime_error("the server gave no translation");
    co_return out;
}

QString guessTextLang(const QString &text) {
    const QString lang = detectTextLang(text);
    if (lang == u"ja") return lang;
    // The detector can name a language or just the script; all three results count as Latin script
    // here.
    if (lang == u"pt" || lang == u"en" || lang == u"latin") return QStringLiteral("latin");
    return {};
}

// One shared instance that lives until the program ends, so callers such as AutoSendStrip::follow
// may hold the reference.
const AutoSendState &AutoSendState::idle() {
    static const AutoSendState state;
    return state;
}

// Shared by all controllers: replacing it changes the translation for each of them, from their
// next request on.
std::function<QCoro::Task<QString>(QString, QString)> AutoSendController::translate = translateText;

AutoSendController::AutoSendController(QObject *parent) : QObject(parent) {}

// A request under way runs on after this. Its QPointer is null by then, so it skips the state and
// only completes its job for those still waiting.
AutoSendController::~AutoSendController() { timer_.stop(); }

// Needs an exact match. Text detected merely as "latin" equals neither "pt" nor "en", so it is
// translated for both targets.
bool AutoSendController::alreadyIn(const QString &text, const QString &target) {
    return detectTextLang(text) == draftLangKey(target);
}

void AutoSendController::set(AutoSendState state) {
    // Equality covers all four fields, so setting the same state again emits nothing. The new
    // state is stored before the signal because listeners read it back through value().
    if (state == state_) return;
    state_ = std::move(state);
    emit changed();
}

void AutoSendController::draftChanged(const QString &draft, bool enabled, const QString &target) {
    // Stopping first makes each edit begin the pause again, and it also drops a pending
    // translation when the draft no longer needs one.
    timer_.stop();
    const QString text = draft.trimmed();
    // While the pause runs, the state still holds the previous draft's result. resolve() compares
    // text and target before using it, so an outdated translation is not taken for the new draft.
    if (enabled && !target.isEmpty() && !text.isEmpty() && !alreadyIn(text, target)) {
        QPointer<AutoSendController> self(this);
        timer_.setCallback([self, text, target] {
            if (self) self->run(text, target);
        });
        timer_.start(kPause);
        return;
    }
    set(AutoSendState::idle());
}

std::shared_ptr<AutoSendController::Job> AutoSendController::run(const QString &text, const QString &target) {
    // The NUL keeps target and text apart: without it, "pt" with "x" and "p" with "tx" would both
    // give the key "ptx".
    const QString key = target + QChar(u'\0') + text;
    if (key == lastKey_ && last_) return last_;
    set(AutoSendState{QStringLiteral("loading"), QString(), text, target});
    // Key and job are stored before the task is started. A QCoro task runs at once up to its first
    // suspension, so a translation that fails immediately must already find them here to clear
    // them; stored afterwards, the failed job would be handed out again.
    lastKey_ = key;
    auto job = std::make_shared<Job>();
    last_ = job;
    QPointer<AutoSendController> self(this);
    // The lambda captures nothing and gets its values as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary lambda and be gone once the task
    // resumes after a suspension.
    framework::detach(
        [](QPointer<AutoSendController> self, std::shared_ptr<Job> job, QString text, QString target,
           QString key) -> QCoro::Task<void> {
            std::optional<QString> out;
            try {
                out = co_await translate(text, target);
                // A replaced `translate` may return an empty string instead of throwing; both
                // count as failure, which is an empty `out` from here on.
                if (out && out->isEmpty()) out.reset();
            } catch (...) {
                qCInfo(lcAutoSend) << "translation failed:" << framework::describeError(std::current_exception());
            }
            // The controller may have been destroyed during the wait, so members are touched only
            // behind this check.
            if (self) {
                // Another draft, or a return to idle, may have replaced the state meanwhile. The
                // answer is then kept out of the strip but still reaches whoever waits on the job.
                const bool current = self->state_.text == text && self->state_.targetLang == target;
                if (out) {
                    if (current) self->set(AutoSendState{QStringLiteral("done"), *out, text, target});
                } else {
                    if (current) self->set(AutoSendState{QStringLiteral("error"), QString(), text, target});
                    // The next call for this text asks again.
                    if (self->lastKey_ == key) {
                        self->lastKey_.clear();
                        self->last_.reset();
                    }
                }
            }
            // Outside the check on `self`, so that the job completes even without a controller and
            // nobody waits forever. The value goes in before finish().
            job->value.emplace(std::move(out));
            job->finish();
        }(self, job, text, target, key),
        QStringLiteral("draft translation"));
    return job;
}

// The pointer is taken by value, so the waiting coroutine keeps the job alive even after reset()
// or a newer run() has dropped last_.
QCoro::Task<std::optional<QString>> AutoSendController::await(std::shared_ptr<Job> job) {
    co_return co_await Job::Waiter(job);
}

// Pass the trimmed text: the state and the job key hold the trimmed draft, so a stray space at the
// end would match neither and start a second request. If the pause has not run out yet, run()
// starts the request right away, and the timer, firing later for the same pair, joins it.
QCoro::Task<std::optional<QString>> AutoSendController::resolve(QString text, QString target) {
    if (target.isEmpty() || alreadyIn(text, target)) co_return text;
    // a copy: QCoro moves from an lvalue of another type than the task's, which would empty the state
    if (state_.phase == u"done" && state_.text == text && state_.targetLang == target)
        co_return std::optional<QString>(state_.translatedText);
    auto waiting = await(run(text, target));
    co_return co_await std::move(waiting);
}

// A request still under way is let go, not stopped. Its answer finds the idle state with an empty
// text and is not shown, and with the key cleared the same text sent again gets a fresh request.
void AutoSendController::reset() {
    timer_.stop();
    lastKey_.clear();
    last_.reset();
    set(AutoSendState::idle());
}

void AutoSendController::dispose() {
    timer_.stop();
    // Cuts off every listener of changed(), whoever connected it. The object itself lives on, and
    // a late answer can still alter its state unseen.
    disconnect(this, &AutoSendController::changed, nullptr, nullptr);
}

// ---- the strip

AutoSendStrip::AutoSendStrip(AutoSendController *controller, QString target, std::function<void()> sendOriginal,
                             std::function<void()> retry, QWidget *parent)
    : QWidget(parent), controller_(controller), target_(std::move(target)) {
    setObjectName(QStringLiteral("auto-send-strip"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The rule
    // below names the object so that the border does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#auto-send-strip { background: #EFF6FF; border: 1px solid #BFDBFE; border-radius: 10px; }"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 6, 12, 8);
    col->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(draftTrGlyph(this, 14, QStringLiteral("#1D4ED8")));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("auto-send-label"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(kitFont(12, QFont::DemiBold));
    label_->setStyleSheet(QStringLiteral("color: #1D4ED8;"));
    top->addWidget(label_, 1);
    auto *original = new QPushButton(zelto::tr("Enviar original", "原文で送信", "Send original"), this);
    original->setObjectName(QStringLiteral("auto-send-original"));
    original->setFlat(true);
    original->setCursor(Qt::PointingHandCursor);
    original->setStyleSheet(QStringLiteral("color: #0D6EFD; font-size: 12px; font-weight: 600; border: none; padding: 2px 4px;"));
    // The strip only reports the click; what sending or retrying means is up to the owner's
    // callbacks, either of which may be empty.
    connect(original, &QPushButton::clicked, this, [fn = std::move(sendOriginal)] {
        if (fn) fn();
    });
    top->addWidget(original);
    col->addLayout(top);

    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("auto-send-loading"));
    auto *wait = new QHBoxLayout(loading_);
    wait->setContentsMargins(0, 0, 0, 0);
    wait->setSpacing(6);
    wait->addWidget(new Spinner(12, QColor(0xFF1D4ED8), loading_));
    auto *waitText = new QLabel(translatingText(), loading_);
    waitText->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px;"));
    wait->addWidget(waitText, 1);
    col->addWidget(loading_);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("auto-send-text"));
    // Without this the label would guess the format, and a translation containing something like
    // <b> would be rendered instead of shown as written.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("color: #0F172A; font-size: 13px;"));
    col->addWidget(text_);

    error_ = new QWidget(this);
    error_->setObjectName(QStringLiteral("auto-send-error"));
    auto *err = new QHBoxLayout(error_);
    err->setContentsMargins(0, 0, 0, 0);
    err->setSpacing(6);
    auto *errText = new QLabel(zelto::tr("Não deu para traduzir agora. Envie o original ou tente de novo.",
                                         "今は翻訳できませんでした。原文で送るか、もう一度お試しください。",
                                         "Could not translate right now. Send the original or try again."),
                               error_);
    errText->setWordWrap(true);
    errText->setStyleSheet(QStringLiteral("color: #DC2626; font-size: 12px;"));
    err->addWidget(errText, 1);
    auto *again = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Retry"), error_);
    again->setObjectName(QStringLiteral("auto-send-retry"));
    again->setFlat(true);
    again->setCursor(Qt::PointingHandCursor);
    again->setStyleSheet(QStringLiteral("color: #0D6EFD; font-size: 12px; font-weight: 600; border: none; padding: 2px 4px;"));
    connect(again, &QPushButton::clicked, this, [fn = std::move(retry)] {
        if (fn) fn();
    });
    err->addWidget(again, 0, Qt::AlignTop);
    col->addWidget(error_);

    if (controller_) connect(controller_, &AutoSendController::changed, this, &AutoSendStrip::follow);
    // changed() tells only of later changes, so the state the controller already has is read once
    // here.
    follow();
}

// Affects just the language named in the label; a translation into the new target has to come from
// draftChanged() or resolve().
void AutoSendStrip::setTarget(const QString &target) {
    if (target == target_) return;
    target_ = target;
    follow();
}

void AutoSendStrip::follow() {
    // The QPointer turns null when the controller is destroyed, and the strip then counts as idle.
    // Of the three areas below at most one is visible, as each belongs to a different phase.
    const AutoSendState &s = controller_ ? controller_->value() : AutoSendState::idle();
    label_->setText(zelto::tr("Vai em {lang}", "{lang}で送信", "Sending in {lang}").replace(QStringLiteral("{lang}"), trLangName(target_)));
    loading_->setVisible(s.phase == u"loading");
    text_->setVisible(s.phase == u"done");
    text_->setText(s.translatedText);
    error_->setVisible(s.phase == u"error");
    // Nothing at all while idle.
    setMaximumHeight(s.isIdle() ? 0 : QWIDGETSIZE_MAX);
    setProperty("phase", s.phase);
}

// ---- the preview sheet

ComposeTranslateSheet::ComposeTranslateSheet(QString draft, QString target, QWidget *parent)
    : QWidget(parent), draft_(std::move(draft)), target_(std::move(target)) {
    setObjectName(QStringLiteral("compose-translate"));
    setMinimumWidth(360);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    const QString title = zelto::tr("Prévia da tradução", "翻訳プレビュー", "Translation preview");
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(draftTrGlyph(this, 18, QStringLiteral("#0D6EFD")));
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("compose-translate-title"));
    titleLabel->setFont(kitFont(16, QFont::DemiBold));
    head->addWidget(titleLabel, 1);
    col->addLayout(head);

    // The picker's callback goes through a QPointer because it is a plain function, not a
    // connection that Qt would cut with the sheet.
    QPointer<ComposeTranslateSheet> self(this);
    picker_ = new orvane_lang_picker::OrvaneLangPicker(
        target_, {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en")},
        [self](const QString &code) {
            if (self) self->choose(code);
        },
        title, this);
    col->addWidget(picker_, 0, Qt::AlignLeft);

    auto *box = new QScrollArea(this);
    box->setObjectName(QStringLiteral("compose-translate-box"));
    box->setWidgetResizable(true);
    box->setMinimumHeight(60);
    box->setMaximumHeight(220);
    box->setStyleSheet(QStringLiteral("#compose-translate-box { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px; }"));
    auto *inner = new QWidget(box);
    inner->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *innerCol = new QVBoxLayout(inner);
    innerCol->setContentsMargins(12, 10, 12, 10);
    auto *waitRow = new QHBoxLayout;
    spinner_ = new Spinner(14, QColor(0xFF0D6EFD), inner);
    waitRow->addWidget(spinner_);
    wait_ = new QLabel(translatingText(), inner);
    wait_->setStyleSheet(QStringLiteral("color: #475569; font-size: 13px;"));
    waitRow->addWidget(wait_, 1);
    innerCol->addLayout(waitRow);
    result_ = new QLabel(inner);
    result_->setObjectName(QStringLiteral("compose-translate-result"));
    result_->setTextFormat(Qt::PlainText);
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    innerCol->addWidget(result_);
    innerCol->addStretch(1);
    box->setWidget(inner);
    col->addWidget(box);

    auto *note = new QLabel(zelto::tr("Motor da casa (TIVRA). Nada é enviado até você tocar em Enviar.",
                                      "社内エンジン（TIVRA）。送信ボタンを押すまで送られません。",
                                      "In-house engine (TIVRA). Nothing is sent until you tap Send."),
                            this);
    note->setObjectName(QStringLiteral("compose-translate-note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px;"));
    col->addWidget(note);

    use_ = new QPushButton(lucideIcon(kDraftTrCheck, Qt::white, 16), zelto::tr("Usar tradução", "翻訳を使う", "Use translation"), this);
    use_->setObjectName(QStringLiteral("compose-translate-use"));
    use_->setCursor(Qt::PointingHandCursor);
    use_->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 8px; "
                                       "padding: 10px 16px; font-weight: 600; } QPushButton:disabled { background: #CBD5E1; }"));
    // The accepted text becomes the dialog's result as a QString, the type by which
    // showComposeTranslate recognises it.
    connect(use_, &QPushButton::clicked, this, [this] {
        if (!translated_.isEmpty() && !loading_) closeDialog(this, translated_);
    });
    col->addWidget(use_);
    // Comes last because run() calls showState(), which uses the spinner, labels and button
    // created above.
    run();
}

void ComposeTranslateSheet::choose(const QString &code) {
    // Set before run(), which passes target_ to the request and later compares it with the
    // request's own copy.
    target_ = code;
    picker_->setSelected(code);
    run();
}

void ComposeTranslateSheet::run() {
    const QString text = draft_.trimmed();
    // draft_ does not change after construction, so an empty draft shows this message for any
    // language and no request is sent.
    if (text.isEmpty()) {
        error_ = zelto::tr("Escreva a mensagem primeiro.", "先にメッセージを入力してください。", "Write the message first.");
        showState();
        return;
    }
    loading_ = true;
    error_.clear();
    // Clearing the old translation also disables the button, so a text in the previous language
    // cannot be accepted while the next is loading.
    translated_.clear();
    showState();
    framework::detach(
        [](QPointer<ComposeTranslateSheet> self, QString text, QString target) -> QCoro::Task<void> {
            QString out;
            QString failure;
            try {
                auto call = siteRequest(QStringLiteral("translate_text"), Json{{"text", utf8(text)}, {"target_lang", utf8(target)}});
                const Json reply = co_await std::move(call);
                out = asStr(json_fields::at(reply, "translated_text"));
            } catch (...) {
                // The failure is kept as text for the user, to be shown in place of the
                // translation.
                failure = siteErrorText(std::current_exception());
            }
            // A reply for a language left meanwhile is dropped.
            if (!self || self->target_ != target) co_return;
            if (failure.isEmpty()) self->translated_ = out;
            else self->error_ = failure;
            // Reached only by a reply for the current language. A dropped one leaves loading_ set,
            // since the request for the newer language is still running.
            self->loading_ = false;
            self->showState();
        }(QPointer<ComposeTranslateSheet>(this), text, target_),
        QStringLiteral("translation preview"));
}

void ComposeTranslateSheet::showState() {
    spinner_->setVisible(loading_);
    wait_->setVisible(loading_);
    result_->setVisible(!loading_);
    // One label serves both outcomes, so text and colour are set together each time; otherwise a
    // translation after a failure would stay red.
    if (!error_.isEmpty()) {
        result_->setText(error_);
        result_->setStyleSheet(QStringLiteral("color: #DC2626; font-size: 13px;"));
    } else {
        result_->setText(translated_);
        result_->setStyleSheet(QStringLiteral("color: #0F172A; font-size: 13px;"));
    }
    use_->setEnabled(!translated_.isEmpty() && !loading_);
}

// Mind the order: target comes before draft here but after it in the sheet's constructor. Both are
// QString, so a swap would compile.
QCoro::Task<std::optional<QString>> showComposeTranslate(QWidget *context, QString target, QString draft) {
    const QVariant chosen = co_await showAdaptiveSheet(context, [target, draft] { return new ComposeTranslateSheet(draft, target); });
    // Only the use button closes the sheet with a string; a result of any other type, such as an
    // invalid QVariant, counts as dismissal.
    if (chosen.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace zelto
