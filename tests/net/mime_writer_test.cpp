/*
 * Checks the writer of outgoing mail by reading its output back with an independent parser. A
 * table of messages is built, saved to files and read by Python in one run, and the findings are
 * compared with the fields that went in. Further tests look at the raw text for what a tolerant
 * reader would hide: header order, line layout and refused addresses. The threading checks pick
 * their message by its position in the table, so the table's order matters.
 */
#include "net/mime_writer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "tests/net/python_mime_reader.h"
#include "tests/support/repeat.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

using nlohmann::json;

using test::repeat;

// Line ends are first reduced to LF and only then expanded; expanding at once would double the CR
// of an existing CRLF. So "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
std::string crlf(const std::string& text) {
    return replaceAll(replaceAll(replaceAll(text, "\r\n", "\n"), "\r", "\n"), "\n", "\r\n");
}

std::string allBytes(size_t size) {
    std::string data;
    // 131 is odd, so 256 steps in a row give every byte value once, and i / 256 shifts the pattern
    // from block to block. The data is the same on each run.
    for (size_t i = 0; i < size; ++i) data += static_cast<char>((i * 131 + i / 256) % 256);
    return data;
}

struct Case {
    std::string label;
    OutgoingMessage message;
    // The nesting of MIME types as the Python reader reports it, such as
    // "multipart/mixed(text/plain,text/plain)".
    std::string tree;
};

// New rows belong at the end: the read-back test takes the threading message from index 6.
std::vector<Case> cases() {
    std::vector<Case> all;

    OutgoingMessage plain;
    plain.fromName = "Ann Lee";
    plain.fromEmail = "ann@example.test";
    plain.to = {{"Bob", "bob@example.test"}};
    plain.subject = "Status report: week 12";
    // Holds what mail transport tends to change: a line with a single dot, one with leading dots,
    // one starting with "From ", a trailing space, a line of over 200 characters and mixed line
    // ends.
    plain.text = "Hi Bob,\n.\n..two dots\nFrom here on \nlong: " + repeat("0123456789", 20) + "\r\nend";
    all.push_back({"plain", plain, "text/plain"});

    OutgoingMessage intl;
    intl.fromName = "Zo\xc3\xab O'Brien";
    intl.fromEmail = "zoe@example.test";
    // One name needs quoting for its comma, one needs encoding, and one address has no name. The
    // Cc name adds quotes that have to be escaped.
    intl.to = {{"Lee, Carol", "carol@example.test"},
               {"Jos\xc3\xa9 M\xc3\xbcller", "jose@example.test"},
               {"", "bare@example.test"}};
    intl.cc = {{"J. R. \"Bob\" Smith", "bob@example.test"}};
    intl.bcc = {{"Dana", "dana@example.test"}};
    intl.includeBcc = true;
    intl.subject =
        "R\xc3\xa9union \xe4\xbc\x9a\xe8\xad\xb0 \xf0\x9f\x8e\x89 about the \xc3\xa9t\xc3\xa9 plans, "
        "na\xc3\xafve caf\xc3\xa9 edition";
    intl.text =
        "Gr\xc3\xbc\xc3\x9f"
        "e aus K\xc3\xb6ln \xe2\x82\xac 5\n\xe4\xbc\x9a\xe8\xad\xb0\n";
    all.push_back({"international", intl, "text/plain"});
    // The Bcc list stays filled and only the switch changes, so the header must go because of the
    // switch and not for lack of addresses.
    intl.includeBcc = false;
    all.push_back({"international without Bcc", intl, "text/plain"});

    OutgoingMessage html = plain;
    html.html = "<p>Hi <b>Bob</b> = \xc3\xa9</p>\n" + repeat("<div>row</div>", 30);
    all.push_back({"html", html, "multipart/alternative(text/plain,text/html)"});

    OutgoingMessage files = html;
    // Covers large, empty and short data and names that are non-ASCII, very long or contain a
    // backslash. A type with parameters and one without a slash both come out as
    // application/octet-stream, as the tree below shows.
    files.attachments = {
        {"report.pdf", "application/pdf", allBytes(300000)},
        {"\xc3\x9c"
         "bersicht M\xc3\xa4rz.xlsx",
         "application/vnd.ms-excel", "xlsx bytes"},
        {repeat("\xe4\xbc\x9a", 75) + ".docx", "application/msword", allBytes(1000)},
        {"empty.txt", "text/plain; charset=UTF-8", ""},
        {"notes", "pdf", "plain\r\n"},
        {"draft\\v2.txt", "text/plain", "v2"},
    };
    all.push_back({"attachments", files,
                   "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf,"
                   "application/vnd.ms-excel,application/msword,application/octet-stream,"
                   "application/octet-stream,text/plain)"});

    OutgoingMessage invite;
    invite.fromEmail = "org@example.test";
    invite.to = {{"Bob", "bob@example.test"}};
    invite.subject = "Invitation: Caf\xc3\xa9";
    invite.text = "You are invited.";
    // With a calendar present the HTML is left out: the alternative holds the text and the
    // calendar. The calendar is also added as a last attachment, and the method given in lower
    // case is written in upper case.
    invite.html = "<p>not used</p>";
    invite.inviteMethod = "request";
    invite.inviteIcs = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nSUMMARY:Caf\xc3\xa9\r\nEND:VCALENDAR\r\n";
    invite.attachments = {{"agenda.txt", "text/plain", "agenda"}};
    all.push_back(
        {"invitation", invite,
         "multipart/mixed(multipart/alternative(text/plain,text/calendar),text/plain,application/ics)"});

    OutgoingMessage thread = plain;
    thread.inReplyTo = "junk <parent@example.test> <other@example.test>";
    // Each id has 1 + 4 + 92 + 3 = 100 characters, so the chain of 40 is far too long for one
    // line.
    for (int i = 0; i < 40; ++i)
        thread.references += "<" + std::to_string(1000 + i) + std::string(92, 'r') + "@x> ";
    all.push_back({"threading", thread, "text/plain"});

    // The subject has 200 * 13 = 2600 characters and the recipient's name 1500, so both must be
    // folded to stay within the line limit. One attachment name is long and non-ASCII, the other
    // long but plain.
    OutgoingMessage huge = plain;
    huge.subject = repeat("long subject ", 200);
    huge.to = {{repeat("Name ", 300), "bob@example.test"}};
    huge.attachments = {{repeat("\xc3\xa9", 400) + ".bin", "application/octet-stream", "x"},
                        {repeat("n", 950) + ".txt", "text/plain", "y"}};
    all.push_back(
        {"overlong header values", huge, "multipart/mixed(text/plain,application/octet-stream,text/plain)"});
    return all;
}

