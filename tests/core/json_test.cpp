/*
 * Pins the JSON code from both ends: text goes in through Json::parse or, step by step, through
 * JsonReader, and the values are then read with the accessors or written back with dump. Errors
 * are compared as whole strings, so their wording and byte offset are part of what callers may
 * rely on. Small helpers turn a thrown error into text, which lets the two ways of reading be
 * compared on good and bad input alike. The number checks run again under other locales, because C
 * library conversions follow the decimal point in force.
 */
#include "core/json.h"
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "tests/support/error_text.h"
#include "tests/support/json_walk.h"
#include "tests/support/repeat.h"
#include "tests/support/scoped_locale.h"

namespace kivo {
namespace {

std::string parseError(const std::string& text) {
    return test::errorText([&] { Json::parse(text); });
}

// Wraps inner in the given number of arrays, so nested(2, "7") is "[[7]]".
std::string nested(int levels, const std::string& inner) {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(Json, ParseErrorsGiveTheReasonAndTheByteOffset) {
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "unexpected end at 0"},
        {"   ", "unexpected end at 3"},
        {"[", "unexpected end at 1"},
        {"{\"a\":", "unexpected end at 5"},
        {"[1,]", "unexpected character at 3"},
        {"tru", "unexpected character at 0"},
        {"+1", "unexpected character at 0"},
        {".5", "unexpected character at 0"},
        {"{}x", "trailing data at 2"},
        {"truex", "trailing data at 4"},
        {"1 2", "trailing data at 2"},
        {"{\"a\" 1}", "expected : at 5"},
        {"{\"a\"", "expected : at 4"},
        {"{\"a\":1 \"b\":2}", "expected , or } at 7"},
        {"[1 2]", "expected , or ] at 3"},
        {"[1}", "expected , or ] at 2"},
        {"{1:2}", "expected string at 1"},
        {"{\"a\":1,}", "expected string at 7"},
        {"\"abc", "unterminated string at 4"},
        {"\"ab\\", "unterminated string at 4"},
        {"\"\\x\"", "bad escape at 2"},
        {"\"\\u12\"", "short \\u escape at 3"},
        {"\"\\u12G4\"", "bad \\u escape at 3"},
        {"\"\\uD83D\\u12G4\"", "bad \\u escape at 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseError(c.text), "Bad JSON from server: " + c.error) << c.text;
    }
}

TEST(Json, NestingStopsAtTwoHundredValues) {
    // The innermost empty array is itself the 200th value, so this is the deepest text that
    // parses.
    EXPECT_EQ(Json::parse(nested(200, "")).dump(), nested(200, ""));
    EXPECT_EQ(parseError(nested(201, "")), "Bad JSON from server: too deep at 200");
    // Scalars count as a level too.
    EXPECT_EQ(Json::parse(nested(199, "7")).dump(), nested(199, "7"));
    // Two hundred arrays leave the 7 as value 201, and it stands at byte 200.
    EXPECT_EQ(parseError(nested(200, "7")), "Bad JSON from server: too deep at 200");

    // Each opening {"k": is five bytes, so object 201 starts at 200 * 5 = 1000. The objects are
    // not closed, which does not matter because the depth is refused first.
    EXPECT_EQ(parseError(test::repeat("{\"k\":", 201) + "1"),
              "Bad JSON from server: too deep at " + std::to_string(201 * 5 - 5));
}

TEST(Json, OneParseBuildsAtMostAMillionValues) {
    // A flat array of zeros: one value in every two bytes, the most a text can make of its size.
    const auto zeros = [](size_t n) { return "[" + test::repeat("0,", static_cast<int>(n - 1)) + "0]"; };
    // The zeros and the array around them make exactly kJsonMaxValues, so this still parses.
    EXPECT_EQ(Json::parse(zeros(kJsonMaxValues - 1)).size(), kJsonMaxValues - 1);
    // The array itself counts: the last zero is the one too many.
    const size_t last = 1 + 2 * (kJsonMaxValues - 1);
    // The opening bracket takes one byte and each zero before the last takes two with its comma,
    // which puts the refused zero at 1 + 2 * (kJsonMaxValues - 1).
    EXPECT_EQ(parseError(zeros(kJsonMaxValues)),
              "Bad JSON from server: too many values at " + std::to_string(last));
}

// What follows the longest number within a token is dropped without an error: "1.5.5" gives 1.5,
// "1e" gives 1, and a lone "-" gives 0.
TEST(Json, NumbersReadTheLongestNumberOfTheirToken) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        // Values beyond the range of a double become infinity or 0 and are not refused.
        // 4.9406564584124654e-324 is the smallest positive double and must survive.
        double value;
    } cases[] = {
        {"0", 0},
        {"-12", -12},
        {"01", 1},
        {"-", 0},
        {"1.5.5", 1.5},
        {"1e", 1},
        {"2.5e-3", 0.0025},
        {"1E2", 100},
        {"-.5", -0.5},
        {"0.1", 0.1},
        {"12345678901234567890", 12345678901234567890.0},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-400", 0},
        {"0.0000001e-320", 0},
        {std::string(400, '9'), inf},
        {"4.9e-324", 4.9406564584124654e-324},
    };
    for (const auto& c : cases) {
        Json j = Json::parse(c.text);
        EXPECT_EQ(j.kind, Json::Kind::Number) << c.text;
        // The comparison is exact, so a result one rounding step away from the nearest double
        // fails.
        EXPECT_EQ(j.number, c.value) << c.text;
    }
    EXPECT_EQ(Json::parse("[-1.5e2,3]").dump(), "[-150,3]");
}

