// Saving a chat message into a vault by the user's company rights, the
// assistant's suggestion cards by rights, the auto-suggest switch that
// follows the store, and the link picker's rows.

#include "zelto/screens/memory/memory_save_sheet.h"
#include "zelto/screens/memory/memory_widgets.h"
#include "zelto/screens/memory/tests/memory_window_fixture.h"

#include "zelto/widgets/filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using std::chrono::milliseconds;

// `canCreate` is the right to write to the company as a whole; each folder brings its own right in
// can_edit. The cases combine the two.
Json saveSheetCompany(bool canCreate, Json folders) {
    return Json{{"personal", {{"notes", Json::array({{{"id", 1}, {"title", "Plano"}, {"excerpt", "x"}}})}}},
                {"company", {{"notes", Json::array()}, {"folders", std::move(folders)}, {"can_create", canCreate}}},
                {"suggestions", Json::array()}};
}

// The sender and time feed the quote line under the saved text, and id 11 comes back as
// source_message_id.
Message saveSheetMessage() {
    return Message::fromJson(Json{{"id", 11}, {"conversation_id", 5}, {"sender_name", "Rui"}, {"body", "Decisão: sai sexta"},
                                  {"created_at", "2026-03-04 09:07:00"}},
                             5);
}

class MemorySaveSheetTest : public MemoryWindowFixture {
protected:
    // Scripts the answer before the load that asks for it. A test calls this once per case, so
    // load(true) must bring in the new list although an earlier one is already held.
    void loadVaults(const Json &list) {
        script("memory_list", {ok(list)});
        settle(MemoryStore::I().load(true));
    }
    // Searches the whole window. Sheets share their object names, so one must have closed before
    // the next case looks for its own.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        return window->findChild<W *>(name);
    }
};

// The company button is enabled when the user may write to the company as a whole or to at least
// one readable folder. The saved folder_id then shows which target the sheet chose.
TEST_F(MemorySaveSheetTest, TheCompanyChoicesFollowTheUsersRights) {
    struct Case {
        const char *name;
        bool canCreate;
        Json folders;
        bool companyEnabled;
        bool folderPicker;
        const char *savedFolder;  // "" when the company vault cannot be chosen
    };
    const Json editable = {{"id", 4}, {"name", "Vendas"}, {"can_edit", true}};
    const Json readOnly = {{"id", 5}, {"name", "RH"}};
    // May be edited but not read, which gives no right: together with the read-only folder it
    // leaves the company button disabled.
    const Json hidden = {{"id", 6}, {"name", "Sigilo"}, {"can_edit", true}, {"can_read", false}};
    // With one writable folder there is nothing to choose, so the picker stays hidden and folder 4
    // is used. With can_create as well there are two targets; the picker appears and its untouched
    // choice is 0, the company as a whole.
    const std::vector<Case> cases = {
        {"no company right", false, Json::array({readOnly, hidden}), false, false, ""},
        {"one folder", false, Json::array({readOnly, editable}), true, false, "4"},
        {"whole company and a folder", true, Json::array({editable}), true, true, "0"},
    };
    for (const Case &c : cases) {
        loadVaults(saveSheetCompany(c.canCreate, c.folders));
        script("memory_save", {ok(Json{{"note", {{"id", 40}, {"title", "Decisão: sai sexta"}}}})});
        auto run = testing_support::start(saveMessageToMemory(home, saveSheetMessage(), QStringLiteral("Equipe")));
        detail::SaveMessageSheet *sheet = nullptr;
        // The predicate stores the sheet as soon as it is found, so `sheet` is set once the wait
        // succeeds.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return (sheet = find<detail::SaveMessageSheet>(QStringLiteral("memory-save-sheet"))); }))
            << c.name;
        auto *company = find<QPushButton>(QStringLiteral("memory-save-vault-company"));
        EXPECT_EQ(company->isEnabled(), c.companyEnabled) << c.name;
        if (!c.companyEnabled) {
            EXPECT_EQ(sheet->vault(), MemoryVault::personal) << c.name;
            // There is no company save to make in this case. Closing the sheet ends its task,
            // which has to finish before the next case opens another.
            window->pop();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
            continue;
        }
        company->click();
        EXPECT_EQ(sheet->vault(), MemoryVault::company) << c.name;
        EXPECT_EQ(find(QStringLiteral("memory-save-folder"))->isVisible(), c.folderPicker) << c.name;
        find<QPushButton>(QStringLiteral("memory-save-confirm"))->click();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); })) << c.name;
        EXPECT_EQ(field("memory_save", "vault"), QStringLiteral("company")) << c.name;
        EXPECT_EQ(field("memory_save", "folder_id"), QString::fromLatin1(c.savedFolder)) << c.name;
        EXPECT_EQ(field("memory_save", "source_message_id"), QStringLiteral("11")) << c.name;
        EXPECT_EQ(toasts->currentText(), QStringLiteral("Guardado na memória")) << c.name;
    }
}

