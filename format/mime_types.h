#pragma once
// Content types of files by their extension, for attaching files and for forwarded attachments without a
// type of their own.

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace kivo {

// Extension (lower case, no dot) to content type.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 43> kMimeTypes = {{
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"heic", "image/heic"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ics", "text/calendar"},
    {"vcf", "text/vcard"},
    {"eml", "message/rfc822"},
    {"zip", "application/zip"},
    {"7z", "application/x-7z-compressed"},
    {"gz", "application/gzip"},
    {"rar", "application/vnd.rar"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"rtf", "application/rtf"},
    {"json", "application/json"},
    {"xml", "application/xml"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},
    {"mp4", "video/mp4"},
    {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},
    {"mkv", "video/x-matroska"},
    {"stl", "model/stl"},
    {"dxf", "image/vnd.dxf"},
    {"dwg", "image/vnd.dwg"},
}};

inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The type of a file name or path by the text after its last dot (any letter case); kOctetStream for a
// name without a dot or with an extension not in kMimeTypes.
std::string mimeTypeFor(std::string_view fileName);

}  // namespace kivo