TEST(Json, StringsUndoEscapesAndKeepRawBytes) {
    struct Case {
        std::string text, bytes;
    } cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u00C9\u20ac")", "\xC3\xA9\xC3\x89\xE2\x82\xAC"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("\ud83d")", "\xED\xA0\xBD"},
        {R"("\ud83dx")", "\xED\xA0\xBDx"},
        {R"("\ude00\ud83d")", "\xED\xB8\x80\xED\xA0\xBD"},
        // A high surrogate before an escape that is not a low one stands alone; the next one is kept.
        {R"("\ud83d\u0041")",
         "\xED\xA0\xBD"
         "A"},
        {R"("\ud83d\ud83d\ude00")", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
        {"\"tab\there\x01 caf\xC3\xA9 \xFF\"", "tab\there\x01 caf\xC3\xA9 \xFF"},
    };
    for (const auto& c : cases) {
        Json j = Json::parse(c.text);
        EXPECT_EQ(j.kind, Json::Kind::String) << c.text;
        EXPECT_EQ(j.text, c.bytes) << c.text;
    }
}

TEST(Json, WriterIsCompactWithMembersInKeyOrder) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {" { \"b\" : [ 1 , 2.5 , \"x\" ] ,\r\n\t\"a\" : { } } ", R"({"a":{},"b":[1,2.5,"x"]})"},
        {R"({"b":1,"a":true,"b":null})", R"({"a":true,"b":null})"},
        {R"({"ab":1,"a":2,"B":3,"":4})", R"({"":4,"B":3,"a":2,"ab":1})"},
        {"[true,false,null,[],{}]", "[true,false,null,[],{}]"},
        {R"("\u0001\b\t\"\\\/")", R"("\u0001\u0008\t\"\\/")"},
        {"\"caf\xC3\xA9 \x7F\"", "\"caf\xC3\xA9 \x7F\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Json::parse(c.text).dump(), c.written) << c.text;

    std::string out = "x";
    // The text is added after what out already holds, hence the leading x, and the function puts
    // the quotes around it.
    appendJsonString(out, "line\nfeed\rand\x1F");
    EXPECT_EQ(out, R"(x"line\nfeed\rand\u001f")");
}

