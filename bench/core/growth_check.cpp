// Growth checks of the core decoders that read outside input: charsets, JSON, IMAP folder names, HTML
// character references, quoted-printable and base64, and the text replacement that file readers use. Each
// hostile shape at 1 MiB and at 2 MiB.
#include <string>
#include <utility>

#include "bench/support/growth_check.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/html_entities.h"
#include "core/imap_utf7.h"
#include "core/json.h"
#include "core/json_reader.h"
#include "core/quoted_printable.h"
#include "core/text.h"
#include "tests/support/json_walk.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;

// The seed is fixed, so a longer text begins with the whole of a shorter one. Doubling n therefore
// adds more of the same kind of input, and the ratio of the two times reflects growth rather than
// different data.
std::string pseudoRandomBytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}

// The label is captured by value because the shape is used after this call has returned. The name
// is printed with the prefix of the function under test, as in "decodeCharset gb18030: random
// bytes".
GrowthShape charset(std::string name, std::string label, std::function<std::string(size_t)> make) {
    return {"decodeCharset " + name, std::move(make),
            [label](const std::string& s) { keep(kivo::decodeCharset(s, label)); }};
}

// For shapes that are nothing but one unit repeated: no head, no tail and no closing character, so
// whatever the unit opens and does not close stays open to the end of the text.
GrowthShape repeated(std::string name, std::string unit, std::function<void(const std::string&)> parse) {
    return {std::move(name), [unit](size_t n) { return repeatTo(unit, n); }, std::move(parse)};
}

// Parses and swallows the error of a refused text: the time to refuse counts as much as the time to accept.
void parseJson(const std::string& s) {
    try {
        keep(kivo::Json::parse(s));
    } catch (const std::exception&) {
    }
}

// A JSON text that wraps repeated members in one container.
GrowthShape json(std::string name, std::string open, std::string unit, std::string close) {
    // A non-empty close drops the last character of the repetition before it is added, so "1,"
    // three times between brackets gives [1,1,1]. With an empty close nothing is dropped: a long
    // number keeps all its digits, and an unterminated string or array simply stops.
    return {"Json::parse " + name,
            [=](size_t n) {
                std::string s = open + repeatTo(unit, n);
                if (!close.empty()) s.pop_back();  // the last separator
                return s + close;
            },
            parseJson};
}

// What the walk keeps of each value: nothing, once the compiler cannot leave out reading it.
struct Dropped {
    Dropped() = default;
    // Handing the value to keep is what forces the reader to produce it; the object itself stores
    // nothing.
    explicit Dropped(kivo::Json value) { keep(std::move(value)); }
    // object, array, set and push are the operations the walk template calls to build a result.
    // Here they discard everything, so the time measured is that of the reader, without the cost
    // of building a tree.
    static Dropped object() { return {}; }
    static Dropped array() { return {}; }
    void set(const std::string&, Dropped) {}
    void push(Dropped) {}
};

// Walks the text with the step-by-step reader into every container, as a caller reading a large answer does.
void walkJson(const std::string& s) {
    try {
        kivo::JsonReader reader(s);
        kivo::test::walkJson<Dropped>(reader);
        // finish runs after the walk and inside the try, so a refusal at this last step is
        // swallowed like one in the middle of the text.
        reader.finish();
    } catch (const std::exception&) {
    }
}

// Borrows the text builder of json, then replaces the name and the parse function, so a shape is
// written the same way for both readers.
GrowthShape walked(std::string name, std::string open, std::string unit, std::string close) {
    GrowthShape shape = json(std::move(name), std::move(open), std::move(unit), std::move(close));
    // Cuts the 11 characters of "Json::parse" and keeps the space after them: "Json::parse array
    // never closed" becomes "JsonReader walk array never closed". The prefix must stay the same as
    // the one json writes, or the cut falls in the wrong place.
    shape.name = "JsonReader walk" + shape.name.substr(std::string("Json::parse").size());
    shape.parse = walkJson;
    return shape;
}

}  // namespace

