// The task create page against a fake back office: the load and its
// defaults, the form rules (people presets, scope-dependent and repetition
// fields), the multipart creation as the server records it (fields in order,
// files streamed from temporary files without a content type), and every
// outcome: a new id, a 2xx refusal or a reply without an id, a 4xx, no
// connection and a file that vanished, each keeping the form.

#include "zelto/screens/tasks/task_create_screen.h"

#include "zelto/screens/tasks/tests/task_screen_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "testing/fake_file_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Checks task creation on two levels. The TaskCreateForm cases need no page or server: they feed
// one server description to the form and read back its state and the field list it would send. The
// screen cases open the page from the navigator, operate its widgets by object name, and compare
// the recorded multipart request, the banner and the value the page closes with. Loading and
// creating share one path and differ by method, so the answers are set for GET and POST
// separately.
const char *kCreatePath = "/api/mobile/revave/v1/task_create.php";
using Pairs = QList<QPair<QString, QString>>;

// The irregular entries are deliberate and have assertions that depend on them: a department given
// as a number, an id given as text, a person with id 0, a person that is not an object, and an
// empty default priority. There is no label for "scope", which tests the built-in text. Tidying
// this data would empty those checks.
Json createDescription() {
    return Json{{"ok", true},
                {"title", ""},
                {"labels", {{"optional", "Optional"}, {"submit", "Save task"}}},
                {"scopes", {{{"value", "official"}, {"label", "Official"}, {"help", "Shared."}}, {{"value", "personal"}, {"label", "Personal"}}}},
                {"statuses", {{{"value", "todo"}, {"label", "To do"}}, {{"value", "doing"}, {"label", "Doing"}, {"color", "#0A58CA"}}}},
                {"priorities", {{{"value", "low"}, {"label", "Low"}}, {{"value", "high"}, {"label", "High"}, {"color", "#DC2626"}}}},
                {"departments", {"Sales", 7}},
                {"recurrences", {{{"value", "none"}, {"label", "No"}}, {{"value", "weekly"}, {"label", "Weekly"}}}},
                {"assignees", {{{"id", 7}, {"name", "Aiko"}}, {{"id", "12"}, {"name", "Bruno"}, {"sub", "Ops"}}, {{"id", 0}, {"name", "Former"}}, "x"}},
                {"defaults", {{"status", "doing"}, {"priority", ""}, {"start_at", "2026-01-15 08:30"}}}};
}

TEST(TaskCreateForm, TheLoadSetsDefaultsAndThePresetPerson) {
    struct Case {
        const char *name;
        qint64 preset;
        // No value means the form must start without a responsible person.
        std::optional<qint64> responsible;
    };
    const Case cases[] = {{"signed-in user", 7, 7},
                          {"given person, id as text", 12, 12},
                          {"not among the people", 30, std::nullopt},
                          // 0 is nobody: the entry with id 0 stays in the list but is no preset
                          {"nobody (a column without a person)", 0, std::nullopt},
                          {"an id below 0", -1, std::nullopt}};
    for (const Case &c : cases) {
        // A new form for each case, because applyLoaded() leaves a start that is already set alone
        // and would carry it from one case to the next.
        TaskCreateForm form(QStringLiteral("personal"));
        form.applyLoaded(createDescription(), c.preset);
        EXPECT_EQ(form.status, QStringLiteral("doing")) << c.name;
        // The server's list holds just "low" and "high", so "normal" is the form's own initial
        // value and not a pick from that list.
        EXPECT_EQ(form.priority, QStringLiteral("normal")) << c.name << ": an empty default keeps the first value";
        EXPECT_EQ(form.startAt, QStringLiteral("2026-01-15 08:30")) << c.name << ": as the server sent it";
        // Both branches are given the same optional type so that the conditional compiles; the
        // comparison is then by id, or by absence.
        EXPECT_EQ(form.responsible ? std::optional<qint64>(form.responsible->id) : std::nullopt, c.responsible) << c.name;
    }
    TaskCreateForm form(QStringLiteral("official"));
    // Set before the load, as when the page is opened for a chosen moment. Without that rule the
    // description's 2026-01-15 08:30 would replace it.
    form.startAt = QStringLiteral("2026-02-01T10:00");
    form.applyLoaded(createDescription(), 0);
    EXPECT_EQ(form.startAt, QStringLiteral("2026-02-01T10:00")) << "a start already chosen stays";
    EXPECT_EQ(form.people().size(), 3) << "entries that are not objects are skipped; id 0 stays";
    EXPECT_EQ(form.departments(), (QStringList{"Sales", "7"}));
    EXPECT_EQ(form.scopeHelp(), QStringLiteral("Shared."));
    // The server's label wins over the built-in texts when there is one. "submit" has one; "scope"
    // has none, so the English text from the arguments is returned.
    EXPECT_EQ(form.t("submit", "Criar tarefa", "タスク作成", "Create task"), QStringLiteral("Save task"));
    EXPECT_EQ(form.t("scope", "Tipo", "種類", "Type"), QStringLiteral("Type"));

    // A new responsible leaves the secondary list; the picker leaves out who is in.
    form.addSecondary(form.people()[1]);
    // people() is 7, 12 and 0, so the secondary list now holds 12 and 0. Choosing 12 as
    // responsible takes it out and leaves 0. The excluded set is then 12 as responsible and 0 as
    // secondary, and 7 is the one candidate left.
    form.addSecondary(form.people()[2]);
    form.chooseResponsible(form.people()[1]);
    ASSERT_EQ(form.secondary.size(), 1);
    EXPECT_EQ(form.secondary[0].id, 0);
    EXPECT_EQ(form.secondaryExcluded(), (QSet<qint64>{12, 0}));
    EXPECT_EQ(form.candidates(form.secondaryExcluded()).size(), 1);
}

