// The HTML view beside a browser engine: every mail of the corpus (bench/ui/html_corpus) is laid out and
// painted by Kivo's view and by headless Chromium at the same width (800 and 1200 DIPs), and compared: the
// scale the view chose, the document heights, whether Chromium needs a horizontal scroll bar, and the
// structural similarity (SSIM) of the first screen. Chromium gets the view's own defaults (the program's
// style rules, 15 px sans-serif) ahead of the mail's styles, as the view does.
//
//   html_compare [out-dir]        writes the pictures there and prints the table (Markdown)
//
// Goals: no mail shrunk below 0.75 where Chromium needs no horizontal scroll; heights within 15% of
// Chromium's for 90% of the corpus; the median similarity reported.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/image_decoder.h"
#include "ui/canvas.h"
#include "ui/html/html_master_css.h"
#include "ui/html/html_view.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo;

// One height for Kivo's canvas, Chromium's window and the SSIM buffers; the similarity compares
// pixel for pixel, so all of them must use the same value.
constexpr int kScreenHeight = 900;

// Binary mode keeps picture bytes and line ends as they are. A file that can't be opened gives an
// empty string, not an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The search goes on after the inserted text, so a replacement that contains the searched string
// is not replaced again. The searched string must not be empty, as an empty one matches everywhere
// and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Runs a command line; its standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A command that can't be started looks the same to the caller as one that prints nothing.
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Runs Chromium once with a new, empty profile, so no cache or setting passes from one mail to the
// next. What it prints is returned: the serialised page with --dump-dom. Messages on standard
// error are dropped, and a run is ended after 60 seconds.
std::string chromium(const std::string& args) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kivo-chromium-XXXXXX";
    if (!mkdtemp(dir)) return "";
    std::string out =
        run("timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
            "--disable-background-networking --disable-component-update --disable-sync --hide-scrollbars "
            "--user-data-dir=" +
            std::string(dir) + " " + args + " 2>/dev/null");
    // pclose in run() has waited for the command to end, so the profile is deleted after the
    // browser's run.
    fs::remove_all(dir);
    return out;
}

// Luminance of 0xAARRGGBB over white.
std::vector<float> luminance(const std::uint32_t* px, int w, int h, int stride) {
    // The result is packed, w floats a row, whatever the input's stride, which counts pixels and
    // not bytes.
    std::vector<float> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = px[size_t(y) * size_t(stride) + size_t(x)];
            // The colours are taken as already multiplied by alpha, so only the white share is
            // added. For 0x80000000, a is 128/255 and each channel becomes 0 + 127; a fully
            // transparent pixel becomes 255, white.
            float a = float(p >> 24) / 255;
            float r = float((p >> 16) & 255) + 255 * (1 - a), g = float((p >> 8) & 255) + 255 * (1 - a),
                  b = float(p & 255) + 255 * (1 - a);
            // The weights add up to 1, so the luminance stays within 0 to 255, the range the
            // constants in ssim() are made for.
            out[size_t(y) * size_t(w) + size_t(x)] = 0.299f * r + 0.587f * g + 0.114f * b;
        }
    return out;
}

// Mean SSIM over 8 by 8 windows.
double ssim(const std::vector<float>& a, const std::vector<float>& b, int w, int h) {
    // The usual SSIM constants for 8-bit values: (0.01 * 255)^2 and (0.03 * 255)^2. They keep the
    // divisor above zero in flat windows: two black windows give c1 * c2 / (c1 * c2) = 1.
    const double c1 = 6.5025, c2 = 58.5225;
    double total = 0;
    int windows = 0;
    // Windows don't overlap, and a partial one at the right or bottom edge is left out. At 800 by
    // 900 that is 100 by 112 windows, and the last 4 rows of pixels are not compared.
    for (int y = 0; y + 8 <= h; y += 8)
        for (int x = 0; x + 8 <= w; x += 8) {
            double ma = 0, mb = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    ma += a[size_t(y + j) * size_t(w) + size_t(x + i)];
                    mb += b[size_t(y + j) * size_t(w) + size_t(x + i)];
                }
            ma /= 64;
            mb /= 64;
            double va = 0, vb = 0, cov = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    double da = a[size_t(y + j) * size_t(w) + size_t(x + i)] - ma;
                    double db = b[size_t(y + j) * size_t(w) + size_t(x + i)] - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            // Sample variance and covariance, hence 63 for 64 pixels. Equal windows have va = vb =
            // cov, so their score is 1.
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return windows ? total / windows : 0;
}