int main(int argc, char** argv) {
    // These adapters pass each result to keep, so the compiler cannot remove the call. They
    // capture nothing, so the copies held by the shapes do not depend on locals of main.
    auto utf7 = [](const std::string& s) { keep(kivo::decodeImapUtf7(s)); };
    auto entities = [](const std::string& s) { keep(kivo::decodeEntities(s)); };
    auto qp = [](const std::string& s) { keep(kivo::qpDecode(s, true)); };
    auto base64 = [](const std::string& s) { keep(kivo::base64Decode(s)); };
    // The nesting shapes put 199 brackets inside the outer one, which makes a depth of 200, and
    // repeat that as siblings so the text grows while the depth does not. The lone surrogate unit
    // is given with its length, 2, because it starts with a NUL byte that would end a plain C
    // string.
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            charset("utf-8: surrogates, overlong and cut forms", "utf-8",
                    [](size_t n) { return repeatTo("\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80\xE2\x82", n); }),
            charset("shift_jis: lead bytes without trail bytes", "shift_jis",
                    [](size_t n) { return repeatTo("\x82", n); }),
            charset("gb18030: random bytes", "gb18030", pseudoRandomBytes),
            charset("iso-2022-jp: escapes only", "iso-2022-jp",
                    [](size_t n) { return repeatTo("\x1B$B\x1B(B\x1B$(D", n); }),
            charset("utf-7: shifts never closed", "utf-7", [](size_t n) { return repeatTo("+AGE+", n); }),
            charset("utf-16: lone surrogates", "utf-16",
                    [](size_t n) { return repeatTo(std::string_view("\x00\xD8", 2), n); }),
            charset("cp1252 label through the alias table", "cp1253", pseudoRandomBytes),
            json("long string of escapes", "[\"", "\\u00e9\\n\\ud800", "\"]"),
            json("many small numbers", "[", "1,", "]"),
            json("one key given again and again", "{", "\"k\":1,", "}"),
            // Keys in order: in random order the tree's cache misses, not the parser, set the ratio.
            {"Json::parse many different keys",
             [](size_t n) {
                 std::string s = "{";
                 for (size_t i = 0; s.size() < n; ++i) {
                     // Padding to eight digits makes string order equal to number order: 42 gives
                     // "k00000042", which sorts before "k00000100". Each member takes 14 bytes, so
                     // 1 MiB holds about 74,900 keys. The padding needs numbers of at most eight
                     // digits, since 8 - number.size() is unsigned and would wrap.
                     std::string number = std::to_string(i);
                     s += "\"k" + std::string(8 - number.size(), '0') + number + "\":1,";
                 }
                 // Overwrites the comma after the last member, so n must be large enough for at
                 // least one member.
                 s.back() = '}';
                 return s;
             },
             parseJson},
            json("nesting at the limit, repeated", "[", std::string(199, '[') + std::string(199, ']') + ",",
                 "]"),
            json("one long number", "", "9", ""),
            json("unterminated string", "\"", "a", ""),
            walked("many small objects", "[", "{\"a\":[1,{}]},", "]"),
            walked("one key given again and again", "{", "\"k\":[1],", "}"),
            walked("nesting at the limit, repeated", "[", std::string(199, '[') + std::string(199, ']') + ",",
                   "]"),
            walked("array never closed", "[", "{\"a\":1},", ""),
            repeated("decodeImapUtf7 shifts never closed", "&AGEAYgBj", utf7),
            repeated("decodeImapUtf7 ampersands", "&", utf7),
            repeated("decodeImapUtf7 short shifts", "&AGE-&-", utf7),
            repeated("decodeImapUtf7 valid short runs", "&AOQ-x&-", utf7),
            {"decodeImapUtf7 one long run",
             [](size_t n) {
                 // The 8 letters of the unit decode to 6 bytes, 00 E4 three times, which is three
                 // whole UTF-16 units. Each repetition therefore starts on a clean boundary, and
                 // the run is valid from "&" to "-" however long it gets.
                 std::string run(1, '&');
                 run += repeatTo("AOQA5ADk", n);
                 run += '-';
                 return run;
             },
             utf7},
            repeated("decodeEntities bare ampersands", "&", entities),
            repeated("decodeEntities long numbers", "&#00000000000", entities),
            repeated("decodeEntities near-names", "&eacutx;", entities),
            repeated("qpDecode equals signs", "=", qp),
            repeated("qpDecode soft breaks and escapes", "=\r\n=3D=G1_", qp),
            repeated("replaceAll a longer text by a shorter one",
                     " ::: ", [](const std::string& s) { keep(kivo::replaceAll(s, " ::: ", ",")); }),
            repeated("base64Decode junk between the letters", "Q\r\n*\x80", base64),
            {"base64Decode random bytes without a pad",
             [](size_t n) {
                 std::string s = pseudoRandomBytes(n);
                 for (char& c : s)
                     if (c == '=') c = 'A';
                 return s;
             },
             base64},
        });
}
