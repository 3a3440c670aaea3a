/*
 * Generates HTML mail of a requested size from a small pseudo-random generator. The newsletter
 * builder creates its own generator, then adds table rows filled with generated sentences until
 * the size is reached. Sentences draw words, and words draw numbers that advance one shared state,
 * so an extra draw anywhere changes all the text after it.
 */
#pragma once
// Mail made up for the benchmarks from a fixed seed: the same text and the same newsletter on every run.

#include <cstdint>
#include <string>

namespace kivo::bench {

// Words of made-up text from a fixed seed: the same mail on every run.
struct Words {
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The low bits of such
    // a sequence repeat after very few steps, so the shift drops eight of them and leaves a 24-bit
    // value.
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // One draw sets the length, from 1 to 3 syllables, then each syllable takes one more. From the
    // initial state the first draw is 342300, a multiple of 3, so the length is 1; the next is
    // 277626, which modulo 20 is 6, giving "dor".
    std::string word() {
        static const char* kSyllables[] = {"ka", "lo",  "mer", "sa", "ti", "ven", "dor", "qui", "pa",  "rel",
                                           "no", "bis", "ta",  "ex", "un", "gar", "mo",  "li",  "ste", "ran"};
        std::string w;
        int n = 1 + int(next() % 3);
        // The 20 must match the number of entries in kSyllables.
        for (int i = 0; i < n; ++i) w += kSyllables[next() % 20];
        return w;
    }
    std::string sentence(int words) {
        std::string s;
        for (int i = 0; i < words; ++i) {
            if (i) s += ' ';
            s += word();
        }
        return s;
    }
};

// The size is tested before each row, so the result exceeds the request by up to a row and the
// closing tags. A request smaller than the head gives a page with no rows.
inline std::string newsletter(size_t bytes) {
    Words w;
    std::string html =
        "<!DOCTYPE html><html><head><style>"
        "body{font-family:Helvetica,Arial,sans-serif;color:#333}"
        ".outer{background:#eeeeee;padding:12px}.card{background:#fff;border:1px solid "
        "#ddd;border-radius:4px}"
        "h2{color:#114488;font-size:20px;margin:8px 0}.meta{color:#888;font-size:12px}"
        "a.btn{background:#114488;color:#fff;padding:6px 12px;text-decoration:none}"
        "td.side{width:180px;vertical-align:top;background:#f7f7f7}"
        "</style></head><body><table class=outer width=100% cellpadding=0 cellspacing=0><tr><td>"
        "<table width=760 align=center cellpadding=8 cellspacing=0 class=card>";
    int item = 0;
    while (html.size() < bytes) {
        ++item;
        // The image ids cycle through seven values, thumb0 to thumb6, so rows share images however
        // long the mail is, while the links keep the growing item number.
        html += "<tr><td class=side><img src='cid:thumb" + std::to_string(item % 7) +
                "' width=160 height=90 alt=''><p class=meta>" + w.sentence(6) + "</p></td><td>";
        html += "<h2>" + w.sentence(5) + "</h2>";
        html += "<p style='line-height:1.5'>" + w.sentence(40) + " <a href='https://news.example/a/" +
                std::to_string(item) + "'>" + w.sentence(3) + "</a> " + w.sentence(30) + "</p>";
        html += "<ul><li>" + w.sentence(8) + "</li><li><b>" + w.sentence(4) + "</b> " + w.sentence(6) +
                "</li><li><i>" + w.sentence(7) + "</i></li></ul>";
        html += "<table width=100% cellpadding=4><tr><td bgcolor=#f0f4ff><span style='font-size:13px'>" +
                w.sentence(12) + "</span></td><td align=right><a class=btn href='https://news.example/r/" +
                std::to_string(item) + "'>Read more</a></td></tr></table>";
        html += "</td></tr>";
    }
    html += "</table></td></tr></table></body></html>";
    return html;
}

}  // namespace kivo::bench