// Compares whole field lists, so a field sent needlessly fails just as a missing or misplaced one
// does.
TEST(TaskCreateForm, TheFieldsFollowTheScopeAndTheRepetition) {
    struct Case {
        const char *name;
        const char *scope;
        bool responsible;
        const char *recurrence;
        Pairs expected;
    };
    // Empty values and absent fields are different things here. An unset start goes out as an
    // empty start_at, while assigned_user_id is left out when nobody is chosen, and
    // recurrence_time and recurrence_until appear only with a repetition. A personal task carries
    // no people and no department.
    const Case cases[] = {
        {"personal", "personal", true, "none",
         {{"ui_lang", "en"}, {"task_scope", "personal"}, {"title", "Call"}, {"description", "Notes"}, {"status", "todo"},
          {"priority", "normal"}, {"estimated_minutes", "45"}, {"start_at", ""}, {"due_at", "2026-02-01T10:00"},
          {"recurrence_frequency", "none"}}},
        {"official, nobody chosen", "official", false, "none",
         {{"ui_lang", "en"}, {"task_scope", "official"}, {"title", "Call"}, {"description", "Notes"}, {"status", "todo"},
          {"priority", "normal"}, {"estimated_minutes", "45"}, {"secondary_user_ids", "12,0"}, {"start_at", ""},
          {"due_at", "2026-02-01T10:00"}, {"department", "Sales"}, {"recurrence_frequency", "none"}}},
        {"official, repeating", "official", true, "weekly",
         {{"ui_lang", "en"}, {"task_scope", "official"}, {"title", "Call"}, {"description", "Notes"}, {"status", "todo"},
          {"priority", "normal"}, {"estimated_minutes", "45"}, {"assigned_user_id", "7"}, {"secondary_user_ids", "12,0"},
          {"start_at", ""}, {"due_at", "2026-02-01T10:00"}, {"department", "Sales"}, {"recurrence_frequency", "weekly"},
          {"recurrence_time", ""}, {"recurrence_until", ""}}},
    };
    for (const Case &c : cases) {
        TaskCreateForm form(QString::fromLatin1(c.scope));
        // Preset 0 is nobody, which is how the second case gets an official task without a
        // responsible person.
        form.applyLoaded(createDescription(), c.responsible ? 7 : 0);
        // The values from here on replace the loaded defaults ("doing", the 08:30 start), so the
        // expected lists depend on the scope and the repetition alone.
        form.status = QStringLiteral("todo");
        form.priority = QStringLiteral("normal");
        form.startAt.clear();
        form.dueAt = QStringLiteral("2026-02-01T10:00");
        // Filled in for the personal case too, like the secondary people below. Their absence from
        // its list shows that fields() drops them by scope, not because they were empty.
        form.department = QStringLiteral("Sales");
        form.recurrence = QString::fromLatin1(c.recurrence);
        form.addSecondary(form.people()[1]);
        form.addSecondary(form.people()[2]);
        // The texts arrive as typed and are trimmed on the way out: "  Call " becomes "Call",
        // "Notes\n" becomes "Notes" and " 45 " becomes "45".
        EXPECT_EQ(form.fields(QStringLiteral("  Call "), QStringLiteral("Notes\n"), QStringLiteral(" 45 "), QStringLiteral("en")),
                  c.expected)
            << c.name;
    }
}

