/*
 * Lower-cases the query once, when the filter is built, and each text of a row as it is tested,
 * then looks for the query as one unbroken run of bytes.
 */
#include "app/list_filter.h"

#include "core/byte_search.h"
#include "core/text.h"

namespace kivo {

ListFilter::ListFilter(std::string_view query) : query_(lower(query)) {}

bool ListFilter::holds(std::string_view text) const {
    return findBytes(lower(text), query_) != std::string_view::npos;
}

bool ListFilter::matches(const MsgHead& row) const {
    if (holds(row.subject)) return true;
    for (const auto* list : {&row.from, &row.to})
        for (const Address& a : *list)
            if (holds(a.name) || holds(a.email)) return true;
    return false;
}

}  // namespace kivo