// After a refusal the sheet stays open with its button enabled, so the user can try again without
// typing anything twice.
TEST_F(MemorySaveSheetTest, ARefusedSaveStaysInTheSheetWithWhatWasTyped) {
    loadVaults(saveSheetCompany(true, Json::array()));
    script("memory_save", {refuse("too_large")});
    auto run = testing_support::start(saveMessageToMemory(home, saveSheetMessage(), QString()));
    detail::SaveMessageSheet *sheet = nullptr;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return (sheet = find<detail::SaveMessageSheet>(QStringLiteral("memory-save-sheet"))); }));
    // The message comes first, then a quote line with the sender and the time cut to minutes:
    // "09:07:00" becomes "09:07". The chat name passed in is empty and adds nothing.
    EXPECT_EQ(sheet->bodyField()->toPlainText(), QStringLiteral("Decisão: sai sexta\n\n> Rui · 2026-03-04 09:07"));
    sheet->titleField()->setText(QStringLiteral("Outro título"));
    testing_support::await(sheet->save());
    EXPECT_EQ(sheet->errorText(), MemoryError(QStringLiteral("too_large")).message());
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Outro título"));
    // The task ends with the sheet, so a running task means that the sheet is still open.
    EXPECT_FALSE(run.done());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("memory-save-confirm"))->isEnabled());
}

TEST_F(MemorySaveSheetTest, SuggestionCardsOfferSavingOnlyWhereTheUserMayWrite) {
    loadVaults(saveSheetCompany(false, Json::array({{{"id", 4}, {"name", "Vendas"}, {"can_edit", true}}, {{"id", 5}, {"name", "RH"}}})));
    struct Case {
        MemoryVault vault;
        qint64 folder;
        bool mayAct;
    };
    // A personal suggestion may always be acted on. For the company the suggestion's folder
    // decides: 4 is writable and 5 is not, and 0, the company as a whole, would need can_create,
    // which is false here.
    const Case cases[] = {{MemoryVault::personal, 0, true}, {MemoryVault::company, 4, true},
                          {MemoryVault::company, 5, false}, {MemoryVault::company, 0, false}};
    for (const Case &c : cases) {
        MemorySuggestion s;
        s.id = 9;
        s.vault = c.vault;
        s.folderId = c.folder;
        s.title = QStringLiteral("Ideia");
        s.body = QString(500, u'a');
        s.tags = {QStringLiteral("q1")};
        detail::SuggestionCard card(s);
        // isVisible() is true only when the parents are shown as well, so the card has to be on
        // screen before its buttons are checked.
        card.show();
        EXPECT_EQ(card.mayAct(), c.mayAct) << c.folder;
        EXPECT_EQ(card.findChild<QPushButton *>(QStringLiteral("memory-suggestion-approve-9"))->isVisible(), c.mayAct) << c.folder;
        EXPECT_TRUE(card.findChild<QPushButton *>(QStringLiteral("memory-suggestion-dismiss-9"))->isVisible());
        // The notice belongs to company suggestions the user may not act on; in the other cases it
        // is hidden.
        EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("memory-suggestion-needs-approval"))->isVisible(),
                  !c.mayAct && c.vault == MemoryVault::company)
            << c.folder;
    }

    // Approve: busy while the server works, then the note is in the vault and the card's suggestion gone.
    MemoryStore::I().applyListResponse(Json{{"suggestions", Json::array({{{"id", 9}, {"title", "Ideia"}, {"vault", "personal"}}})}});
    // The delay keeps the approval open long enough to check the busy state and the disabled
    // button.
    script("memory_suggestion_approve", {ok(Json{{"note", {{"id", 77}, {"title", "Ideia"}, {"body", "b"}}}}, milliseconds(200))});
    detail::SuggestionCard card(MemoryStore::I().suggestions.value().front());
    auto approving = testing_support::start(card.approve());
    ASSERT_TRUE(waitFor("memory_suggestion_approve", 1));
    EXPECT_TRUE(card.busy());
    EXPECT_FALSE(card.findChild<QPushButton *>(QStringLiteral("memory-suggestion-dismiss-9"))->isEnabled());
    advance(milliseconds(200));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return approving.done(); }));
    EXPECT_FALSE(card.busy());
    // One approval changes two parts of the store: the suggestion leaves its list, and the note
    // from the answer enters the personal vault.
    EXPECT_TRUE(MemoryStore::I().suggestions.value().isEmpty());
    EXPECT_TRUE(MemoryStore::I().personal.value().byId(77).has_value());
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Guardado na memória"));

    // A refused dismiss puts the suggestion back and says why.
    MemoryStore::I().applyListResponse(Json{{"suggestions", Json::array({{{"id", 9}, {"title", "Ideia"}, {"vault", "personal"}}})}});
    script("memory_suggestion_dismiss", {refuse("failed", 500)});
    // The card is reused although its approval removed the suggestion; the list applied above has
    // put id 9 back for it to dismiss.
    testing_support::await(card.dismiss());
    EXPECT_EQ(MemoryStore::I().suggestions.value().size(), 1);
    EXPECT_EQ(toasts->currentText(), MemoryError(QStringLiteral("failed")).message());
}

