#include "format/contact_csv.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text.h"
#include "format/csv_formula_guard.h"

namespace kivo {

namespace {

// Cuts the text into cells and rows, handing each cell to onCell(column, cell) as it ends, and the end of
// each row to onRowEnd(hasContent): a row without content (an empty line, or CRs only) is no row, and its
// one empty cell is to be forgotten. onRowEnd returns false to stop. Returns the line on which a quoted
// cell opens that the text never closes, 0 when there is none.
template <class OnCell, class OnRowEnd>
size_t scanCsv(std::string_view text, char delimiter, OnCell&& onCell, OnRowEnd&& onRowEnd) {
    // The bytes that end a run of plain cell text outside quotes.
    std::array<bool, 256> special{};
    for (char c : {delimiter, '"', '\r', '\n'}) special[uint8_t(c)] = true;
    std::string cell;
    size_t column = 0;
    size_t line = 1, quoteLine = 0;
    bool quoted = false, content = false;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (quoted) {
            size_t quote = text.find('"', i);
            size_t end = quote == std::string_view::npos ? n : quote;
            line += size_t(std::count(text.begin() + i, text.begin() + end, '\n'));
            cell.append(text.substr(i, end - i));
            if (quote == std::string_view::npos) break;
            if (quote + 1 < n && text[quote + 1] == '"') {
                cell += '"';
                i = quote + 2;
            } else {
                quoted = false;  // the byte after the closing quote is read as outside quotes
                i = quote + 1;
            }
            continue;
        }
        size_t run = i;
        while (run < n && !special[uint8_t(text[run])]) ++run;
        if (run > i) {
            cell.append(text.substr(i, run - i));
            content = true;
            i = run;
            continue;
        }
        char c = text[i++];
        if (c == '"') {
            quoted = true;
            content = true;
            quoteLine = line;
        } else if (c == delimiter) {
            onCell(column++, cell);
            cell.clear();
            content = true;
        } else if (c == '\n') {
            onCell(column, cell);
            cell.clear();
            if (!onRowEnd(content)) return 0;
            column = 0;
            content = false;
            ++line;
        }
        // A CR outside quotes is dropped.
    }
    if (content) {
        onCell(column, cell);
        onRowEnd(true);
    }
    return quoted ? quoteLine : 0;
}

enum Role : uint8_t { kNone, kName, kFirst, kMiddle, kLast, kNick, kCompany, kNotes, kEmail, kPhone };
constexpr size_t kSingleRoles = kNotes + 1;  // the roles held by one column each

struct HeaderKey {
    const char* key;
    Role role;
};
constexpr HeaderKey kHeaderKeys[] = {
    {"name", kName},
    {"full name", kName},
    {"fullname", kName},
    {"display name", kName},
    {"first name", kFirst},
    {"firstname", kFirst},
    {"given name", kFirst},
    {"first", kFirst},
    {"middle name", kMiddle},
    {"additional name", kMiddle},
    {"last name", kLast},
    {"lastname", kLast},
    {"last", kLast},
    {"surname", kLast},
    {"family name", kLast},
    {"nickname", kNick},
    {"company", kCompany},
    {"organization", kCompany},
    {"organization 1 - name", kCompany},
    {"organisation", kCompany},
    {"business", kCompany},
    {"notes", kNotes},
    {"note", kNotes},
    {"comments", kNotes},
};

Role roleOfHeader(std::string_view cell) {
    // Quotes left over from a sloppy writer and a byte-order mark inside the first cell are no part of it.
    std::string key = lower(trim(cell, " \t\"\xEF\xBB\xBF"));
    auto has = [&key](const char* part) { return key.find(part) != std::string::npos; };
    if ((has("e-mail") || has("email")) && !has("type") && !has("display")) return kEmail;
    for (const HeaderKey& known : kHeaderKeys)
        if (key == known.key) return known.role;
    // "Mobile Phone", "Business Phone", and "Mobile Number" as some mail programs write it.
    if ((has("phone") || has("mobile")) && !has("type")) return kPhone;
    return kNone;
}

// The contacts of a table, one row at a time: the header row gives each column its role, and each data
// row keeps only the cells of columns with a role.
class TableReader {
public:
    TableReader(std::vector<Contact>& out, ContactReadReport* report) : out_(out), report_(report) {}

    void cell(size_t column, std::string& text) {
        if (header_) {
            header(column, text);
            return;
        }
        Role role = column < roles_.size() ? roles_[column] : kNone;
        if (role == kNone) return;
        // The apostrophe an export puts before a formula character is no part of the value.
        std::string_view value = withoutFormulaGuard(trimView(text));
        if (role == kEmail) {
            addresses(value);
        } else if (role == kPhone) {
            if (phone_.empty()) phone_.assign(value);
        } else {
            single_[role].assign(value);
        }
    }

