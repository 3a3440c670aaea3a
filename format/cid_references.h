#pragma once
// Which inline pictures an HTML body refers to: a Content-ID counts as referred to when "cid:" and that
// Content-ID occur together anywhere in the HTML, ignoring ASCII case (a plain substring test, so an id
// that begins a longer referred-to id counts too).

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// One flag per Content-ID, in the order given. Time linear in the HTML and the ids together, however
// many ids and references a message holds.
std::vector<bool> referencedCids(std::string_view html, const std::vector<std::string>& cids);

}  // namespace kivo