TEST(TaskCreateForm, PickedFilesAndMoments) {
    TaskCreateForm form(QStringLiteral("personal"));
    // Of the four picks two stay. The one without a local path cannot be read, and the second
    // /tmp/a.pdf is a duplicate by path even though its name differs; the first name is kept.
    EXPECT_EQ(form.addFiles({{"/tmp/a.pdf", "a.pdf"}, {"", "remote.doc"}, {"/tmp/a.pdf", "again.pdf"}, {"/tmp/b.txt", "b.txt"}}), 2);
    EXPECT_EQ(form.files, (QList<TaskAttachment>{{"/tmp/a.pdf", "a.pdf"}, {"/tmp/b.txt", "b.txt"}}));
    EXPECT_EQ(TaskCreateForm::fmt(QString()), QStringLiteral("—"));
    EXPECT_EQ(TaskCreateForm::fmt(QStringLiteral("2025-03-07T10:00")), QStringLiteral("2025/03/07 10:00"));
    using Presets = QPair<QString, QString>;
    // With no value yet, the picker starts on the day passed in, at 10:00.
    EXPECT_EQ(TaskCreateForm::momentPresets(QString(), QStringLiteral("2026-01-15")), (Presets{"2026-01-15", "10:00"}));
    // An existing value supplies both parts, with the seconds cut off. The fallback day "x" must
    // not appear in the result.
    EXPECT_EQ(TaskCreateForm::momentPresets(QStringLiteral("2026-01-20 08:30:00"), "x"), (Presets{"2026-01-20", "08:30"}));
    // "8:3" is not a full HH:mm time, so the day is kept and only the time falls back to 10:00.
    EXPECT_EQ(TaskCreateForm::momentPresets(QStringLiteral("2026-01-20T8:3"), "x"), (Presets{"2026-01-20", "10:00"}));
}

