// Reading mail, side by side with GMime 3 on the same bytes: parse, walk, decode the bodies and list the
// attachments of (a) the test corpus, (b) one message with a 20 MiB attachment, (c) a message whose 200
// inline pictures are resolved one by one. Then HTML to text against a plain copy (the floor). The growth
// checks of hostile mail are in growth_check.cpp.
//
// The counters "peak_x_size" give the most heap our side held above the message itself while reading it,
// as a multiple of the message size.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/base64.h"
#include "format/html_to_text.h"
#include "format/message_content.h"
#include "format/mime_part.h"
#include "sync/message.h"

// Heap use of everything allocated with operator new (all of our side; GMime allocates with malloc).
namespace {
// Both counters have constant initialisation, so they are ready before any static constructor of
// another unit allocates through the operators below.
std::atomic<int64_t> heapNow{0}, heapPeak{0};

// Puts a 16-byte header before each block and stores the requested size in its first 8 bytes, so
// that uncounted() can subtract the same amount without being told the size. A full 16 bytes keeps
// the alignment malloc gives. A request of 100 bytes asks malloc for 116 but raises heapNow by
// 100: the header is left out of the figures.
void* counted(size_t size) {
    auto* block = static_cast<int64_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    *block = int64_t(size);
    int64_t now = heapNow += int64_t(size);
    int64_t peak = heapPeak.load();
    // A failed exchange loads the current peak into `peak`, so the loop ends either when this
    // thread has stored its value or when another thread has stored one at least as high.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + 16;
}

// Undoes counted(): steps back 16 bytes to the start of the malloc block and reads the size there
// before freeing it. Deleting a null pointer is legal C++, and without the early return the header
// would be read from an invalid address.
void uncounted(void* p) {
    if (!p) return;
    auto* block = reinterpret_cast<int64_t*>(static_cast<char*>(p) - 16);
    heapNow -= *block;
    std::free(block);
}
}  // namespace

