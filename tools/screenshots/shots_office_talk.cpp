// The office's agent conversation panel: the thread protocol with messages,
// a file, a proposal, the agent's running turn and an error line after a
// failed send; the note protocol with its notes, a receipt and an error line.
// Each wide and narrow.

#include "tools/screenshots/shots.h"

#include "orvane_sales_design_tv/office/office_city.h"
#include "testing/fake_office_source.h"

#include <stdexcept>

namespace shots {

namespace {

namespace sdtv = orvane_sales_design_tv;
using testing_support::FakeOfficeSource;

// Drives the office conversation panel against scripted sources and shoots it with an error line
// showing, once per protocol and window size. threadSource and noteSource build the canned
// answers; shootOfficeTalk opens the panel, waits for its document, types a text, sends it and
// waits for the error before the shot. The order matters, because the two scenes fail at different
// points: the thread's talk is made to fail only after it has loaded, while the note is accepted
// and the load after it throws.
sdtv::Json chatCopy() {
    return sdtv::Json{{"ov3_chat_conversation", "Conversation"},
                      {"ov3_chat_write", "Your message"},
                      {"ov3_chat_st_thinking", "Thinking…"},
                      {"ov3_chat_send_note", "Save as note"},
                      {"ov3_chat_new_task_alt", "Make it a task"},
                      {"ov3_chat_dismiss", "Dismiss"},
                      {"ov3_chat_unavailable", "The office cannot be reached. Trying again…"},
                      {"ov3_chat_pending", "Delivering…"}};
}

const sdtv::Json kCapabilities{{"can_talk", true}, {"can_delegate", true}, {"bridge", {{"available", true}}}};

std::shared_ptr<FakeOfficeSource> threadSource() {
    auto source = std::make_shared<FakeOfficeSource>();
    // This access answer carries talk_version and the one in noteSource does not; the scenes'
    // items differ too, with a thread here and a key there.
    source->answer(QStringLiteral("access"), sdtv::Json{{"copy", chatCopy()}, {"talk_version", 2}});
    source->answer(
        QStringLiteral("talk"),
        sdtv::Json{{"thread", "agent:101"},
                   {"capabilities", kCapabilities},
                   {"subject", {{"name", "Report agent"}}},
                   {"messages",
                    sdtv::Json::array(
                        {sdtv::Json{{"id", 1}, {"role", "user"}, {"text", "Which invoices are overdue this month?"}},
                         sdtv::Json{{"id", 2},
                                    {"text", "I found three overdue invoices; the summary is attached."},
                                    {"files", sdtv::Json::array({sdtv::Json{{"name", "overdue-invoices.pdf"}, {"size", 48213}}})}},
                         sdtv::Json{{"id", 3}, {"role", "user"}, {"text", "Remind the clients, please."}},
                         sdtv::Json{{"id", 4},
                                    {"text", "I can keep the reminder plan as a note for the team or open a task for it."},
                                    {"proposal", {{"status", "open"}, {"can_note", true}}}},
                         sdtv::Json{{"id", 5}, {"role", "user"}, {"text", "Also check last month."}}})},
                   {"live", {{"label", "At the desk, working"}}},
                   {"turn", {{"state", "thinking"}}}});
    return source;
}

std::shared_ptr<FakeOfficeSource> noteSource() {
    auto source = std::make_shared<FakeOfficeSource>();
    source->answer(QStringLiteral("access"), sdtv::Json{{"copy", chatCopy()}});
    // The post succeeds and hands out receipt r1; the handler below tells the later load from the
    // first by that field.
    source->answerPost(QStringLiteral("chat"), sdtv::Json{{"ok", true}, {"receipt", "r1"}});
    // A handler instead of a fixed answer, since the same name has to succeed first and fail
    // later. The opening load has no receipt and gets the two messages.
    source->answer(QStringLiteral("chat"), [](const sdtv::Json &extra) -> sdtv::Json {
        // The load after the note fails, so the error line shows under the receipt.
        if (extra.contains("receipt"))
            throw std::runtime_error("network unreachable");
        return sdtv::Json{{"capabilities", kCapabilities},
                          {"agent",
                           {{"messages", sdtv::Json::array({"Leave me a note and I'll pick it up as soon as I can.",
                                                            "I got your note about the quarterly figures, thank you."})}}}};
    });
    return source;
}

} // namespace

void shootOfficeTalk(Shooter &shots) {
    // source is a function that builds a source, not a finished one, so no run inherits the
    // failure set in an earlier run.
    struct Scene {
        const char *name;
        std::function<std::shared_ptr<FakeOfficeSource>()> source;
        sdtv::Json item;
    };
    const Scene scenes[] = {
        {"thread", threadSource, sdtv::Json{{"thread", "agent:101"}, {"title", "Report agent"}}},
        {"notes", noteSource, sdtv::Json{{"key", "t-42"}, {"title", "Invoice run"}, {"progress", "Reading the invoices"}}},
    };
    for (const Size &size : kSizes) {
        for (const Scene &scene : scenes) {
            // The local pointer stays valid beside the panel's use of the source, so the failure
            // can still be switched on after the load.
            auto source = scene.source();
            QWidget window;
            window.setObjectName(QStringLiteral("office-talk-shot"));
            window.setStyleSheet(QStringLiteral("#office-talk-shot { background: #14111F; }"));
            window.resize(size.width, size.height);
            window.show();
            // This function is no coroutine and cannot await the task; the conversation advances
            // while pumpUntil runs the event loop.
            framework::detach(sdtv::showOfficeAgentConversation(&window, sdtv::Json{{"close", "Close"}}, QStringLiteral("en"),
                                                                source, scene.item),
                              QStringLiteral("office conversation shot"));
            // No events are pumped before this lookup, so the panel has to exist by the time the
            // detached call first suspends.
            auto *panel = window.findChild<sdtv::OfficeAgentChatPanel *>();
            // The null check comes first because the condition dereferences panel. A failed load
            // is reported and the next scene still runs.
            if (!panel || !pumpUntil([&] { return !panel->chat().state().doc.empty(); }, 10s)) {
                shots.fail(QStringLiteral("the office conversation did not load (%1)").arg(QLatin1String(scene.name)));
                continue;
            }
            // A send that fails: the text stays and the error line shows.
            if (scene.name == std::string_view("thread"))
                source->fail(QStringLiteral("talk"), FakeOfficeSource::Failure::Network);
            // name is a const char pointer, so the string_view makes this compare characters
            // instead of addresses.
            panel->chat().setInput(scene.name == std::string_view("thread") ? QStringLiteral("And the one from Kudo & Sons?")
                                                                            : QStringLiteral("Please check the quarterly figures."));
            framework::detach(panel->chat()._send(), QStringLiteral("office conversation shot send"));
            // Both conditions are needed: sending is also false before a send begins, and only the
            // error text shows that it has failed.
            if (!pumpUntil([&] { return !panel->chat().state().sending && !panel->chat().state().error.isEmpty(); }, 10s)) {
                shots.fail(QStringLiteral("the office conversation shows no error (%1)").arg(QLatin1String(scene.name)));
                panel->closePanel();
                continue;
            }
            // The condition is never true, so this simply runs the event loop for the full 300 ms.
            pumpUntil([] { return false; }, 300ms);  // the slide ends
            shots.shoot(&window, size, QStringLiteral("office-talk-") + QLatin1String(scene.name));
            // The panel closes and its pending events run while window still exists; window is
            // destroyed at the end of this pass.
            panel->closePanel();
            pumpEvents();
        }
    }
}

} // namespace shots