// One mail at one width, a row of the table. The zeros matter: they stay when Chromium gives no
// size or no usable picture, and the row is still printed and counted.
struct Result {
    std::string mail;
    int width = 0;
    float scale = 1;
    float kivoHeight = 0;
    // The root element's scroll width; a value above width means Chromium would have to scroll
    // sideways.
    int chromeWidth = 0;
    int chromeHeight = 0;
    double similarity = 0;
    double kivoMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = fs::path(KIVO_SOURCE_DIR) / "bench/ui/html_corpus";
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kivo-html-compare";
    fs::create_directories(out);
    if (!Canvas::loadBuiltinFonts()) {
        std::fprintf(stderr, "no fonts (run scripts/setup)\n");
        return 1;
    }
    // The file name in images is the whole content id: a mail's cid:logo.png needs a file called
    // logo.png. The map serves both sides, as bytes for the view and as names to rewrite for
    // Chromium.
    std::map<std::string, std::string> pictures;  // content id to bytes
    for (const auto& entry : fs::directory_iterator(corpus / "images"))
        pictures[entry.path().filename().string()] = readFile(entry.path());
    std::vector<fs::path> mails;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".html") mails.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the table's rows in the same order from run to
    // run.
    std::sort(mails.begin(), mails.end());

    // The view's own defaults, for Chromium: the master style sheet's program rules and its default font.
    const std::string defaults =
        "<style>html{font-family:sans-serif;font-size:15px}" + htmlProgramCss() + "</style>";
    // The content's extent: the bottom of everything in the body (mail without a doctype is shown in quirks
    // mode, where the root element fills the window whatever its content), and the scroll width.
    const std::string sizeScript =
        "<script>window.addEventListener('load',function(){var r=document.createRange();"
        "r.selectNodeContents(document.body);var "
        "h=Math.ceil(r.getBoundingClientRect().bottom+window.scrollY);"
        "document.documentElement.setAttribute('data-kivo-size',document.documentElement.scrollWidth+'x'+h)})"
        "</script>";

    std::vector<Result> results;
    for (const fs::path& mail : mails) {
        std::string html = readFile(mail);
        std::string name = mail.stem().string();
        // Only Chromium's copy is changed: its cid: links become file paths, while the view gets
        // the mail as it is and the pictures beside it.
        std::string page = defaults + html;
        for (const auto& [id, bytes] : pictures)
            page = replaceAll(page, "cid:" + id, "file://" + (corpus / "images" / id).string());
        for (int width : {800, 1200}) {
            Result r;
            r.mail = name;
            r.width = width;
            // Kivo.
            Canvas canvas;
            // At 96 dpi a DIP is one pixel, so this picture can be compared with Chromium's
            // without resampling.
            canvas.useImage(width, kScreenHeight, 96);
            HtmlView view(canvas, {});
            // The time covers parsing, layout and the first screen's painting; making the canvas
            // and saving the PNG stay outside it.
            auto start = std::chrono::steady_clock::now();
            view.setHtml(html, pictures, false);
            r.kivoHeight = view.layout(float(width));
            canvas.beginDraw();
            // White, the same ground that luminance() assumes.
            canvas.clear({1, 1, 1, 1});
            view.draw(0, 0, {0, 0, float(width), float(kScreenHeight)});
            canvas.endDraw();
            r.kivoMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            r.scale = view.scale;
            std::string stem = name + "-" + std::to_string(width);
            canvas.savePng((out / (stem + "-kivo.png")).string());
            // Chromium.
            fs::path pagePath = out / (stem + ".html");
            // The script waits for the load event, so pictures have their sizes before it
            // measures. It leaves the result in an attribute of the root element, which the dumped
            // page then carries out.
            writeFile(pagePath, page + sizeScript);
            std::string size =
                chromium("--window-size=" + std::to_string(width) + "," + std::to_string(kScreenHeight) +
                         " --dump-dom file://" + pagePath.string());
            // The double quote in the search matters: the script's own text, also in the dump, has
            // a single quote after the name and so doesn't match. The 16 below is the length of
            // this string; data-kivo-size="800x2310" is read as 800 and 2310.
            size_t at = size.find("data-kivo-size=\"");
            if (at != std::string::npos)
                std::sscanf(size.c_str() + at + 16, "%dx%d", &r.chromeWidth, &r.chromeHeight);
            fs::path shot = out / (stem + "-chromium.png");
            chromium("--window-size=" + std::to_string(width) + "," + std::to_string(kScreenHeight) +
                     " --screenshot=" + shot.string() + " file://" + pagePath.string());
            DecodedImage theirs;
            std::vector<std::uint32_t> ours(size_t(width) * kScreenHeight);
            for (int y = 0; y < kScreenHeight; ++y)
                for (int x = 0; x < width; ++x)
                    ours[size_t(y) * size_t(width) + size_t(x)] = canvas.pixel(x, y);
            // A larger screenshot is accepted: its own width is the stride, so the top left part
            // is compared. A missing or smaller one leaves the similarity at 0, which still counts
            // in the median.
            if (decodeImage(readFile(shot), ImageLimits{}, theirs) && theirs.width >= width &&
                theirs.height >= kScreenHeight)
                r.similarity = ssim(luminance(ours.data(), width, kScreenHeight, width),
                                    luminance(theirs.pixels.data(), width, kScreenHeight, theirs.width),
                                    width, kScreenHeight);
            results.push_back(r);
            std::fprintf(stderr, "%s %d: scale %.2f height %.0f / %d ssim %.3f\n", name.c_str(), width,
                         r.scale, r.kivoHeight, r.chromeHeight, r.similarity);
        }
    }

    std::printf(
        "| mail | width | scale | Kivo height | Chromium height | ratio | Chromium scrolls sideways | SSIM "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    int withinHeight = 0, shrunkTooFar = 0;
    std::vector<double> similarities;
    for (const Result& r : results) {
        // Without a height from Chromium the ratio is 0, which is 1 away from the ideal and so
        // counts as outside the 15%.
        double ratio = r.chromeHeight > 0 ? r.kivoHeight / r.chromeHeight : 0;
        bool scrolls = r.chromeWidth > r.width;
        if (std::fabs(ratio - 1) <= 0.15) ++withinHeight;
        // A mail that overflows in Chromium too may be shrunk freely: with a scroll width of 1000
        // at 800, a scale of 0.70 is not counted.
        if (!scrolls && r.scale < 0.75f) ++shrunkTooFar;
        similarities.push_back(r.similarity);
        std::printf("| %s | %d | %.2f | %.0f | %d | %.2f | %s | %.3f |\n", r.mail.c_str(), r.width, r.scale,
                    r.kivoHeight, r.chromeHeight, ratio, scrolls ? "yes" : "no", r.similarity);
    }
    std::sort(similarities.begin(), similarities.end());
    // Each mail adds two results, so the count is even and this is the upper of the two middle
    // values: of 10, the sixth smallest.
    double median = similarities.empty() ? 0 : similarities[similarities.size() / 2];
    // The percentage is of results, a mail at one width each, not of mails. The max avoids a
    // division by zero when the corpus is empty.
    std::printf(
        "\nHeights within 15%%: %d of %zu (%.0f%%). Shrunk below 0.75 without need: %d. "
        "Median first-screen SSIM: %.3f.\n",
        withinHeight, results.size(), 100.0 * withinHeight / std::max<size_t>(1, results.size()),
        shrunkTooFar, median);
    // Missed goals show only in the printed line, not in the exit status.
    return 0;
}