std::vector<std::pair<std::string, std::string>> namesOf(const std::vector<Address>& list) {
    std::vector<std::pair<std::string, std::string>> out;
    // The expected names are trimmed because the overlong one ends in a space that does not
    // survive the header.
    for (const auto& a : list) out.push_back({trim(a.name, kWhitespace), a.email});
    return out;
}

void expectAddresses(const json& seen, const std::vector<Address>& typed, const std::string& label) {
    // A failed ASSERT leaves only this function; the caller goes on with its other checks. Without
    // it the indexing below could run past the shorter list.
    ASSERT_TRUE(seen.is_array()) << label;
    auto want = namesOf(typed);
    ASSERT_EQ(seen.size(), want.size()) << label;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i][0].get<std::string>(), want[i].first) << label;
        EXPECT_EQ(seen[i][1].get<std::string>(), want[i].second) << label;
    }
}

// Tells whether the ordinary filename parameter is enough. Quotes, backslashes, control
// characters, non-ASCII bytes and names over 900 bytes need the extended form as well:
// "draft\v2.txt" and the name of 954 letters are both plain to look at, yet get it.
bool isPlainAscii(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    return name.size() <= 900;
}

// Every message of the table is read back by Python's email package, which must see what was written.
TEST(BuildMessage, PythonReadsWhatWasWritten) {
    auto table = cases();
    test::TempDir dir("kivo-mime");
    std::vector<BuiltMessage> built;
    std::vector<std::string> files;
    // The same index links the table row, the built message and the file, and later the reader's
    // result.
    for (size_t i = 0; i < table.size(); ++i) {
        built.push_back(buildMessage(table[i].message));
        files.push_back(dir.write(std::to_string(i) + ".eml", built.back().raw));
    }
    json seen = test::readWithPython(files);
    // If the reader fails there is no list to index, so the test stops here and shows the start of
    // what came back.
    ASSERT_TRUE(seen.is_array()) << seen.dump().substr(0, 2000);

    std::time_t now = std::time(nullptr);
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& c = table[i];
        const auto& m = c.message;
        const json& s = seen[i];
        const json& h = s["headers"];
        SCOPED_TRACE(c.label);
        // 998 characters without the line end is the limit for a line of mail.
        EXPECT_LE(s["max_line"].get<int>(), 998);
        EXPECT_FALSE(s["bare_line_breaks"].get<bool>());
        EXPECT_TRUE(s["defects"].empty()) << s["defects"].dump();
        EXPECT_EQ(s["tree"].get<std::string>(), c.tree);
        EXPECT_EQ(h["subject"].get<std::string>(), m.subject);
        expectAddresses(h["from"], {{m.fromName, m.fromEmail}}, "from");
        expectAddresses(h["to"], m.to, "to");
        if (m.cc.empty())
            EXPECT_TRUE(h["cc"].is_null());
        else
            expectAddresses(h["cc"], m.cc, "cc");
        if (m.includeBcc)
            expectAddresses(h["bcc"], m.bcc, "bcc");
        else
            EXPECT_TRUE(h["bcc"].is_null());
        EXPECT_EQ(h["message_id"].get<std::string>(), built[i].messageId);
        // The clock was read after building and parsing, so the allowance has to cover the Python
        // run too.
        EXPECT_NEAR(static_cast<double>(h["date"].get<long long>()), static_cast<double>(now), 120.0);

        // Leaf parts in order: the text, then the HTML or calendar alternative, then the attachments.
        const json& parts = s["parts"];
        std::vector<OutgoingAttachment> attachments = m.attachments;
        // The writer adds the calendar as an attachment by itself, so the expected list needs it
        // at the end as well.
        if (!m.inviteIcs.empty()) attachments.push_back({"invite.ics", "application/ics", m.inviteIcs});
        // The attachments start at this index. The invitation has 2 bodies, 1 attachment and the
        // added calendar: 4 parts.
        size_t bodies = (!m.inviteIcs.empty() || !m.html.empty()) ? 2 : 1;
        ASSERT_EQ(parts.size(), bodies + attachments.size());
        // Text parts arrive with CRLF line ends whatever the input had, so the expected text is
        // converted. Attachments are compared below without any change. Hexadecimal makes binary
        // data comparable through JSON.
        EXPECT_EQ(parts[0]["payload_hex"].get<std::string>(), test::hex(crlf(m.text)));
        EXPECT_EQ(parts[0]["params"]["charset"], "UTF-8");
        if (!m.inviteIcs.empty()) {
            EXPECT_EQ(parts[1]["payload_hex"].get<std::string>(), test::hex(m.inviteIcs));
            EXPECT_EQ(parts[1]["params"]["method"], "REQUEST");
        } else if (!m.html.empty()) {
            EXPECT_EQ(parts[1]["payload_hex"].get<std::string>(), test::hex(crlf(m.html)));
        }
        for (size_t a = 0; a < attachments.size(); ++a) {
            const json& p = parts[bodies + a];
            const auto& want = attachments[a];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(p["disposition"], "attachment");
            EXPECT_EQ(p["encoding"], "base64");
            EXPECT_EQ(p["payload_hex"].get<std::string>(), test::hex(want.data));
            EXPECT_EQ(p["filename"].get<std::string>(), want.name);
            EXPECT_EQ(p["filename_word"].get<std::string>(), want.name);
            EXPECT_EQ(p["name_word"].get<std::string>(), want.name);
            // The extended parameter must also be absent where it isn't needed.
            if (isPlainAscii(want.name))
                EXPECT_TRUE(p["filename_star"].is_null());
            else
                EXPECT_EQ(p["filename_star"].get<std::string>(), want.name);
        }
    }

    // Threading headers: the first id of In-Reply-To, the whole chain of References.
    const json& threading = seen[6]["headers"];
    EXPECT_EQ(threading["in_reply_to"], "<parent@example.test>");
    EXPECT_EQ(threading["references"].get<std::string>(), trim(table[6].message.references, kWhitespace));
}

