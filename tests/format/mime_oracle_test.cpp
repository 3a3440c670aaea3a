// GMime 3 and Python's email package as independent readers of the corpus: each must see the same part
// tree as ours, the same content types and decoded bodies (GMime also the file names, Python the sender).
// Where they differ by design, the comparison says why.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <map>

#include "core/hex.h"
#include "core/json.h"
#include "core/text.h"
#include "format/address_list.h"
#include "format/mime_part.h"
#include "tests/support/child_process.h"
#include "tests/support/mime_corpus.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

// What a reader sees of one leaf.
struct Leaf {
    std::string type;
    std::string filename;
    std::string body;  // transfer-decoded
    std::string text;  // in UTF-8, for text parts that name their charset
};

struct Seen {
    std::string shape;  // "type(child,child)"
    std::vector<Leaf> leaves;
};

void describeOurs(const MimePart& part, Seen& seen) {
    seen.shape += part.contentType;
    if (part.contentType.starts_with("multipart/")) {
        seen.shape += "(";
        for (size_t i = 0; i < part.parts.size(); ++i) {
            if (i) seen.shape += ",";
            describeOurs(part.parts[i], seen);
        }
        seen.shape += ")";
        return;
    }
    Leaf leaf{part.contentType, part.filename(), part.decodedBody(), {}};
    if (part.contentType.starts_with("text/") && part.params.count("charset")) leaf.text = part.decodedText();
    seen.leaves.push_back(std::move(leaf));
}

std::string bytesOf(GMimeStream* stream) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

void describeGmime(GMimeObject* object, Seen& seen) {
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    char* mimeType = g_mime_content_type_get_mime_type(contentType);
    const std::string type = lower(mimeType);
    g_free(mimeType);
    seen.shape += type;
    if (GMIME_IS_MULTIPART(object)) {
        seen.shape += "(";
        int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        for (int i = 0; i < count; ++i) {
            if (i) seen.shape += ",";
            describeGmime(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), seen);
        }
        seen.shape += ")";
        return;
    }
    Leaf leaf{type, {}, {}, {}};
    if (GMIME_IS_PART(object)) {
        GMimePart* part = GMIME_PART(object);
        const char* filename = g_mime_part_get_filename(part);
        leaf.filename = filename ? filename : "";
        if (GMimeDataWrapper* content = g_mime_part_get_content(part)) {
            GMimeStream* out = g_mime_stream_mem_new();
            g_mime_data_wrapper_write_to_stream(content, out);
            leaf.body = bytesOf(out);
            g_object_unref(out);
        }
        if (GMIME_IS_TEXT_PART(object) && g_mime_object_get_content_type_parameter(object, "charset")) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
            leaf.text = text ? text : "";
            g_free(text);
        }
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        const char* filename = g_mime_object_get_content_disposition_parameter(object, "filename");
        if (!filename) filename = g_mime_object_get_content_type_parameter(object, "name");
        leaf.filename = filename ? filename : "";
        // An embedded message is one attachment to us: its bytes as GMime writes them back.
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) {
            GMimeStream* out = g_mime_stream_mem_new();
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out);
            leaf.body = bytesOf(out);
            g_object_unref(out);
        }
    }
    seen.leaves.push_back(std::move(leaf));
}

// GMime keeps the CR of the line break before a closing delimiter that has white space after it
// ("--b--  "), though that line break belongs to the delimiter (RFC 2046, 5.1.1) as it does for every
// other delimiter line in both readers.
bool closingPaddingQuirk(const Leaf& ours, const Leaf& theirs) {
    return theirs.body == ours.body + "\r";
}

// Messages that GMime takes apart otherwise by design, and why.
const std::map<std::string, std::string> kGmimeApart = {
    {"type_without_subtype.eml",
     "GMime reads \"text\" without a subtype as application/octet-stream; Python's email as text/plain"},
    {"headers_without_blank_line.eml",
     "GMime skips a line that is no header and waits for a blank line; Python's email begins the body there"},
    {"empty_boundary.eml",
     "GMime lists no parts of a multipart with an empty boundary; we read one text part"},
};

Seen gmimeSees(const std::string& raw) {
    Seen seen;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (!message) return seen;
    if (GMimeObject* root = g_mime_message_get_mime_part(message)) describeGmime(root, seen);
    g_object_unref(message);
    return seen;
}

