#include "format/csv_formula_guard.h"

namespace kivo {

namespace {

// The cell after its leading apostrophes begins with a formula character; `guards` counts the apostrophes.
bool formulaAfterApostrophes(std::string_view cell, size_t& guards) {
    guards = 0;
    while (guards < cell.size() && cell[guards] == '\'') ++guards;
    return guards < cell.size() && std::string_view("=+-@\t\r").find(cell[guards]) != std::string_view::npos;
}

}  // namespace

bool needsFormulaGuard(std::string_view cell) {
    size_t guards;
    return formulaAfterApostrophes(cell, guards);
}

std::string_view withoutFormulaGuard(std::string_view cell) {
    size_t guards;
    return formulaAfterApostrophes(cell, guards) && guards > 0 ? cell.substr(1) : cell;
}

}  // namespace kivo