TEST(BuildMessage, WritesTheHeaderBlockInOrder) {
    OutgoingMessage m;
    m.fromName = "Ann";
    m.fromEmail = "ann@example.test";
    m.to = {{"", "bob@example.test"}};
    m.subject = "Hello";
    m.text = "Hi";
    BuiltMessage built = buildMessage(m);
    std::vector<std::string> names;
    // The first empty line ends the headers. All values here are short, so no header is folded and
    // each line starts with a name.
    size_t end = built.raw.find("\r\n\r\n");
    for (const auto& line : split(replaceAll(built.raw.substr(0, end), "\r\n", "\n"), '\n'))
        names.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(
        join(names, ","),
        "Date,From,To,Subject,Message-ID,MIME-Version,User-Agent,Content-Type,Content-Transfer-Encoding");
    // Nothing is added after the text, not even a line end.
    EXPECT_EQ(built.raw.substr(end), "\r\n\r\nHi");
    EXPECT_NE(built.raw.find("\r\nUser-Agent: Kivo/" KIVO_VERSION "\r\n"), std::string::npos);
    EXPECT_EQ(built.messageId.rfind("<", 0), 0u);
    EXPECT_EQ(built.messageId.substr(built.messageId.size() - 14), "@example.test>");
    EXPECT_EQ(built.messageId.find('.'), 25u);  // "<" and 24 hexadecimal characters

    // Without a name the address stands alone, and without a domain in it the Message-ID falls
    // back to localhost.
    m.fromName.clear();
    m.fromEmail = "nobody";
    built = buildMessage(m);
    EXPECT_NE(built.raw.find("\r\nFrom: nobody\r\n"), std::string::npos);
    EXPECT_EQ(built.messageId.substr(built.messageId.size() - 11), "@localhost>");
}