// These replace the global operators for the whole program, so they have to stay a matching set. A
// block from counted() starts 16 bytes inside its malloc block; a delete that passed it straight
// to free() would corrupt the heap, and a new that skipped the header would make uncounted() read
// a wrong size.
void* operator new(size_t size) {
    return counted(size);
}
void* operator new[](size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
// The size the compiler passes is ignored, since the header already holds it.
void operator delete(void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    uncounted(p);
}

namespace {

using namespace kivo;

constexpr size_t kMiB = 1 << 20;

// A 32-bit xorshift generator, so every run measures the same bytes. The seed must not be 0:
// shifts and XORs of 0 stay 0 and the whole string would be zero bytes. The callers here use the
// default or i + 7, that is 7 to 206.
std::string pseudoRandomBytes(size_t n, uint32_t seed = 2463534242u) {
    std::string s(n, '\0');
    uint32_t x = seed;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}

// Breaks the base64 text into lines of 76 characters, each ended by CR LF, the last one too, so a
// boundary line can follow directly. 136 characters become lines of 76 and 60, 140 bytes in all;
// the reserve computes 136 * 78 / 76 + 2 = 141, which spares a reallocation. Empty data gives an
// empty string.
std::string base64Lines(const std::string& data) {
    std::string flat = base64Encode(data), out;
    out.reserve(flat.size() * 78 / 76 + 2);
    for (size_t i = 0; i < flat.size(); i += 76) out.append(flat, i, 76).append("\r\n");
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The messages are generated by a Python script on the first call and kept for the life of the
// program, so both sides read identical bytes from memory. A failing script aborts the run, as
// there would be nothing valid to compare.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> messages = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "kivo-bench-corpus").string();
        // The single quotes keep a path with spaces together as one shell argument.
        std::string command =
            "python3 '" KIVO_SOURCE_DIR "/tests/fixtures/mime/make_corpus.py' '" + dir + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::vector<std::string> out;
        for (const auto& file : std::filesystem::directory_iterator(dir))
            if (file.path().extension() == ".eml") out.push_back(readFile(file.path().string()));
        // The contents are in `out` by now, so the files are no longer needed.
        std::filesystem::remove_all(dir);
        return out;
    }();
    return messages;
}

int64_t corpusBytes() {
    int64_t n = 0;
    for (const std::string& m : corpus()) n += int64_t(m.size());
    return n;
}

// The 20 MiB of data grow to about 27.4 MiB as base64 with line ends, and that larger size is what
// throughput and peak_x_size are measured against. The order of the parts matters: the text is
// part 0 and the PDF part 1, which BM_BigAttachmentDecoded_Gmime relies on.
const std::string& bigAttachment() {
    static const std::string raw =
        "From: Ann <ann@example.test>\r\nTo: bob@example.test\r\nSubject: The scans\r\n"
        "Date: Tue, 12 Mar 2024 10:20:30 +0100\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nHere they are.\r\n--outer\r\n"
        "Content-Type: application/pdf; name=\"scans.pdf\"\r\nContent-Disposition: attachment; "
        "filename=\"scans.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        base64Lines(pseudoRandomBytes(20 * kMiB)) + "--outer--\r\n";
    return raw;
}

const std::string& cidPictures() {
    static const std::string raw = [] {
        std::string html = "<html><body>", parts;
        for (int i = 0; i < 200; ++i) {
            std::string cid = "pic" + std::to_string(i) + ".1f2e3d@example.test";
            html += "<p>Item " + std::to_string(i) + "</p><img src=\"cid:" + cid + "\">";
            // The parts are gathered apart from the HTML because the HTML has to be complete
            // before it can be written ahead of them.
            parts += "--rel\r\nContent-Type: image/png\r\nContent-ID: <" + cid +
                     ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                     base64Lines(pseudoRandomBytes(20000, uint32_t(i + 7))) + "\r\n";
        }
        html += "</body></html>";
        return "From: news@example.test\r\nSubject: Pictures\r\nContent-Type: multipart/related; "
               "boundary=\"rel\"\r\n\r\n--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
               html + "\r\n" + parts + "--rel--\r\n";
    }();
    return raw;
}

// --- Our side.

void readOurs(const std::string& raw) {
    // Copying the raw bytes into the message is part of the time measured here, since the whole
    // function runs inside the benchmark loop.
    Message message;
    message.raw = raw;
    parseMessage(message);
    benchmark::DoNotOptimize(message.text.data());
    benchmark::DoNotOptimize(message.attachments.data());
}

void BM_Corpus_Kivo(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& raw : corpus()) readOurs(raw);
    state.SetBytesProcessed(int64_t(state.iterations()) * corpusBytes());
}