TEST(Json, NumberTextIsDigitsForIntegersElsePrecise) {
    struct Case {
        double value;
        // Whole numbers have no decimal point, and -0.0 loses its sign. Fractions get up to 17
        // significant digits, enough to read back the same double, which is why 0.1 becomes
        // "0.10000000000000001".
        std::string text;
    } cases[] = {
        {42, "42"},
        {3.0, "3"},
        {-7, "-7"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {0.1, "0.10000000000000001"},
        {8999999999999999, "8999999999999999"},
        {9e15, "9000000000000000"},
        {-9e15, "-9000000000000000"},
        {1e20, "1e+20"},
        {1e-7, "9.9999999999999995e-08"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json(c.value).asString(), c.text) << c.value;
        EXPECT_EQ(Json(c.value).dump(), c.text) << c.value;
    }
    // Only the accessor names infinity; dump writes null for it, as the next test shows.
    EXPECT_EQ(Json(std::numeric_limits<double>::infinity()).asString(), "inf");
    // What the writer gives, the parser reads back exactly.
    for (double d : {0.1, 1.0 / 3, -2.5e-300, 1.7976931348623157e308, 123456789.125}) {
        // Compares the doubles themselves, since a digit lost in writing would show only here.
        EXPECT_EQ(Json::parse(Json(d).dump()).number, d);
    }
}

// JSON has no infinity nor NaN: the writer puts null there, so whatever it writes reads back.
TEST(Json, WriterWritesNullForInfinityAndNan) {
    // 1e400 is too large for a double and parses as infinity, so plain input can bring such a
    // value to the writer.
    Json parsed = Json::parse("[1e400,-1e400,2]");
    EXPECT_EQ(parsed.dump(), "[null,null,2]");
    Json built = Json::object();
    built.set("nan", std::nan("")).set("inf", -std::numeric_limits<double>::infinity());
    EXPECT_EQ(built.dump(), "{\"inf\":null,\"nan\":null}");
    EXPECT_EQ(Json::parse(built.dump()).get("nan").kind, Json::Kind::Null);
}

TEST(Json, AccessorsFallBackToTheDefault) {
    const Json str12abc("12abc"), abc("abc"), array = Json::parse("[1]");
    // Text is read through blanks, a sign and digits, and the rest is ignored; the default is
    // returned when no digit is found. Too large a value stops at the largest int64_t instead of
    // wrapping.
    EXPECT_EQ(str12abc.asInt(-1), 12);
    EXPECT_EQ(abc.asInt(-1), -1);
    EXPECT_EQ(Json(" \t-42x").asInt(), -42);
    EXPECT_EQ(Json("+7").asInt(), 7);
    EXPECT_EQ(Json("99999999999999999999").asInt(), std::numeric_limits<int64_t>::max());
    // Numbers round to the nearest integer, halves away from zero.
    EXPECT_EQ(Json(2.5).asInt(), 3);
    EXPECT_EQ(Json(-2.5).asInt(), -3);
    EXPECT_EQ(Json(1e300).asInt(), std::numeric_limits<int64_t>::max());
    // NaN has no nearest integer, so the default is returned.
    EXPECT_EQ(Json(std::nan("")).asInt(5), 5);
    EXPECT_EQ(Json(true).asInt(5), 1);
    EXPECT_EQ(array.asInt(5), 5);

    // A string decides for itself and does not fall back to the default: "yes" and "TRUE" are
    // false even though the default is true.
    EXPECT_FALSE(Json("yes").asBool(true));
    EXPECT_FALSE(Json("TRUE").asBool(true));
    EXPECT_TRUE(Json("true").asBool());
    EXPECT_TRUE(Json("1").asBool());
    EXPECT_FALSE(Json(0).asBool(true));
    EXPECT_TRUE(Json(0.25).asBool());
    // NaN counts as true because it is not equal to zero.
    EXPECT_TRUE(Json(std::nan("")).asBool());
    EXPECT_TRUE(Json().asBool(true));
    EXPECT_TRUE(array.asBool(true));

    EXPECT_EQ(Json(true).asString("d"), "true");
    EXPECT_EQ(array.asString("d"), "d");
    EXPECT_EQ(Json().asString("d"), "d");

    const Json number(3);
    // Addresses are compared because a miss returns a reference to one shared constant. That lets
    // lookups be chained through a missing member without a check at each step.
    EXPECT_EQ(&number.get("a"), &kJsonNull);
    EXPECT_EQ(number.get("a").asString("none"), "none");
    EXPECT_EQ(&number.items(), &kJsonEmptyArray);
    EXPECT_EQ(&array.members(), &kJsonEmptyObject);
    EXPECT_EQ(number.size(), 0u);

    Json reply = Json::parse(R"({"list":[10,"x"],"n":null})");
    EXPECT_EQ(reply.size(), 2u);
    // A member holding null is present. Only has can tell it from a missing one, since get yields
    // a Null value for both.
    EXPECT_TRUE(reply.has("n"));
    EXPECT_FALSE(reply.has("missing"));
    // Keys belong to objects and positions to arrays: "0" is no key of a list, and at(0) on an
    // object finds nothing.
    EXPECT_FALSE(reply.get("list").has("0"));
    EXPECT_EQ(&reply.get("missing"), &kJsonNull);
    EXPECT_EQ(reply.get("list").at(0).asInt(), 10);
    EXPECT_EQ(&reply.get("list").at(2), &kJsonNull);
    EXPECT_EQ(&reply.at(0), &kJsonNull);
    EXPECT_EQ(reply.get("list").size(), 2u);
}

TEST(Json, CopiesShareContainers) {
    Json first = Json::object();
    Json second = first;
    // The change goes through the copy and is read through the first value, so copying a container
    // does not give an independent one.
    second.set("k", "v");
    EXPECT_EQ(first.get("k").asString(), "v");

    Json list = Json::array();
    Json alias = list;
    alias.push(1).push(Json::parse("{\"a\":1}"));
    EXPECT_EQ(list.dump(), R"([1,{"a":1}])");

    // A copy of a scalar made into a container gets a container of its own.
    Json text("abc");
    Json grown = text;
    grown.push(Json(2));
    EXPECT_EQ(text.kind, Json::Kind::String);
    EXPECT_EQ(text.dump(), "\"abc\"");
    EXPECT_EQ(grown.dump(), "[2]");

    // Making a value an Object drops its share of the old array.
    Json shared = list;
    shared.set("a", 1);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(shared.dump(), R"({"a":1})");
}

TEST(Json, ValuesBuiltInCodeWriteAsExpected) {
    Json request = Json::object();
    // set and push return the value they changed, which is what lets these calls be chained.
    request.set("b", Json::array().push("x").push(Json())).set("a", int64_t{-3}).set("c", false);
    // Setting a key again replaces its value, so the earlier -3 must not appear in the output.
    request.set("a", 2.5);
    EXPECT_EQ(request.dump(), R"({"a":2.5,"b":["x",null],"c":false})");
    EXPECT_EQ(Json("text").kind, Json::Kind::String);
    EXPECT_EQ(Json(std::string("q\"")).dump(), R"("q\"")");
    // 2^40 is far below 2^53, so a double holds it exactly and each digit is right.
    EXPECT_EQ(Json(uint64_t{1} << 40).dump(), "1099511627776");

    Json odd;
    // The cast forces a kind outside the named ones; dump then writes nothing at all.
    odd.kind = static_cast<Json::Kind>(9);
    EXPECT_EQ(odd.dump(), "");
}

// Everything that turns numbers into text or back, which a locale with a decimal comma could disturb.
void expectNumberRoundTrips() {
    // This text is already in the form the writer uses, so reading and writing it must give back
    // the same bytes.
    const std::string reply = R"({"a":[0.5,-0.0025000000000000001,1e+20,0.10000000000000001,3,-7]})";
    EXPECT_EQ(Json::parse(reply).dump(), reply);
    EXPECT_EQ(Json::parse(" 1.5e3 ").number, 1500);
    EXPECT_EQ(Json::parse("-2.5e-3").number, -0.0025);
    // With a decimal comma in force, a conversion that followed the locale would read 1.5 here.
    // The number must end after the 1, leaving the comma at byte 1 as trailing data.
    EXPECT_EQ(parseError("1,5"), "Bad JSON from server: trailing data at 1");
    EXPECT_EQ(Json(1234567.25).asString(), "1234567.25");
    // Text is cut at the decimal point, giving -12, whereas the number 2.5 below is rounded to 3.
    EXPECT_EQ(Json(" -12.9").asInt(), -12);
    EXPECT_EQ(Json(2.5).asInt(), 3);
}

TEST(Json, NumberRoundTrips) {
    expectNumberRoundTrips();
}

TEST(Json, NumberRoundTripsIgnoreTheLocale) {
    for (const char* name : test::kHostileLocales) {
        SCOPED_TRACE(name);
        test::ScopedLocale locale(name);
        // Without this stop a missing locale would leave the old one in force, and the test would
        // pass without proving anything.
        ASSERT_TRUE(locale.ok()) << "locale " << name << " is missing (package locales-all)";
        expectNumberRoundTrips();
    }
}

// Reads one value through the reader and writes it back, or gives the error's message. finish
// comes after the value so that text following it is refused, as Json::parse does.
std::string walked(const std::string& text) {
    try {
        JsonReader reader(text);
        Json value = test::walkJson(reader);
        reader.finish();
        return value.dump();
    } catch (const Error& e) {
        return e.what();
    }
}

std::string parsed(const std::string& text) {
    try {
        return Json::parse(text).dump();
    } catch (const Error& e) {
        return e.what();
    }
}

TEST(JsonReader, StepByStepReadsWhatParseReads) {
    for (const std::string& text :
         {std::string(R"({"a":[1,{"b":"x\u00e9"},[],{}],"c":true,"d":null,"a2":-1.5e3})"),
          std::string(" [ ] "), std::string(R"({"k":1,"k":2})"), std::string(R"({"a":1,})"),
          std::string(R"([1 2])"), std::string(R"({"a" 1})"), std::string(R"({"a":[1,2})"),
          std::string(R"({1:2})"), std::string(R"([1],)"),
          std::string("[" + std::string(199, '[') + std::string(200, ']')),
          std::string(std::string(200, '[') + std::string(200, ']')), std::string(""), std::string("{")}) {
        // Each side is either the rewritten text or an error message, so refusals must agree in
        // wording and offset too.
        EXPECT_EQ(walked(text), parsed(text)) << text;
    }
}

TEST(JsonReader, EachValueTakenMayHoldAtMostItsLimit) {
    // Stepping through a long list takes its elements one by one, each within the limit.
    JsonReader reader(R"([[1,2],[3,4],{"a":5}])", 3);
    // Entering a container does not count as taking it, so the outer list may exceed the limit of
    // 3. [1,2] counts as three values, itself included, and just fits.
    ASSERT_TRUE(reader.enterArray());
    size_t taken = 0;
    while (reader.nextItem()) taken += reader.value().size();
    reader.finish();
    // Two from each inner array and one member from the object.
    EXPECT_EQ(taken, 5u);
    // Brackets and commas inside strings, escaped quotes and backslashes included, are no values.
    EXPECT_EQ(JsonReader(R"(["a\"],{,,", "b\\", {}])", 4).value().size(), 3u);
    // One value of four, taken or skipped, is refused.
    for (bool skip : {false, true}) {
        JsonReader big(R"([[1,2,3]])", 3);
        ASSERT_TRUE(big.enterArray());
        ASSERT_TRUE(big.nextItem());
        // [1,2,3] is four values with its array, and the one too many is the 3 at byte 6. Skipping
        // counts in the same way as building.
        EXPECT_EQ(test::errorText([&] { skip ? big.skip() : void(big.value()); }),
                  "Bad JSON from server: too many values at 6");
    }
}

TEST(JsonReader, EnteringAnythingElseReadsPastIt) {
    JsonReader reader(R"({"changes":"none","now":[1,2],"rest":{"x":[{}]}})");
    ASSERT_TRUE(reader.enterObject());
    std::string key;
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_EQ(key, "changes");
    // The answer is false because the value is a string, but the reader has moved past it. The
    // next call must therefore be nextKey; another skip is not needed.
    EXPECT_FALSE(reader.enterArray());
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_FALSE(reader.enterObject());
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_EQ(key, "rest");
    reader.skip();
    // This call meets the closing brace and must come before finish.
    EXPECT_FALSE(reader.nextKey(key));
    reader.finish();
    JsonReader outside("1");
    // nextItem needs an entered array and throws when there is none.
    EXPECT_THROW(outside.nextItem(), Error);
}

}  // namespace
}  // namespace kivo