TEST(BuildMessage, LaysReferencesOutInLinesOfNineHundred) {
    OutgoingMessage m;
    m.fromEmail = "ann@example.test";
    for (int i = 0; i < 40; ++i)
        m.references += "<" + std::to_string(1000 + i) + std::string(92, 'r') + "@x> ";
    std::string raw = buildMessage(m).raw;
    size_t start = raw.find("References: ") + 12;
    // The value is cut at the next header, so this relies on MIME-Version directly following
    // References; 12 is the length of "References: ".
    std::string value = raw.substr(start, raw.find("\r\nMIME-Version") - start);
    auto lines = split(replaceAll(value, "\r\n ", "\n"), '\n');
    ASSERT_EQ(lines.size(), 5u);
    // Eight ids of 100 characters and seven spaces make 807; a ninth would bring the line to 908,
    // past 900. Forty ids thus fill five lines.
    for (const auto& line : lines) EXPECT_EQ(line.size(), 807u);
}

TEST(BuildMessage, RefusesAddressesThatWouldInjectHeaders) {
    OutgoingMessage m;
    m.fromEmail = "ann@example.test";
    // A line break in an address would start a header of its own, and a closing bracket would end
    // the address early. Both are refused with an error, not repaired.
    m.to = {{"Bob", "bob@example.test\r\nBcc: eve@example.test"}};
    EXPECT_THROW(buildMessage(m), Error);
    m.to = {{"Bob", "bob@example.test"}};
    m.fromEmail = "ann@example.test>";
    EXPECT_THROW(buildMessage(m), Error);
    // Header values lose their line breaks instead.
    m.fromEmail = "ann@example.test";
    m.subject = "Hi\r\nBcc: eve@example.test";
    std::string raw = buildMessage(m).raw;
    EXPECT_NE(raw.find("\r\nSubject: HiBcc: eve@example.test\r\n"), std::string::npos);
    EXPECT_EQ(raw.find("\r\nBcc:"), std::string::npos);
}

}  // namespace
}  // namespace kivo
