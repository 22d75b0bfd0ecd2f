// The demo mailbox's contacts: the people its mails come from (the
// company's colleagues as read-only directory contacts, the others as the
// user's own), and personal contacts enough for every kind of row: accents,
// a phone-only contact, a name that starts with a digit, another script,
// extra addresses, a company and a job title.

#include "tools/devserver/demo_mailbox.h"

namespace devserver {

void DemoMailbox::seedContacts() {
    std::vector<Json> book;
    int index = 0;
    for (const auto &[name, addr] : people_) {
        ++index;
        const bool colleague = addr.endsWith(QLatin1String("@zelto.test"));
        Json c{{"email", addr.toStdString()},
               {"name", name.toStdString()},
               {"phone", index % 3 == 0 ? "+81 90-1234-56" + std::to_string(10 + index) : ""},
               {"photo", ""},
               {"company", colleague ? "ZELTO" : ""},
               {"sourceGroup", colleague ? "revave" : "personal"},
               {"saved", true},
               {"hasAvatar", colleague},
               {"readonly", colleague}};
        if (colleague) c["jobTitle"] = index % 2 ? "Sales" : "Engineering";
        book.push_back(std::move(c));
    }
    const auto personal = [&book](const char *email, const char *name, const char *phone = "", const char *company = "",
                                  Json emails = Json::array()) {
        book.push_back(Json{{"email", email}, {"name", name}, {"phone", phone}, {"photo", ""}, {"company", company},
                            {"emails", std::move(emails)}, {"sourceGroup", "personal"}, {"saved", true}, {"readonly", false}});
    };
    personal("ana.lima@estudio.com.br", "Ana Lima", "(11) 98765-4321", "Estúdio Lima", Json::array({"ana@lima.art"}));
    personal("elodie.martin@atelier.fr", "Élodie Martin", "+33 6 12 34 56 78", "Atelier Martin");
    personal("gabriel.souza@obra.com.br", "Gabriel Souza", "", "Obra Certa");
    personal("helena.ito@kaisha.co.jp", "Helena Ito", "090-2222-3333");
    personal("igor.nunes@frete.com", "Igor Nunes");
    personal("julia.castro@clinica.com.br", "Júlia Castro", "(21) 99999-0000", "Clínica Castro");
    personal("nunez@taller.mx", "ñandú Núñez");
    personal("olivia.brown@studio.example", "Olivia Brown", "+1 415 555 0199");
    personal("tomas.vidal@vinhos.pt", "Tomás Vidal", "", "Vinhos Vidal");
    personal("uma.patel@design.example", "Uma Patel");
    personal("yuki.tanaka@shop.co.jp", "Yuki Tanaka", "080-4444-5555");
    personal("3d.print@makers.example", "3D Print Lab");
    personal("zoe.almeida@escola.com.br", "Zoé Almeida");
    personal("tel:+819011112222", "", "+81 90-1111-2222");
    personal("tel:+5511977776666", "Pedro (plumber)", "(11) 97777-6666");
    contacts_.set(std::move(book));
}

} // namespace devserver
