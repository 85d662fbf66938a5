// Rewriting a formula's cell references when rows or columns are inserted
// or deleted: the references move, and nothing else of how the formula
// reads changes.
#include <algorithm>

#include "base/utf8.hpp"
#include "commands/table/formula/formula.hpp"

namespace kavrel::commands::table::formula {

namespace {

bool shift_on_rows(Shift s) noexcept { return s == Shift::InsertRow || s == Shift::DeleteRow; }
bool shift_deletes(Shift s) noexcept { return s == Shift::DeleteRow || s == Shift::DeleteCol; }

// The new coordinate of one reference along the changed axis; none: "#REF".
std::optional<std::uint64_t> moved_index(std::uint64_t v, Shift change, std::uint64_t i, bool range_start, bool range_end) {
  if (!shift_deletes(change)) return v >= i ? v + 1 : v;
  if (v > i) return v - 1;
  if (v < i) return v;
  if (range_start) return v;
  if (range_end && i > 0) return i - 1;
  return std::nullopt;
}

// The text of a moved reference; none when the new place has no name a
// formula can hold (past row 9,999,999 or column ZZZ), which reads "#REF"
// as the reference did.
std::optional<std::string> moved_ref_text(std::string_view original, std::uint64_t row, std::uint64_t col,
                                    std::uint64_t nrow, std::uint64_t ncol) {
  if (nrow == row && ncol == col) return std::string(original);
  std::string name = cell_name(nrow, ncol);
  const auto back = parse_cell_name(name);
  if (!back || back->first != nrow || back->second != ncol) return std::nullopt;
  return name;
}

}  // namespace

std::string shift_formula(const std::string& formula, Shift change, std::uint64_t index) {
  const std::string_view trimmed = trim_white_space(formula);
  const bool eq = !trimmed.empty() && trimmed.front() == '=';
  const std::string_view body = eq ? trimmed.substr(1) : trimmed;
  auto toks_or = tokens(body);
  if (std::holds_alternative<FormulaError>(toks_or)) return formula;
  const auto& toks = std::get<std::vector<Tok>>(toks_or);
  const auto is_colon = [&](std::size_t k) {
    return k < toks.size() && toks[k].kind == Tok::Kind::Punct && toks[k].punct == ':';
  };
  const auto is_cell = [&](std::size_t k) { return k < toks.size() && toks[k].kind == Tok::Kind::Cell; };
  const bool rows = shift_on_rows(change);
  const auto axis = [&](const Tok& t) -> std::uint64_t { return rows ? t.row : t.col; };

  std::string out = eq ? "=" : "";
  std::size_t copied = 0;
  // A number written right against a reference ("7D2") must not take the
  // new reference's letter as its exponent ("7E2" is 700): a blank keeps
  // them two tokens, as they were.
  const auto emit = [&](std::size_t k, std::size_t end, const std::string& text) {
    const Tok& t = toks[k];
    out.append(body.substr(copied, t.begin - copied));
    const bool joined = k > 0 && toks[k - 1].kind == Tok::Kind::Num && toks[k - 1].end == t.begin;
    if (joined && !text.empty() && (text.front() == 'e' || text.front() == 'E')) out += ' ';
    out += text;
    copied = end;
  };
  const auto with_axis = [&](const Tok& t, std::uint64_t v) {
    const std::uint64_t nr = rows ? v : t.row;
    const std::uint64_t nc = rows ? t.col : v;
    return moved_ref_text(body.substr(t.begin, t.end - t.begin), t.row, t.col, nr, nc);
  };
  for (std::size_t k = 0; k < toks.size(); ++k) {
    if (!is_cell(k)) continue;
    const Tok& a = toks[k];
    if (is_colon(k + 1) && is_cell(k + 2) && !(k > 0 && is_colon(k - 1))) {
      // A whole range: its two corners move together, in written order or not.
      const Tok& b = toks[k + 2];
      const std::uint64_t lo = std::min(axis(a), axis(b));
      const std::uint64_t hi = std::max(axis(a), axis(b));
      if (shift_deletes(change) && lo == index && hi == index) {
        emit(k, b.end, "#REF");
        k += 2;
        continue;
      }
      const auto nlo = moved_index(lo, change, index, /*range_start=*/true, /*range_end=*/false);
      const auto nhi = moved_index(hi, change, index, /*range_start=*/false, /*range_end=*/true);
      const bool a_low = axis(a) <= axis(b);
      const auto ta = with_axis(a, a_low ? *nlo : *nhi);
      const auto tb = with_axis(b, a_low ? *nhi : *nlo);
      if (!ta || !tb) {
        emit(k, b.end, "#REF");
      } else {
        emit(k, a.end, *ta);
        emit(k + 2, b.end, *tb);
      }
      k += 2;
      continue;
    }
    const bool start = is_colon(k + 1);
    const bool end = k > 0 && is_colon(k - 1);
    const auto v = moved_index(axis(a), change, index, start, end);
    const auto text = v ? with_axis(a, *v) : std::nullopt;
    if (!text && start && k + 2 < toks.size() && toks[k + 2].kind == Tok::Kind::RefErr) {
      // "A9999999:#REF" read as one "#REF" and stays one.
      emit(k, toks[k + 2].end, "#REF");
      k += 2;
      continue;
    }
    emit(k, a.end, text ? *text : std::string("#REF"));
  }
  out.append(body.substr(copied));
  return out;
}

}  // namespace kavrel::commands::table::formula
