// Control requests as transcripts against the fake source: the section by
// task state, the bodies of every action, the code dialog driven by keys,
// every kind of answer and failure with the message the user sees, and the
// view closed while a call is out. Then the bell and the push form.

#include "orvane_sales_design_tv/ai_office_v2/office_push.h"
#include "orvane_sales_design_tv/ai_office_v2/tests/office_panel_probe.h"
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace orvane_sales_design_tv {
namespace {

// Runs the view inside a page of a real navigator with a toast host beside it, so each control
// request can be followed to the end. The fake source logs the posted body, a dialog shows up as
// the navigator's current page, and the outcome as the toast's text. requestReply and confirmState
// script the two answers of a request.
class OfficeControlsTest : public OfficeViewTest {
protected:
    void SetUp() override {
        OfficeViewTest::SetUp();
        source->answer(q("ctl"), Json{{"can", true}, {"dry", true}});
        // The handler captures the fixture and reads requestReply and confirmState when a post
        // arrives, so a test may change them between two calls without installing a new handler.
        source->answerPost(q("ctl"), [this](const Json &body) -> Json {
            if (body.value("op", "") == "request")
                return requestReply;
            // The code is compared as sent, with no clean-up: "123456" is accepted and "123 456",
            // with the space the dialog shows, gets bad_code.
            return body.value("code", "") == "123456" ? Json{{"ok", true}, {"state", confirmState}}
                                                      : Json{{"ok", false}, {"error", "bad_code"}};
        });
        nav.resize(1000, 700);
        page = new QWidget;
        framework::detach(nav.push(page));
        toasts = new framework::ToastHost(&nav);
        view = new AiOfficeV2View(source, q("en"), SdtvHost{}, true, true, page);
        view->resize(1000, 700);
        settle();
        // Only these three entries have real text. All other labels show their key, which is why
        // the expectations are full of ov3_ctl_ names, and the filled placeholders prove the
        // substitution, as in "between 1 and 6".
        view->texts().applyAccessCopy(Json{{"ov3_ctl_confirm_q", "{a} on {t}?"},
                                           {"ov3_ctl_err_range", "between {min} and {max}"},
                                           {"ov3_ctl_view", "Log"}});
        view->texts().applyLayoutCopy(Json::object());
        nav.show();
        pumpEvents();
    }
    void TearDown() override {
        // Both are guarded pointers, so a test that has already deleted the view leaves a null
        // here and the delete does nothing. They go before the base class takes down what it set
        // up.
        delete view.data();
        delete toasts.data();
        OfficeViewTest::TearDown();
    }
    // The bodies posted to "ctl" so far, as compact JSON.
    QStringList posts() const {
        // The dump keeps the keys in the order they were inserted, so the expected strings below
        // also fix the order in which a body is built: op, action, task, then arg.
        QStringList out;
        for (const auto &c : source->log())
            if (c.method == QLatin1String("post") && c.call == QLatin1String("ctl"))
                out << QString::fromStdString(c.data.dump());
        return out;
    }
    // Whatever page lies on top of the office page counts as the dialog, and null means the office
    // page itself is on top. Once a test pushes a page of its own, a non-null result no longer
    // proves that a dialog opened.
    QWidget *dialog() { return nav.currentPage() == page ? nullptr : nav.currentPage(); }
    template <typename T>
    T *inDialog(const char *name) {
        // Null means either no dialog or no such child. To prove that a widget is missing from an
        // open dialog, assert another widget of that dialog first.
        return dialog() ? dialog()->findChild<T *>(q(name)) : nullptr;
    }
    void request(const char *action, const char *task, std::optional<int> arg = std::nullopt) {
        // The request is detached rather than awaited: after a good reply it stays suspended until
        // the user answers the dialog, so waiting for its end here would never return to the test.
        // settle() brings it as far as the dialog or the message.
        framework::detach(view->_v3CtlRequest(q(action), q(task), arg));
        settle();
    }
    QString message() const { return toasts ? toasts->currentText() : QString(); }

    framework::Navigator nav;
    QWidget *page = nullptr;
    QPointer<framework::ToastHost> toasts;
    Json requestReply{{"ok", true}, {"id", "r7"}, {"code", "123456"}, {"dry", true}};
    std::string confirmState = "queued";
};

// With 300 an answer is still out after a single pumpEvents(), which lets the bell test see the
// loading mark and the disabled save button. With 0 the answer is already there, so those checks
// depend on GetParam().
INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, OfficeControlsTest, ::testing::Values(0, 300));

TEST_P(OfficeControlsTest, TheSectionByTaskState) {
    struct Case {
        const char *name;
        Json ctl;
        Json task;
        QStringList texts;
    };
    // The suffix belongs to the "dry" flag alone: the first case sets it and the cases after it,
    // without the flag, expect the bare title.
    const QString title = q("OV3_CTL_TITLE · OV3_CTL_DRY");
    // The task's state picks the buttons: a queued task gets priority, skip, pause and defer, a
    // paused one only resume, a running or waiting one none of these. Log and slots stay in all
    // four. An empty task name, a missing "can" or a "can" that is the text "true" instead of a
    // boolean leaves the view-only line.
    const Case cases[] = {
        {"running", Json{{"can", true}, {"dry", true}}, Json{{"name", "a"}, {"state", "running"}},
         {title, q("[Log]"), q("[ov3_ctl_slots (1–6)]"), q("ov3_ctl_running_note"), q("ov3_ctl_note")}},
        {"queue", Json{{"can", true}}, Json{{"name", "a"}, {"state", "queue"}},
         {q("OV3_CTL_TITLE"), q("[Log]"), q("[ov3_ctl_priority]"), q("[ov3_ctl_skip]"), q("[ov3_ctl_pause]"),
          q("[ov3_ctl_defer]"), q("[ov3_ctl_slots (1–6)]"), q("ov3_ctl_note")}},
        {"paused", Json{{"can", true}}, Json{{"name", "a"}, {"state", "paused"}},
         {q("OV3_CTL_TITLE"), q("[Log]"), q("[ov3_ctl_resume]"), q("[ov3_ctl_slots (1–6)]"), q("ov3_ctl_note")}},
        {"waiting", Json{{"can", true}}, Json{{"name", "a"}, {"state", "waiting"}},
         {q("OV3_CTL_TITLE"), q("[Log]"), q("[ov3_ctl_slots (1–6)]"), q("ov3_ctl_note")}},
        {"no name", Json{{"can", true}}, Json{{"name", ""}, {"state", "queue"}}, {q("OV3_CTL_TITLE"), q("👁 ov3_ctl_viewonly")}},
        {"no can", Json::object(), Json{{"name", "a"}}, {q("OV3_CTL_TITLE"), q("👁 ov3_ctl_viewonly")}},
        {"can as text", Json{{"can", "true"}}, Json{{"name", "a"}}, {q("OV3_CTL_TITLE"), q("👁 ov3_ctl_viewonly")}},
    };
    for (const Case &c : cases) {
        // The permission is written straight into the state, so no poll is needed. The section is
        // built from it without a parent, and the test has to delete it.
        view->state().v3State.ctl = c.ctl;
        QWidget *sec = view->_v3CtlSection(c.task);
        EXPECT_EQ(probeTexts(sec), c.texts) << c.name;
        delete sec;
    }
}

TEST_P(OfficeControlsTest, RequestBodiesOfEveryAction) {
    // A refusal opens no dialog, so the six requests can follow one another without anything to
    // close. Its min and max fill the range text checked below.
    requestReply = Json{{"ok", false}, {"error", "range"}, {"min", 1}, {"max", 6}};
    for (const char *action : {"view", "priority", "skip", "pause", "resume"})
        request(action, "app-a");
    request("defer", "app-a", 30);
    // The first five bodies have no "arg" key at all: an absent argument is left out, not sent as
    // null.
    EXPECT_EQ(posts(), (QStringList{q(R"({"op":"request","action":"view","task":"app-a"})"),
                                    q(R"({"op":"request","action":"priority","task":"app-a"})"),
                                    q(R"({"op":"request","action":"skip","task":"app-a"})"),
                                    q(R"({"op":"request","action":"pause","task":"app-a"})"),
                                    q(R"({"op":"request","action":"resume","task":"app-a"})"),
                                    q(R"({"op":"request","action":"defer","task":"app-a","arg":30})")}));
    EXPECT_EQ(message(), q("between 1 and 6"));
    EXPECT_FALSE(dialog());
    // The section's defer button sends 30 by itself.
    source->clearLog();
    view->state().v3State.ctl = Json{{"can", true}};
    QWidget *sec = view->_v3CtlSection(Json{{"name", "app-b"}, {"state", "queue"}});
    sec->findChild<QPushButton *>(q("office-ctl-defer"))->click();
    settle();
    EXPECT_EQ(posts(), QStringList{q(R"({"op":"request","action":"defer","task":"app-b","arg":30})")});
    delete sec;

    // Slots: the picker, then 4 with an empty task; dismissing it sends nothing.
    source->clearLog();
    // The id is a number here and the code has two digits, so both are handled as they come: "77"
    // is shown ungrouped, while a six-digit code appears as "123 456". Without "dry" in the reply
    // the rehearsal label is missing.
    requestReply = Json{{"ok", true}, {"id", 9}, {"code", "77"}};
    framework::detach(view->_v3CtlRequest(q("slots"), QString()));
    settle();
    ASSERT_TRUE(inDialog<QPushButton>("office-ctl-slot-4"));
    inDialog<QPushButton>("office-ctl-slot-4")->click();
    settle();
    EXPECT_EQ(posts(), QStringList{q(R"({"op":"request","action":"slots","task":"","arg":4})")});
    ASSERT_TRUE(inDialog<QLabel>("office-ctl-question"));
    // Slots concern no single task, so the body carries an empty task and the question puts
    // ov3_ctl_system in the place of the name. The chosen number follows the action after an
    // arrow.
    EXPECT_EQ(inDialog<QLabel>("office-ctl-question")->text(), q("ov3_ctl_slots → 4 on ov3_ctl_system?"));
    EXPECT_EQ(inDialog<QLabel>("office-ctl-code")->text(), q("77"));
    EXPECT_FALSE(inDialog<QLabel>("office-ctl-dry"));
    inDialog<QPushButton>("office-ctl-close")->click();
    settle();
    // The one post is the request itself; closing the code dialog adds no "confirm".
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(message(), q("between 1 and 6"));  // nothing new shown
    source->clearLog();
    framework::detach(view->_v3CtlRequest(q("slots"), QString()));
    settle();
    ASSERT_TRUE(dialog());
    // Popping the page stands for the user going back without a choice. The request must end
    // there, before anything is posted, since the slot count is asked for first.
    nav.pop();
    settle();
    EXPECT_TRUE(posts().isEmpty());
}

TEST_P(OfficeControlsTest, TheCodeDialogAndItsOutcomes) {
    struct Case {
        const char *name;
        const char *typed;
        std::string state;
        QString message;
    };
    // The reply to the request says "dry" in all three cases, yet the first ends in
    // ov3_ctl_done_queued: the final message follows the state in the confirmation's answer, not
    // the earlier flag. The third types the code with its space, which the source refuses.
    const Case cases[] = {
        {"right code", "123456", "queued", q("ov3_ctl_done_queued")},
        {"right code, rehearsal", "123456", "dry_run", q("ov3_ctl_done_dry")},
        {"wrong code", "123 456", "queued", q("ov3_ctl_err_bad_code")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->clearLog();
        confirmState = c.state;
        framework::detach(view->_v3CtlRequest(q("pause"), q("app-a")));
        settle();
        ASSERT_TRUE(inDialog<QLineEdit>("office-ctl-input"));
        EXPECT_EQ(inDialog<QLabel>("office-ctl-code")->text(), q("123 456"));
        EXPECT_EQ(inDialog<QLabel>("office-ctl-question")->text(), q("ov3_ctl_pause on app-a?"));
        EXPECT_TRUE(inDialog<QLabel>("office-ctl-dry"));
        // Seven characters are the six digits and the space between the groups, so a code copied
        // as shown fits whole.
        EXPECT_EQ(inDialog<QLineEdit>("office-ctl-input")->maxLength(), 7);
        QTest::keyClicks(inDialog<QLineEdit>("office-ctl-input"), q(c.typed));
        inDialog<QPushButton>("office-ctl-confirm")->click();
        settle();
        EXPECT_FALSE(dialog());
        // The typed text goes out unchanged, space included, together with the id from the first
        // reply, which ties the confirmation to its request.
        EXPECT_EQ(posts(), (QStringList{q(R"({"op":"request","action":"pause","task":"app-a"})"),
                                        q(R"({"op":"confirm","id":"r7","code":")") + q(c.typed) + q("\"}")}));
        EXPECT_EQ(message(), c.message);
    }
    // Cancelled: no confirmation and no message.
    source->clearLog();
    // The last case left its message on screen. Without hiding it, the empty message expected
    // after the cancel could not be told from an old one.
    toasts->hideCurrent();
    framework::detach(view->_v3CtlRequest(q("skip"), q("app-a")));
    settle();
    inDialog<QPushButton>("office-ctl-close")->click();
    settle();
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(message(), QString());
}

TEST_P(OfficeControlsTest, FailuresAndRefusals) {
    struct Case {
        const char *name;
        std::function<void()> script;
        QString message;
        int posts;
    };
    // Only a refusal by the server's status has a text of its own here. A failed call, an "ok" of
    // false without an error name and a reply with no "ok" at all end in the same
    // ov3_ctl_err_http, even where id and code are present.
    const Case cases[] = {
        {"request refused 403", [&] { source->fail(q("ctl"), Failure::Forbidden); }, q("ov3_ctl_err_forbidden"), 1},
        {"request fails", [&] { source->fail(q("ctl"), Failure::Http); }, q("ov3_ctl_err_http"), 1},
        {"request ok false", [&] { requestReply = Json{{"ok", false}}; }, q("ov3_ctl_err_http"), 1},
        {"request without ok", [&] { requestReply = Json{{"id", 1}, {"code", "1"}}; }, q("ov3_ctl_err_http"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->clearLog();
        source->clearFailures();
        toasts->hideCurrent();
        // The good reply is restored before the script runs, because two of the scripts replace
        // it. The other way round, they would have no effect.
        requestReply = Json{{"ok", true}, {"id", "r7"}, {"code", "123456"}};
        c.script();
        request("priority", "app-a");
        EXPECT_FALSE(dialog());
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(posts().size(), c.posts);
    }
    // A failing confirmation is "http", even a refusal; a 2xx without "ok" is a refusal too.
    for (const bool fails : {true, false}) {
        source->clearLog();
        source->clearFailures();
        requestReply = Json{{"ok", true}, {"id", "r7"}, {"code", "123456"}};
        if (!fails)
            source->answerPost(q("ctl"), [this](const Json &body) -> Json {
                return body.value("op", "") == "request" ? requestReply : Json{{"state", "queued"}};
            });
        request("priority", "app-a");
        // The failure is set only after the request has been answered, so it hits the confirmation
        // alone. The same Forbidden that gave ov3_ctl_err_forbidden for a request gives
        // ov3_ctl_err_http here.
        if (fails)
            source->fail(q("ctl"), Failure::Forbidden);
        QTest::keyClicks(inDialog<QLineEdit>("office-ctl-input"), q("123456"));
        inDialog<QPushButton>("office-ctl-confirm")->click();
        settle();
        EXPECT_EQ(message(), q("ov3_ctl_err_http")) << fails;
        EXPECT_EQ(posts().size(), 2);
    }
    // The controls live in the room panel, a page over the office that hides
    // it: the outcome still reaches the window's message bar.
    source->clearFailures();
    source->answerPost(q("ctl"), [this](const Json &body) -> Json {
        return body.value("op", "") == "request" ? requestReply : Json{{"ok", true}, {"state", "dry_run"}};
    });
    toasts->hideCurrent();
    auto *panel = new QWidget;
    framework::detach(nav.push(panel));
    pumpEvents();
    // This is the precondition of the whole block: if the panel left the office visible, the
    // messages below would prove nothing about a hidden view.
    ASSERT_FALSE(view->isVisible());
    requestReply = Json{{"ok", false}, {"error", "range"}, {"min", 1}, {"max", 6}};
    request("priority", "app-a");
    EXPECT_EQ(message(), q("between 1 and 6"));
    toasts->hideCurrent();
    requestReply = Json{{"ok", true}, {"id", "r8"}, {"code", "123456"}};
    request("priority", "app-a");
    ASSERT_TRUE(nav.currentPage()->findChild<QLineEdit *>(q("office-ctl-input")));
    QTest::keyClicks(nav.currentPage()->findChild<QLineEdit *>(q("office-ctl-input")), q("123456"));
    nav.currentPage()->findChild<QPushButton *>(q("office-ctl-confirm"))->click();
    settle();
    // Confirming removes just the dialog, and the panel below it comes back on top.
    EXPECT_EQ(nav.currentPage(), panel);
    EXPECT_EQ(message(), q("ov3_ctl_done_dry"));
    nav.pop();
    settle();
}

TEST_P(OfficeControlsTest, TheLogAndAViewClosedMidway) {
    // An answer to "view" carries lines and no code. It leads to the log dialog, with the lines
    // joined by line breaks, and never to a confirmation.
    requestReply = Json{{"ok", true}, {"lines", {"one", "two"}}};
    request("view", "app-a");
    ASSERT_TRUE(inDialog<QLabel>("office-ctl-log"));
    EXPECT_EQ(inDialog<QLabel>("office-ctl-log")->text(), q("one\ntwo"));
    EXPECT_EQ(inDialog<QLabel>("office-ctl-dialog-title")->text(), q("Log · app-a"));
    {
        // The light lines stand on the dark ground, not on the window's.
        QWidget *page = dialog();
        auto *log = inDialog<QLabel>("office-ctl-log");
        page->resize(900, 700);
        pumpEvents();
        const QImage shot = page->grab().toImage();
        // The point lies three pixels inside the label's bottom right corner, where two short
        // lines leave bare ground. It is in logical pixels, so it is scaled by the image's pixel
        // ratio before the lookup; a gray below 60 of 255 counts as dark.
        const QPoint corner = log->mapTo(page, QPoint(log->width() - 3, log->height() - 3));
        EXPECT_LT(qGray(shot.pixel(corner * shot.devicePixelRatio())), 60);
    }
    inDialog<QPushButton>("office-ctl-close")->click();
    settle();
    EXPECT_FALSE(dialog());
    requestReply = Json{{"ok", true}, {"lines", Json::array()}};
    request("view", "app-a");
    EXPECT_EQ(inDialog<QLabel>("office-ctl-log")->text(), q("ov3_ctl_view_empty"));
    nav.pop();
    settle();
    EXPECT_EQ(posts().size(), 2);  // no confirmation for the log

    // The view goes while the request is out: nothing follows.
    source->clearLog();
    // Half a second keeps the answer out beyond the single pumpEvents(), so the post is already
    // logged when the view is deleted. settle() then lets the answer arrive with no view left, and
    // the suspended request must end without a dialog or a message.
    source->setDelay(q("ctl"), 500ms);
    framework::detach(view->_v3CtlRequest(q("priority"), q("app-a")));
    pumpEvents();
    delete view.data();
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(message(), QString());
}

// ---- the bell and the push form ----

TEST_P(OfficeControlsTest, TheBellOpensThePushForm) {
    // The document mixes shapes on purpose of the checks below: an hour as 22 and one as 7.0, a
    // type that is on and one that is off, and a key the form does not know.
    const Json doc{{"prefs",
                    {{"enabled", true}, {"types", {{"sale", true}, {"fail", false}}}, {"quiet", {{"on", true}, {"from", 22}, {"to", 7.0}}},
                     {"extra", "kept"}}},
                   {"types", {"sale", "fail"}},
                   {"defaults", {{"sale", true}}}};
    source->answer(q("push"), doc);
    // The echo differs from what the form will send: it says disabled while the form sends
    // enabled. Only so can the test tell a form that takes over the answer from one that keeps its
    // own values.
    Json echo = doc;
    echo["prefs"]["enabled"] = false;
    source->answerPost(q("push"), echo);
    auto *bell = view->findChild<QPushButton *>(q("office-bell"));
    ASSERT_TRUE(bell);
    bell->click();
    // A single pumpEvents() and no settle(), because the loading mark is gone once the document is
    // in.
    pumpEvents();
    auto *form = widgetIn<V3PushBody>(dialog());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<QLabel *>(q("office-push-message"))->text(), GetParam() ? q("…") : QString());
    settle();
    // The widget is looked up anew at each call, so no check holds a pointer from before a load or
    // a save.
    const auto child = [&](const char *name) { return form->findChild<QWidget *>(q(name)); };
    ASSERT_TRUE(child("office-push-enable"));
    // The dialog grew with the loaded form: its last row is on screen.
    pumpEvents();
    // A widget can exist and still be clipped away; a visible region that is not empty shows that
    // the save button can really be reached.
    EXPECT_FALSE(child("office-push-save")->visibleRegion().isEmpty());
    EXPECT_FALSE(child("office-push-type-sale")->property("hint").toBool());
    EXPECT_TRUE(child("office-push-type-fail")->property("hint").toBool());
    auto *from = form->findChild<QComboBox *>(q("office-push-from"));
    EXPECT_EQ(from->currentText(), q("22:00"));
    EXPECT_EQ(form->findChild<QComboBox *>(q("office-push-to"))->currentText(), q("7:00"));
    // The master switch off: the others disabled but showing, save enabled.
    form->findChild<QCheckBox *>(q("office-push-enable"))->click();
    pumpEvents();
    EXPECT_FALSE(child("office-push-type-sale")->isEnabled());
    EXPECT_TRUE(form->findChild<QCheckBox *>(q("office-push-type-sale"))->isChecked());
    EXPECT_FALSE(child("office-push-from")->isEnabled());
    EXPECT_FALSE(child("office-push-quiet")->isEnabled());
    EXPECT_TRUE(child("office-push-save")->isEnabled());
    form->findChild<QCheckBox *>(q("office-push-enable"))->click();
    pumpEvents();
    form->findChild<QCheckBox *>(q("office-push-type-fail"))->click();
    pumpEvents();
    // The index equals the hour, so 6 selects 6:00 and comes back as "to":6 in the saved body.
    form->findChild<QComboBox *>(q("office-push-to"))->setCurrentIndex(6);
    pumpEvents();

    // A failing save keeps the edits and says so; busy while out.
    source->fail(q("push"), Failure::Http);
    form->findChild<QPushButton *>(q("office-push-save"))->click();
    pumpEvents();
    // Without a delay the failure may already have come back and enabled the button again, so the
    // busy state is checked only when the answer takes time.
    if (GetParam())
        EXPECT_FALSE(form->findChild<QPushButton *>(q("office-push-save"))->isEnabled());
    settle();
    EXPECT_EQ(form->findChild<QLabel *>(q("office-push-message"))->text(), q("ov3_push_err"));
    EXPECT_TRUE(form->findChild<QCheckBox *>(q("office-push-type-fail"))->isChecked());
    // A 2xx answer with "ok" false refuses the save: no echo, the edits stay.
    source->answerPost(q("push"), Json{{"ok", false}, {"error", "prefs"}});
    form->findChild<QPushButton *>(q("office-push-save"))->click();
    settle();
    ASSERT_TRUE(child("office-push-enable"));
    EXPECT_EQ(form->findChild<QLabel *>(q("office-push-message"))->text(), q("ov3_push_err"));
    EXPECT_TRUE(form->findChild<QCheckBox *>(q("office-push-type-fail"))->isChecked());
    EXPECT_TRUE(child("office-push-save")->isEnabled());
    source->answerPost(q("push"), echo);
    // Saved: the whole prefs, unknown keys included; the echo wins.
    source->clearLog();
    form->findChild<QPushButton *>(q("office-push-save"))->click();
    settle();
    ASSERT_EQ(source->log().size(), 1u);
    // The switch was clicked twice and is on again, "fail" and "to" hold the edits that survived
    // two failed saves, and the untouched "from" and "extra" come through in their old places.
    EXPECT_EQ(source->log()[0].data.dump(),
              R"({"enabled":true,"types":{"sale":true,"fail":true},"quiet":{"on":true,"from":22,"to":6},"extra":"kept"})");
    EXPECT_EQ(form->findChild<QLabel *>(q("office-push-message"))->text(), q("ov3_push_saved"));
    EXPECT_FALSE(form->findChild<QCheckBox *>(q("office-push-enable"))->isChecked());
    EXPECT_TRUE(child("office-push-save")->isEnabled());
    form->findChild<QPushButton *>(q("office-push-close"))->click();
    settle();
    EXPECT_FALSE(dialog());
}

TEST_P(OfficeControlsTest, PushDocumentsOfEveryShape) {
    struct Case {
        const char *name;
        std::optional<Json> doc;  // none: the load fails
        const char *shows;
    };
    // "blocked" wins even when prefs are there, and a document without prefs is shown the same
    // way. Prefs with nothing but "enabled" are enough for the full form, so the missing types and
    // quiet hours must not break it.
    const Case cases[] = {
        {"blocked, with prefs", Json{{"blocked", true}, {"prefs", {{"enabled", true}}}}, "office-push-blocked"},
        {"no prefs", Json{{"types", {"sale"}}}, "office-push-blocked"},
        {"load fails", std::nullopt, "office-push-message"},
        {"minimal prefs", Json{{"prefs", {{"enabled", false}}}}, "office-push-save"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->clearFailures();
        if (c.doc)
            source->answer(q("push"), *c.doc);
        else
            source->fail(q("push"), Failure::Http);
        view->_v3PushSheet();
        settle();
        auto *form = widgetIn<V3PushBody>(dialog());
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->findChild<QWidget *>(q(c.shows)));
        if (!c.doc)
            EXPECT_EQ(form->findChild<QLabel *>(q("office-push-message"))->text(), q("ov3_push_err"));
        if (std::string(c.name) != "minimal prefs")
            EXPECT_FALSE(form->findChild<QWidget *>(q("office-push-enable")));
        nav.pop();
        settle();
    }
}

} // namespace
} // namespace orvane_sales_design_tv