    // False once no more rows are wanted.
    bool rowEnd(bool hasContent) {
        if (header_) {
            if (hasContent)
                endHeader();
            else
                roles_.clear();  // an empty line before the header: its one empty cell is forgotten
            return true;
        }
        if (hasContent) {
            if (!known_) {
                if (report_) report_->noKnownColumns = true;
                return false;  // no row can give a contact
            }
            if (!finishRow()) return false;
        }
        for (std::string& value : single_) value.clear();
        addresses_.clear();
        phone_.clear();
        return true;
    }

private:
    // The addresses of an e-mail cell: its pieces between "," and " ::: " (as web mail separates several
    // values of one field) that hold "@", trimmed.
    void addresses(std::string_view cell) {
        size_t comma = cell.find(','), colons = cell.find(" ::: ");
        size_t pos = 0;
        for (;;) {
            // Each separator is looked for again only once passed, so the cell is read once.
            if (comma != std::string_view::npos && comma < pos) comma = cell.find(',', pos);
            if (colons != std::string_view::npos && colons < pos) colons = cell.find(" ::: ", pos);
            size_t end = std::min(comma, colons);
            std::string_view piece =
                trimView(cell.substr(pos, end == std::string_view::npos ? end : end - pos));
            if (piece.find('@') != std::string_view::npos) addresses_.emplace_back(piece);
            if (end == std::string_view::npos) return;
            pos = end + (end == comma ? 1 : 5);
        }
    }

    void header(size_t column, std::string_view text) {
        Role role = roleOfHeader(text);
        if (roles_.size() <= column) roles_.resize(column + 1, kNone);
        roles_[column] = role;
        if (role == kNone || role == kEmail || role == kPhone) return;
        // A later column of the same role replaces an earlier one.
        if (singleColumn_[role] != SIZE_MAX) roles_[singleColumn_[role]] = kNone;
        singleColumn_[role] = column;
    }

    void endHeader() {
        header_ = false;
        known_ = std::any_of(roles_.begin(), roles_.end(), [](Role r) { return r != kNone; });
    }

    bool finishRow() {
        Contact c;
        c.name = single_[kName];
        if (c.name.empty()) {
            for (Role part : {kFirst, kMiddle, kLast}) {
                if (single_[part].empty()) continue;
                if (!c.name.empty()) c.name += ' ';
                c.name += single_[part];
            }
        }
        if (c.name.empty()) c.name = single_[kNick];
        if (!addresses_.empty()) {
            c.email = addresses_[0];
            for (size_t i = 1; i < addresses_.size(); ++i) {
                if (iequals(addresses_[i], c.email)) continue;
                if (!c.otherEmails.empty()) c.otherEmails += ", ";
                c.otherEmails += addresses_[i];
            }
        }
        c.phone = phone_;
        c.company = single_[kCompany];
        c.notes = single_[kNotes];
        if (c.name.empty() && c.email.empty()) {
            if (report_) ++report_->unusable;
            return true;
        }
        if (report_ && out_.size() >= report_->limit) {
            report_->tooMany = true;
            return false;
        }
        out_.push_back(std::move(c));
        return true;
    }

    std::vector<Contact>& out_;
    ContactReadReport* report_;
    bool header_ = true;
    bool known_ = false;
    std::vector<Role> roles_;  // by column, as the header gives them
    std::array<size_t, kSingleRoles> singleColumn_ = [] {
        std::array<size_t, kSingleRoles> none;
        none.fill(SIZE_MAX);
        return none;
    }();
    // The current row's mapped cells.
    std::array<std::string, kSingleRoles> single_;
    std::vector<std::string> addresses_;
    std::string phone_;
};

}  // namespace

char csvDelimiter(std::string_view text) {
    std::string_view first = text.substr(0, text.find('\n'));
    auto count = [first](char c) { return std::count(first.begin(), first.end(), c); };
    auto commas = count(','), semicolons = count(';'), tabs = count('\t');
    if (tabs > commas && tabs > semicolons) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

std::vector<CsvRow> parseCsv(std::string_view text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    scanCsv(
        text, csvDelimiter(text), [&row](size_t, std::string& cell) { row.push_back(std::move(cell)); },
        [&](bool hasContent) {
            if (hasContent) rows.push_back(std::move(row));
            row.clear();
            return true;
        });
    return rows;
}

std::vector<Contact> contactsFromCsv(std::string_view text, ContactReadReport* report) {
    std::vector<Contact> out;
    TableReader reader(out, report);
    size_t unclosed = scanCsv(
        text, csvDelimiter(text), [&reader](size_t column, std::string& cell) { reader.cell(column, cell); },
        [&reader](bool hasContent) { return reader.rowEnd(hasContent); });
    if (report) report->unclosedQuoteLine = unclosed;
    return out;
}

}  // namespace kivo
