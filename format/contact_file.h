#pragma once
// Importing a contact file that another program wrote: its text encoding is settled (UTF-16 of either
// byte order by its mark, UTF-8 with or without its mark, else Windows-1252), and it is read as vCard when
// it holds "BEGIN:VCARD" anywhere, else as a CSV table.
//
// The address book's import reads a file with readContactFile, merges the contacts into the store and
// tells the person what came in and what was skipped:
//
//   ContactFileImport file = readContactFile(path);       // raises Error with a sentence for the user
//   if (file.contacts.empty()) ... "No contacts found in that file", and file.skipped
//   ImportCounts counts = store.importContacts(file.contacts);

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact.h"
#include "format/contact_read_report.h"

namespace kivo {

// The largest file an import reads (64 MiB): a larger one is refused whole, never cut.
inline constexpr size_t kContactFileLimit = size_t(64) << 20;
// The most contacts one import takes: a file with more is refused whole. (It bounds what a hostile file
// of tiny rows costs in memory, far above any real address book.)
inline constexpr size_t kContactImportLimit = 200000;

// The file's bytes as UTF-8 text. Always valid UTF-8: lone UTF-16 surrogates and ill-formed sequences
// become U+FFFD.
std::string contactFileText(std::string_view bytes);

// The contacts of a file's bytes, in file order, with id 0 and no uid. Never fails; an empty list means
// the file held no usable contact.
std::vector<Contact> parseContactFile(std::string_view bytes, ContactReadReport* report = nullptr);

struct ContactFileImport {
    std::vector<Contact> contacts;
    std::vector<std::string> skipped;  // a sentence for each kind of thing left out of the file
};

// Reads the file at `path` and its contacts. Raises Error "Couldn't open that file", or a sentence saying
// that the file is too large or holds too many contacts (nothing of it is imported then).
ContactFileImport readContactFile(const std::string& path);

}  // namespace kivo
