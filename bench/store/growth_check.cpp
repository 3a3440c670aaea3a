// Growth checks of the store's operations on outside input: a contact file imported into the address
// book (every line "name,address,other addresses"), each shape at 256 KiB and at 512 KiB of lines.
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/support/growth_check.h"
#include "core/text.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace {

using kivo::Contact;
using kivo::bench::GrowthShape;
using kivo::bench::keep;

std::vector<Contact> contactsOf(const std::string& lines) {
    std::vector<Contact> out;
    for (const std::string& line : kivo::split(lines, '\n')) {
        if (line.empty()) continue;
        std::vector<std::string> fields = kivo::split(line, ',');
        Contact c;
        c.name = fields[0];
        if (fields.size() > 1) c.email = fields[1];
        if (fields.size() > 2) c.otherEmails = fields[2];
        out.push_back(std::move(c));
    }
    return out;
}

// Every run imports into a new, empty address book of its own.
void import(const std::string& lines) {
    static kivo::test::TempDir dir("kivo-growth");
    static int run = 0;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    std::string path = dir.file("book" + std::to_string(++run) + ".sqlite");
    {
        kivo::Store store(path);
        keep(store.importContacts(contactsOf(lines)));
    }
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

// Lines made by `line(i)` until the text holds n bytes.
template <typename Line>
GrowthShape shape(std::string name, Line line) {
    return {"importContacts " + std::move(name),
            [line](size_t n) {
                std::string s;
                for (size_t i = 0; s.size() < n; ++i) s += line(i) + "\n";
                return s;
            },
            import};
}

}  // namespace

int main(int argc, char** argv) {
    auto number = [](size_t i) { return std::to_string(i); };
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            shape("every contact new",
                  [=](size_t i) { return "Person " + number(i) + ",p" + number(i) + "@x.org"; }),
            shape("every contact again by another case",
                  [=](size_t i) { return ",P" + number(i / 2) + "@X.org,q" + number(i) + "@x.org"; }),
            shape("names only, half of them again", [=](size_t i) { return "Name " + number(i / 2) + ",,"; }),
            {"importContacts one contact with many addresses",
             [](size_t n) {
                 std::string s = "Ann,ann@x.org\nAnn,ann@x.org,";
                 for (size_t i = 0; s.size() < n; ++i) s += 'a' + std::to_string(i) + "@x.org;";
                 return s + "\n";
             },
             import},
        },
        size_t(256) << 10);
}
