// The compose window's address fields while the user types: the Cc and Bcc rows, the order of the fields,
// and completions from the address book and stored mail.

#include "core/text.h"
#include "sync/replies.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {

bool ComposeWindow::isAddressField(const EditField* field) const {
    return field && (field == &toField || field == &ccField || field == &bccField);
}

void ComposeWindow::showCcRow() {
    // nextField counts the Cc row only while this flag is set; without it, going forward from Cc
    // would lead back to To.
    showCc = true;
    ccField.caret = ccField.anchor = ccField.text.size();
    focusField(&ccField);
}

void ComposeWindow::showBccRow() {
    showBcc = true;
    bccField.caret = bccField.anchor = bccField.text.size();
    focusField(&bccField);
}

EditField* ComposeWindow::nextField(EditField* field, bool backward) {
    std::vector<EditField*> order{&toField};
    if (showCc) order.push_back(&ccField);
    if (showBcc) order.push_back(&bccField);
    order.push_back(&subjectField);
    size_t at = 0;
    while (at < order.size() && order[at] != field) ++at;
    // A field outside the order, such as a row not shown, enters at the near end: the subject
    // going backward, To going forward.
    if (at == order.size()) return backward ? &subjectField : &toField;
    if (backward) return order[at == 0 ? 0 : at - 1];
    // Null after the subject tells focusNext to go on to the body; going backward from To stays on
    // To.
    return at + 1 < order.size() ? order[at + 1] : nullptr;
}

void ComposeWindow::focusNext(EditField* field, bool backward) {
    clearSuggestions();
    if (EditField* next = nextField(field, backward)) {
        next->caret = next->anchor = next->text.size();
        focusField(next);
    } else {
        focusArea(&bodyArea);
    }
}

void ComposeWindow::clearSuggestions() {
    suggestions.clear();
    suggestionIndex = 0;
    invalidate();
}

void ComposeWindow::refreshSuggestions() {
    // Emptied first, so that each early return below leaves no list from the earlier text.
    suggestions.clear();
    suggestionIndex = 0;
    suggestionField = focusedField;
    invalidate();
    EditField* field = focusedField;
    // With a range selected there is no single typing position, so nothing is looked up.
    if (!isAddressField(field) || field->caret != field->anchor) return;
    const std::u16string fragment = suggestionFragment(field->text, field->caret);
    // A "<" means a display name with its address in angle brackets is being typed: nothing to complete.
    if (fragment.empty() || fragment.find(u'<') != std::u16string::npos) return;
    const std::string typed = toUtf8(fragment);
    suggestions = host.suggestRecipients(typed, kMaxSuggestions);
    if (suggestions.size() > kMaxSuggestions) suggestions.resize(kMaxSuggestions);
    // One suggestion equal to the typed address, letter case aside, leaves nothing to complete.
    // With two or more the list stays, even if one matches.
    if (suggestions.size() == 1 && iequals(suggestions[0].email, typed)) suggestions.clear();
}

void ComposeWindow::pickSuggestion(size_t index) {
    // The pick goes to the field the list was looked up for, even if the focus has moved since.
    EditField* field = suggestionField;
    if (index >= suggestions.size() || !field) return;
    const Suggestion picked = suggestions[index];
    // Passed by reference: it selects the entry to replace and comes back as the position after
    // the inserted text.
    size_t caret = field->caret;
    field->text =
        replaceAddressEntry(field->text, caret, toWide(joinAddresses({{picked.name, picked.email}})));
    field->caret = field->anchor = caret;
    clearSuggestions();
    markEdited();
    if (focusedField != field) focusField(field);
    invalidate();
}

}  // namespace kivo