class MimeOracle : public testing::Test {
protected:
    static void SetUpTestSuite() { g_mime_init(); }
    static void TearDownTestSuite() { g_mime_shutdown(); }
};

TEST_F(MimeOracle, CorpusReadsAsGmimeReadsIt) {
    for (const test::CorpusMessage& entry : test::mimeCorpus()) {
        SCOPED_TRACE(entry.name);
        if (kGmimeApart.count(entry.name)) continue;
        const std::string raw = test::readFile(entry.path);
        Seen ours;
        describeOurs(parseMime(raw), ours);
        const Seen theirs = gmimeSees(raw);
        EXPECT_EQ(ours.shape, theirs.shape);
        if (ours.shape != theirs.shape) continue;
        for (size_t i = 0; i < ours.leaves.size(); ++i) {
            const Leaf &a = ours.leaves[i], &b = theirs.leaves[i];
            SCOPED_TRACE("leaf " + std::to_string(i) + " " + a.type);
            EXPECT_EQ(a.filename, b.filename);
            // An embedded message comes back from GMime rewritten, not as the bytes it read.
            if (a.type != "message/rfc822" && !closingPaddingQuirk(a, b)) {
                EXPECT_EQ(a.body, b.body);
            }
            EXPECT_EQ(a.text, b.text);
        }
    }
}

// Messages that Python's classic reader takes apart otherwise by design, and why.
const std::map<std::string, std::string> kPythonApart = {
    {"no_boundary.eml", "Python keeps a multipart body it cannot split as one leaf; ours has no parts"},
    {"boundary_never_found.eml",
     "Python keeps a multipart body it cannot split as one leaf; ours has no parts"},
    {"empty_boundary.eml",
     "Python keeps the multipart type of a body it cannot split; an empty boundary is one text part to us"},
    {"cr_only.eml", "lines that end in a lone CR are read as LF lines (withLineFeeds); Python keeps the CRs"},
};

// The tree as Python's reader prints it ("type(child,child)", embedded messages as leaves), each leaf's
// type and decoded bytes in hexadecimal (none for an embedded message), and the sender's addresses.
std::string pythonShape(const MimePart& part, std::vector<std::pair<std::string, std::string>>& leaves) {
    if (!part.contentType.starts_with("multipart/")) {
        leaves.emplace_back(part.contentType,
                            part.contentType == "message/rfc822" ? "" : hexEncode(part.decodedBody()));
        return part.contentType;
    }
    std::string shape = part.contentType + "(";
    for (size_t i = 0; i < part.parts.size(); ++i)
        shape += (i ? "," : "") + pythonShape(part.parts[i], leaves);
    return shape + ")";
}

TEST(MimePythonOracle, CorpusReadsAsPythonReadsIt) {
    std::vector<std::string> argv = {"python3", std::string(KIVO_FIXTURES) + "/mime/read_received.py"};
    std::vector<const test::CorpusMessage*> messages;
    for (const test::CorpusMessage& entry : test::mimeCorpus())
        if (!kPythonApart.count(entry.name)) {
            messages.push_back(&entry);
            argv.push_back(entry.path);
        }
    const test::ProgramResult result = test::runProgram(argv, 60000);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Json seen = Json::parse(result.output);
    ASSERT_EQ(seen.size(), messages.size());
    for (size_t m = 0; m < messages.size(); ++m) {
        SCOPED_TRACE(messages[m]->name);
        const std::string raw = test::readFile(messages[m]->path);
        const MimePart root = parseMime(raw);
        std::vector<std::string> senders, theirSenders;
        for (const Address& a : parseSender(root.header("from"))) senders.push_back(a.email);
        for (const Json& pair : seen.at(m).get("from").items()) theirSenders.push_back(pair.at(1).asString());
        EXPECT_EQ(senders, theirSenders);
        std::vector<std::pair<std::string, std::string>> ours;
        const std::string shape = pythonShape(root, ours);
        EXPECT_EQ(shape, seen.at(m).get("shape").asString());
        if (shape != seen.at(m).get("shape").asString()) continue;
        const std::vector<Json>& theirs = seen.at(m).get("leaves").items();
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i].second, theirs[i].get("body").asString())
                << "leaf " << i << " " << ours[i].first;
    }
}

}  // namespace
}  // namespace kivo