class TaskCreateScreenTest : public TaskScreenTest {
protected:
    void SetUp() override {
        windowSize = QSize(700, 900);
        TaskScreenTest::SetUp();
        ASSERT_TRUE(files.isValid());
    }
    // Clears the earlier outcome, starts the page and waits until it is the current one. waitForm
    // is false for a load that fails, since the form would never get its data and the wait would
    // time out.
    void open(const char *scope, std::optional<qint64> preset = std::nullopt, bool waitForm = true) {
        result.reset();
        closed = false;
        // The lambda captures nothing and takes everything as parameters. Parameters are copied
        // into the coroutine's frame, whereas captures would live in the temporary lambda, which
        // is gone before the page closes.
        framework::detach([](QWidget *context, QString scope, std::optional<qint64> preset, TaskCreateScreenTest *t) -> QCoro::Task<void> {
            auto page = TaskCreateScreen::open(context, scope, preset);
            t->result = co_await std::move(page);
            // Set after the result, so a test that sees closed can read result straight away.
            t->closed = true;
        }(nav->currentPage(), QString::fromLatin1(scope), preset, this));
        ASSERT_TRUE(pumpUntil([&] { return qobject_cast<TaskCreateScreen *>(nav->currentPage()) != nullptr; }));
        screen = qobject_cast<TaskCreateScreen *>(nav->currentPage());
        if (waitForm) {
            ASSERT_TRUE(pumpUntil([&] { return screen->form().data.has_value(); }));
        }
    }
    template <typename T>
    T *find(const char *name) const {
        // Gives null for a missing widget and for a page that is gone. Tests use that to assert
        // that a field is not offered, so a misspelt name would pass such a check unnoticed.
        return screen ? screen->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char *name) {
        auto *w = find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pumpEvents();
    }
    QString tempFile(const char *name, const QByteArray &bytes) {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed as f goes out of scope, so the bytes are on disk by the time the
        // caller uses the path.
        return path;
    }
    std::vector<RecordedRequest> creates() const {
        std::vector<RecordedRequest> out;
        // The method has to be compared as well, because the page loads its description from the
        // same path.
        for (const auto &r : revaveServer.requests())
            if (r.path == kCreatePath && r.method == u"POST") out.push_back(r);
        return out;
    }
    QString banner() const {
        auto *b = find<QLabel>("task-create-error");
        // Skips the three characters that stand before the message in the label. Without a banner
        // the result is empty, so isEmpty() also means that no error is shown.
        return b ? b->text().mid(3) : QString();
    }
    void submitAndSettle() {
        const std::size_t before = creates().size();
        click("task-create-submit");
        // Waits for the request first. Right after the click saving() could still be false, and
        // the next wait would end before anything had happened.
        ASSERT_TRUE(pumpUntil([&] { return creates().size() > before; }));
        // A success closes the page and may destroy it, so closed is tested before the pointer is
        // used; a failure leaves the page open and ends saving().
        ASSERT_TRUE(pumpUntil([&] { return closed || (screen && !screen->saving()); }));
        pumpEvents();
    }

    QPointer<TaskCreateScreen> screen;
    // Has no value both before the page closes and after it was left without creating anything;
    // closed tells the two apart.
    std::optional<qint64> result;
    bool closed = false;
    QTemporaryDir files;
};

TEST_F(TaskCreateScreenTest, TheCreationSendsEveryFieldThenTheFilesAndClosesWithTheNewId) {
    revaveServer.on("GET", kCreatePath, FakeResponse::json(createDescription()));
    revaveServer.on("POST", kCreatePath, FakeResponse::json(Json{{"ok", true}, {"task_id", 321}}));
    open("official", 12);
    const RecordedRequest load = revaveServer.requests().front();
    EXPECT_EQ(load.query, (Pairs{{"task_scope", "official"}, {"ui_lang", "en"}}));
    EXPECT_EQ(find<PickerField>("task-create-assignee")->value(), QStringLiteral("Bruno")) << "the preset person";
    EXPECT_NE(find<QWidget>("task-create-people"), nullptr);

    testing_support::ScriptedFileDialog dialog;
    // 307,200 bytes, far more than a short text, so the size check on the recorded part shows that
    // a longer file arrives whole.
    const QString a = tempFile("report.pdf", QByteArray(300 * 1024, 'r'));
    const QString b = tempFile("notes.txt", "hello");
    // The entry with an empty path stands for a pick without a local file. It takes no index:
    // notes.txt becomes file 1, and there is no file 2.
    dialog.answers << QList<platform::PickedFile>{{a, "report.pdf"}, {"", "remote.doc"}, {b, "notes.txt"}};
    click("task-create-add-file");
    EXPECT_EQ(dialog.asked, QList<platform::FileKind>{platform::FileKind::Any});
    ASSERT_NE(find<QWidget>("task-create-file-1"), nullptr);
    EXPECT_EQ(find<QWidget>("task-create-file-2"), nullptr) << "the remote file is left out";

    click("chip-high");
    find<QLineEdit>("task-create-title")->setText(QStringLiteral(" Visit the client "));
    find<QLineEdit>("task-create-estimated")->setText(QStringLiteral("30"));
    find<QPlainTextEdit>("task-create-description")->setPlainText(QStringLiteral("Bring the contract"));
    submitAndSettle();

    const std::vector<RecordedRequest> created = creates();
    ASSERT_EQ(created.size(), 1u);
    const RecordedRequest &sent = created[0];
    QStringList names;
    for (const auto &p : sent.parts) names << p.name;
    // secondary_user_ids and department are sent although nothing was chosen for them, and the
    // recurrence details are missing because the repetition is "none". The files share one name
    // and come after all the fields.
    EXPECT_EQ(names, (QStringList{"ui_lang", "task_scope", "title", "description", "status", "priority", "estimated_minutes",
                                  "assigned_user_id", "secondary_user_ids", "start_at", "due_at", "department",
                                  "recurrence_frequency", "task_attachments[]", "task_attachments[]"}));
    // The indexes below follow the list of names just checked: 2 is title, 7 is assigned_user_id,
    // 13 and 14 are the files in the order they were picked. A new field shifts them.
    EXPECT_EQ(QString::fromUtf8(sent.parts[2].bytes), QStringLiteral("Visit the client"));
    EXPECT_EQ(QString::fromUtf8(sent.parts[4].bytes), QStringLiteral("doing")) << "the server's default status";
    EXPECT_EQ(QString::fromUtf8(sent.parts[5].bytes), QStringLiteral("high"));
    EXPECT_EQ(QString::fromUtf8(sent.parts[7].bytes), QStringLiteral("12"));
    EXPECT_EQ(QString::fromUtf8(sent.parts[9].bytes), QStringLiteral("2026-01-15 08:30")) << "the default start, verbatim";
    EXPECT_EQ(sent.parts[13].fileName, QStringLiteral("report.pdf"));
    EXPECT_EQ(sent.parts[13].bytes.size(), 300 * 1024);
    EXPECT_TRUE(sent.parts[13].contentType.isEmpty()) << "no content type of its own";
    EXPECT_EQ(sent.parts[14].fileName, QStringLiteral("notes.txt"));
    EXPECT_EQ(sent.parts[14].bytes, "hello");

    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    EXPECT_EQ(result, std::optional<qint64>(321));
    // The reply carries no message, so the page shows its own text.
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Task created in workspace"));
}