// The switch moves on the click and falls back if the server cannot be reached, so it must end up
// agreeing with the store both times.
TEST_F(MemorySaveSheetTest, TheAutoSuggestSwitchShowsTheStoresFlag) {
    loadVaults(saveSheetCompany(true, Json::array()));
    ASSERT_FALSE(MemoryStore::I().autoSuggest.value());
    detail::AutoSuggestSheet sheet;
    QCheckBox *toggle = sheet.toggle();
    EXPECT_FALSE(toggle->isChecked());
    script("memory_settings", {offline()});
    toggle->click();
    EXPECT_TRUE(toggle->isChecked()) << "shown at once";
    // Waits for the switch to return to off, which happens once the request has failed.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !toggle->isChecked(); }));
    EXPECT_EQ(toasts->currentText(), MemoryError(QStringLiteral("network")).message());
    EXPECT_EQ(field("memory_settings", "auto_suggest"), QStringLiteral("1"));
    script("memory_settings", {ok()});
    toggle->click();
    // The list used here carries no auto-suggest flag, so loading it must leave the value just
    // saved alone.
    settle(MemoryStore::I().load(true));
    EXPECT_TRUE(MemoryStore::I().autoSuggest.value());
    EXPECT_TRUE(toggle->isChecked());
}

// Typed text is compared with titles without regard to case or surplus blanks. "vendas" matches
// two notes in part but equals neither, so it comes first as a new title; " plano  de   VENDAS "
// equals an existing title and is not offered.
TEST(MemoryLinkPicker, OffersANewTitleOnlyWhenNoNoteHasIt) {
    const auto note = [](qint64 id, const char *title) {
        MemoryNote n;
        n.id = id;
        n.title = QString::fromUtf8(title);
        n.body = QStringLiteral("corpo");
        return n;
    };
    detail::LinkPicker picker({note(1, "Plano de Vendas"), note(2, "Orçamento"), note(3, "Vendas Q1")});
    struct Case {
        const char *typed;
        QStringList rows;
        bool offersNew;
    };
    // Text of blanks alone counts as no search: all notes are listed and no new title is offered.
    const Case cases[] = {
        {"", {"Plano de Vendas", "Orçamento", "Vendas Q1"}, false},
        {"   ", {"Plano de Vendas", "Orçamento", "Vendas Q1"}, false},
        {"vendas", {"vendas", "Plano de Vendas", "Vendas Q1"}, true},
        {" plano  de   VENDAS ", {"Plano de Vendas"}, false},
        {"Nada", {"Nada"}, true},
    };
    for (const Case &c : cases) {
        picker.searchField()->lineEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(picker.rowTitles(), c.rows) << c.typed;
        EXPECT_EQ(picker.offersNewTitle(), c.offersNew) << c.typed;
    }
    picker.searchField()->lineEdit()->setText(QStringLiteral("plano"));
    EXPECT_NE(picker.findChild<QWidget *>(QStringLiteral("memory-pick-plano de vendas")), nullptr);
    EXPECT_EQ(picker.findChild<QWidget *>(QStringLiteral("memory-pick-orçamento")), nullptr);
}

// A chip has two click areas, its body and its remove icon, and a click must reach the handler of
// its own area alone.
TEST_F(MemorySaveSheetTest, TagChipsTellTheirIconFromTheRestAndBadgesNameTheFolder) {
    int taps = 0, removals = 0;
    MemoryTagChip both(QStringLiteral("Ideia"), [&] { ++taps; }, [&] { ++removals; }, true);
    // Has no tap handler, so a click on its body must do nothing, and in particular must not
    // remove the tag.
    MemoryTagChip removeOnly(QStringLiteral("ideia"), {}, [&] { ++removals; });
    EXPECT_EQ(both.objectName(), QStringLiteral("memory-tag-ideia"));
    for (MemoryTagChip *chip : {&both, &removeOnly}) {
        // The chips are never shown, so no layout sizes them; removeRect() and the click points
        // need a real size.
        chip->resize(chip->sizeHint());
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(4, chip->height() / 2));
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->removeRect().center());
    }
    // Four clicks in all: the body click counts for `both` alone, giving 1 tap, and the icon click
    // counts for both chips, giving 2 removals.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(removals, 2);
    // The colour ignores case, so the same tag written two ways looks the same.
    EXPECT_EQ(memoryColorFor(QStringLiteral("Ideia")), memoryColorFor(QStringLiteral("ideia")));

    MemoryFolder rh;
    rh.id = 4;
    rh.name = QStringLiteral("RH");
    rh.locked = true;
    detail::VaultBadge locked(MemoryVault::company, rh, false);
    detail::VaultBadge company(MemoryVault::company, std::nullopt, true);
    // A folder without a department shows its name alone, with no separator; without a folder the
    // badge names the company instead.
    EXPECT_EQ(locked.text(), QStringLiteral("RH"));
    EXPECT_EQ(locked.icon(), 0xe10bU);
    EXPECT_EQ(company.text(), QStringLiteral("Empresa"));
    EXPECT_EQ(company.icon(), 0xe290U);
}

} // namespace
} // namespace zelto::test