// The message is held by the caller (as the cache or the fetch hands it over); reading it adds the rest.
void BM_BigAttachment_Kivo(benchmark::State& state) {
    const std::string& raw = bigAttachment();
    int64_t peak = 0;
    for (auto _ : state) {
        Message message;
        message.raw = raw;
        // The base is taken after the raw copy is made, so that copy does not count. Setting the
        // peak back to the base is needed because building the attachment, or an earlier
        // iteration, may have left a higher one. If parsing held 13.7 MiB more at its height, the
        // counter would show about 0.5.
        int64_t base = heapNow.load();
        heapPeak = base;
        parseMessage(message);
        peak = std::max(peak, heapPeak.load() - base);
        benchmark::DoNotOptimize(message.attachments.data());
    }
    state.counters["peak_x_size"] = double(peak) / double(raw.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

void BM_BigAttachmentDecoded_Kivo(benchmark::State& state) {
    const std::string& raw = bigAttachment();
    int64_t peak = 0;
    for (auto _ : state) {
        Message message;
        message.raw = raw;
        int64_t base = heapNow.load();
        heapPeak = base;
        parseMessage(message);
        // The decoded string is still alive when the peak is read, so the counter covers parsing
        // and decoding together; the 20 MiB of decoded data alone make about 0.73 of the message
        // size. at(0) throws if parsing listed no attachment.
        std::string bytes = attachmentData(message, message.attachments.at(0).path);
        peak = std::max(peak, heapPeak.load() - base);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["peak_x_size"] = double(peak) / double(raw.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

void BM_CidPictures_Kivo(benchmark::State& state) {
    const std::string& raw = cidPictures();
    for (auto _ : state) {
        Message message;
        message.raw = raw;
        parseMessage(message);
        // The message is parsed once, and then each picture is fetched by its own attachmentData()
        // call with the path recorded for its id.
        for (const auto& [cid, path] : message.inlineImages) {
            std::string bytes = attachmentData(message, path);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

// --- GMime doing the same: the headers decoded, every part walked, the text bodies decoded to UTF-8,
// the attachments listed by name and type.

struct GmimeRead {
    std::string text, html;
    // File name, empty if the part has none, and MIME type.
    std::vector<std::pair<std::string, std::string>> attachments;
};

// Descends through multiparts and sorts each leaf into text, HTML or the attachment list. The
// depth limit bounds the recursion: the root has depth 0, so a multipart at depth 41 is dropped
// with all it holds. An enclosed message is not a multipart, so it is listed as one entry and not
// entered.
void walkGmime(GMimeObject* object, GmimeRead& read, int depth) {
    if (GMIME_IS_MULTIPART(object)) {
        if (depth > 40) return;
        int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        for (int i = 0; i < count; ++i)
            walkGmime(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), read, depth + 1);
        return;
    }
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* name = GMIME_IS_PART(object) ? g_mime_part_get_filename(GMIME_PART(object)) : nullptr;
    const bool attached = GMIME_IS_PART(object) && g_mime_part_is_attachment(GMIME_PART(object));
    // Only unnamed plain or HTML text that is not marked as an attachment counts as body. A
    // text/plain part named notes.txt is listed as an attachment, and so is an unnamed
    // text/calendar part, with an empty name.
    if (GMIME_IS_TEXT_PART(object) && !name && !attached &&
        (g_mime_content_type_is_type(type, "text", "plain") ||
         g_mime_content_type_is_type(type, "text", "html"))) {
        // The caller owns this string and must free it. It can be null, which the append has to
        // avoid but g_free accepts.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        std::string& into = g_mime_content_type_is_type(type, "text", "html") ? read.html : read.text;
        if (text) into += text;
        g_free(text);
        return;
    }
    char* mime = g_mime_content_type_get_mime_type(type);
    read.attachments.emplace_back(name ? name : "", mime);
    g_free(mime);
}

// Returns a message the caller must unref, or null if none could be built. The parser holds its
// own reference to the stream, so ours can be dropped at once.
GMimeMessage* parseGmime(const std::string& raw) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    return message;
}

void readGmime(const std::string& raw) {
    GMimeMessage* message = parseGmime(raw);
    if (!message) return;
    GmimeRead read;
    const char* subject = g_mime_message_get_subject(message);
    benchmark::DoNotOptimize(subject);
    // A message may lack any of these headers, so each list is tested for null before its length
    // is asked. The lists, the subject and the date belong to the message and go with its unref.
    for (InternetAddressList* list : {g_mime_message_get_from(message), g_mime_message_get_to(message),
                                      g_mime_message_get_cc(message), g_mime_message_get_reply_to(message)})
        for (int i = 0; list && i < internet_address_list_length(list); ++i)
            benchmark::DoNotOptimize(internet_address_get_name(internet_address_list_get_address(list, i)));
    GDateTime* date = g_mime_message_get_date(message);
    benchmark::DoNotOptimize(date);
    if (GMimeObject* root = g_mime_message_get_mime_part(message)) walkGmime(root, read, 0);
    benchmark::DoNotOptimize(read.text.data());
    g_object_unref(message);
}

// Writing the content wrapper to a stream undoes the transfer encoding, so base64 comes out as the
// original bytes. Anything that is not a leaf part gives an empty string, a null object included,
// so a content id that is not found needs no check by the caller.
std::string gmimeDecoded(GMimeObject* object) {
    if (!GMIME_IS_PART(object)) return {};
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (!content) return {};
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // The byte array belongs to the stream, so it is copied out before the stream is released.
    std::string bytes(reinterpret_cast<const char*>(array->data), array->len);
    g_object_unref(out);
    return bytes;
}

void BM_Corpus_Gmime(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& raw : corpus()) readGmime(raw);
    state.SetBytesProcessed(int64_t(state.iterations()) * corpusBytes());
}

void BM_BigAttachment_Gmime(benchmark::State& state) {
    for (auto _ : state) readGmime(bigAttachment());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bigAttachment().size()));
}

void BM_BigAttachmentDecoded_Gmime(benchmark::State& state) {
    for (auto _ : state) {
        GMimeMessage* message = parseGmime(bigAttachment());
        readGmime(bigAttachment());
        GMimeObject* root = g_mime_message_get_mime_part(message);
        // Part 1 is the PDF, after the text in part 0. The part is borrowed from the message,
        // which is therefore released after decoding.
        std::string bytes = gmimeDecoded(g_mime_multipart_get_part(GMIME_MULTIPART(root), 1));
        benchmark::DoNotOptimize(bytes.data());
        g_object_unref(message);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bigAttachment().size()));
}

void BM_CidPictures_Gmime(benchmark::State& state) {
    const std::string& raw = cidPictures();
    for (auto _ : state) {
        GMimeMessage* message = parseGmime(raw);
        GmimeRead read;
        GMimeObject* root = g_mime_message_get_mime_part(message);
        // The full walk comes before the lookups, to match our side, where parseMessage() also
        // reads the body before any picture is fetched.
        walkGmime(root, read, 0);
        for (int i = 0; i < 200; ++i) {
            std::string cid = "pic" + std::to_string(i) + ".1f2e3d@example.test";
            GMimeObject* part =
                g_mime_multipart_get_subpart_from_content_id(GMIME_MULTIPART(root), cid.c_str());
            std::string bytes = gmimeDecoded(part);
            benchmark::DoNotOptimize(bytes.data());
        }
        g_object_unref(message);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

// --- HTML to text: a 5 MiB newsletter against copying its bytes.

const std::string& newsletter() {
    // Repeats one block of tables, inline styles, entities, a comment and a list until 5 MiB are
    // reached, so the page exceeds that by less than one block plus the closing tags.
    static const std::string html = [] {
        const std::string block =
            "<table class=\"row\" cellpadding=\"0\" style=\"width:100%;background:#f4f4f4\"><tr><td>"
            "<h2 style=\"font-family:Georgia,serif\">Caf&eacute; news &amp; more</h2>"
            "<p>Our <b>weekly</b> picks &ndash; read on&hellip; <a "
            "href=\"https://example.com/a?x=1&amp;y=2\">"
            "the full story</a>&nbsp;&raquo;</p><ul><li>First point</li><li>Second "
            "&#8220;point&#8221;</li></ul>"
            "<!-- tracking --><img src=\"https://example.com/p.gif\" width=\"1\" "
            "height=\"1\"></td></tr></table>\n";
        std::string out = "<html><head><title>News</title><style>td{padding:4px}</style></head><body>";
        while (out.size() < 5 * kMiB) out += block;
        return out + "</body></html>";
    }();
    return html;
}

void BM_HtmlToText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(htmlToText(newsletter()));
    // Counts the HTML read and not the text produced, which keeps the rate comparable with
    // BM_HtmlCopy.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(newsletter().size()));
}

void BM_HtmlCopy(benchmark::State& state) {
    for (auto _ : state) {
        // Allocates a new string in each iteration, so the floor includes the cost of obtaining
        // the memory as well as the copying.
        std::string copy(newsletter());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(newsletter().size()));
}

}  // namespace

// Benchmarks run in the order of registration, so the two sides of each comparison are printed one
// below the other.
BENCHMARK(BM_Corpus_Kivo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Corpus_Gmime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigAttachment_Kivo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigAttachment_Gmime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigAttachmentDecoded_Kivo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigAttachmentDecoded_Gmime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CidPictures_Kivo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CidPictures_Gmime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlCopy)->Unit(benchmark::kMillisecond);

// Written out in place of BENCHMARK_MAIN() because GMime has to be initialised before the first
// benchmark uses it and shut down after the last.
int main(int argc, char** argv) {
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_mime_shutdown();
    return 0;
}