TEST_F(TaskCreateScreenTest, AFailedCreationKeepsEverythingAndSaysWhy) {
    FakeResponse dropped;
    dropped.dropConnection = true;
    struct Case {
        const char *name;
        FakeResponse answer;
        QString banner;
    };
    // Expected texts by kind of failure: a message from the server is shown as it is, even beside
    // an error code; a reply without one gets a text chosen by the page. "ok": true without a task
    // id counts as a failure, because there is no id to close with.
    const Case cases[] = {
        {"2xx refusal", FakeResponse::json(Json{{"ok", false}, {"error", "invalid_due_at"}, {"message", "Due before start."}}),
         QStringLiteral("Due before start.")},
        {"2xx without an id", FakeResponse::json(Json{{"ok", true}}),
         QStringLiteral("The server did not create the task. Please try again.")},
        {"4xx with a message", FakeResponse::json(Json{{"ok", false}, {"message", "Title too long."}}, 422), QStringLiteral("Title too long.")},
        {"4xx without one", FakeResponse::json(Json{{"ok", false}}, 404), QStringLiteral("Not found.")},
        {"no connection", dropped, QStringLiteral("No connection to the server.")},
    };
    // Only GET gets a fixed answer. Creations go to the fallback, which the loop exchanges for
    // each case.
    revaveServer.on("GET", kCreatePath, FakeResponse::json(createDescription()));
    testing_support::ScriptedFileDialog dialog;
    const QString path = tempFile("a.bin", "abc");
    dialog.answers << QList<platform::PickedFile>{{path, "a.bin"}};
    open("personal");
    EXPECT_EQ(find<QWidget>("task-create-people"), nullptr) << "a personal task names nobody";
    EXPECT_EQ(find<QComboBox>("task-create-department"), nullptr);
    click("task-create-add-file");
    find<QLineEdit>("task-create-title")->setText(QStringLiteral("Keep me"));
    // One page goes through all the cases in a row, so the title and the file entered once must
    // survive every failure, and each banner must replace the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is captured by value, because the server keeps the function after this
        // statement.
        revaveServer.setFallback([answer = c.answer](const RecordedRequest &) { return answer; });
        submitAndSettle();
        EXPECT_FALSE(closed);
        EXPECT_EQ(banner(), c.banner);
        EXPECT_EQ(find<QLineEdit>("task-create-title")->text(), QStringLiteral("Keep me"));
        EXPECT_EQ(screen->form().files.size(), 1);
        EXPECT_TRUE(find<QPushButton>("task-create-submit")->isEnabled());
    }

    // A picked file that vanished: a clear error, nothing sent.
    QFile::remove(path);
    const std::size_t before = creates().size();
    click("task-create-submit");
    // The banner of the last case may still be showing, so the wait is for the file's name and not
    // for just any message.
    ASSERT_TRUE(pumpUntil([&] { return !banner().isEmpty() && banner().contains(QStringLiteral("a.bin")); }));
    EXPECT_EQ(banner(), QStringLiteral("Cannot read the file a.bin."));
    EXPECT_EQ(creates().size(), before);

    // A title of blanks is refused before anything is sent.
    find<QLineEdit>("task-create-title")->setText(QStringLiteral("   "));
    click("task-create-submit");
    // Read straight after the click, without waiting for a request. The attached file is still
    // missing, so this text also shows that the title is checked before the files are opened.
    EXPECT_EQ(banner(), QStringLiteral("The title cannot be empty."));
    EXPECT_EQ(creates().size(), before);
}

