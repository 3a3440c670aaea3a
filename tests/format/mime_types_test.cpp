/*
 * Checks that mimeTypeFor goes by what follows the last dot of the file name, in any letter case,
 * and falls back to application/octet-stream.
 */
#include "format/mime_types.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// In /home/ann/my.folder/README the only dot belongs to a directory, so it must not start an
// extension.
TEST(MimeTypes, ByExtension) {
    struct {
        std::string_view name;
        std::string_view type;
    } cases[] = {
        {"report.pdf", "application/pdf"},
        {"REPORT.PDF", "application/pdf"},
        {"backup.tar.gz", "application/gzip"},
        {"/home/ann/photos.2024/IMG_1.HeIc", "image/heic"},
        {"notes.7z", "application/x-7z-compressed"},
        {"plan.dwg", "image/vnd.dwg"},
        {"README", "application/octet-stream"},
        {"name.", "application/octet-stream"},
        {"tool.exe", "application/octet-stream"},
        {"/home/ann/my.folder/README", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mimeTypeFor(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace kivo