TEST_F(TaskCreateScreenTest, WhileSavingThePageStaysAndASecondSubmitSendsNothing) {
    revaveServer.on("GET", kCreatePath, FakeResponse::json(createDescription()));
    FakeResponse late = FakeResponse::json(Json{{"ok", true}, {"task_id", 5}, {"message", "Made."}});
    late.delay = 1500ms;
    revaveServer.on("POST", kCreatePath, late);
    open("personal");
    find<QLineEdit>("task-create-title")->setText(QStringLiteral("Slow"));
    click("task-create-submit");
    // The reply's delay begins when the request arrives, so the page is certain to be saving from
    // here until the clock moves.
    ASSERT_TRUE(pumpUntil([&] { return creates().size() == 1u; }));
    EXPECT_TRUE(screen->saving());
    EXPECT_FALSE(find<QPushButton>("task-create-close")->isEnabled());
    EXPECT_FALSE(find<QLineEdit>("task-create-title")->isEnabled());
    // Called directly, past the disabled controls: submit() and leave() must themselves do nothing
    // while a save is running.
    framework::detach(screen->submit());
    screen->leave();
    pumpEvents();
    EXPECT_FALSE(closed);
    EXPECT_EQ(creates().size(), 1u);
    advance(1500ms);
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    EXPECT_EQ(result, std::optional<qint64>(5));
    // The reply's message takes the place of the page's standard success text.
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Made."));
}

TEST_F(TaskCreateScreenTest, AFailedLoadOffersARetryAndLeavingGivesNothing) {
    // Two answers for the same GET, used in turn: the first load is refused and the retry gets the
    // description.
    revaveServer.on("GET", kCreatePath, FakeResponse::json(Json{{"ok", false}}, 403));
    revaveServer.on("GET", kCreatePath, FakeResponse::json(createDescription()));
    open("official", std::nullopt, false);
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("task-create-load-error") != nullptr; }));
    EXPECT_EQ(find<EmptyState>("task-create-load-error")->text(), QStringLiteral("You do not have permission to view this."));
    EXPECT_FALSE(find<QPushButton>("task-create-save")->isEnabled());
    click("task-create-retry");
    ASSERT_TRUE(pumpUntil([&] { return screen->form().data.has_value(); }));
    // No preset was passed, so the page falls back to the signed-in user, id 7 in the description.
    EXPECT_EQ(find<PickerField>("task-create-assignee")->value(), QStringLiteral("Aiko")) << "the signed-in user";

    // Repetition fields show only for a repetition.
    EXPECT_EQ(find<QWidget>("task-create-recurrence-time"), nullptr);
    auto *repeat = find<QComboBox>("task-create-recurrence");
    ASSERT_NE(repeat, nullptr);
    repeat->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so it is
    // emitted by hand. Index 1 is "weekly" in createDescription().
    emit repeat->activated(1);
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("task-create-recurrence-time") != nullptr; }));
    EXPECT_EQ(screen->form().recurrence, QStringLiteral("weekly"));

    click("task-create-close");
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
}

} // namespace
} // namespace zelto::test
