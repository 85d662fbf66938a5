// The constraint family's 34 registry rows, in their fixed order, and the
// small functions they point to.
#include "commands/constraints/constraints.hpp"
#include "commands/rows.hpp"

#include <vector>

#include "base/json.hpp"

namespace kavrel::commands::constraints {

namespace specs_detail {

using Tag = ConstraintKind::Tag;

// Each row needs a plain function with no room for an extra argument, so the constraint kind is a
// template argument and every instantiation is a function of its own. The session goes unused: the
// machine depends on the kind alone.
template <Tag K> MachinePtr gc_factory(const Session & /*session*/) {
  return make_gc(ConstraintKind(K));
}
// The half of a gc row that works from parameters instead of prompts. For example,
// `gc_run<Tag::Parallel>` ends in `run_gc` with `ConstraintKind(Tag::Parallel)`, the same kind
// that `gc_factory<Tag::Parallel>` hands to `make_gc`.
template <Tag K>
std::expected<JsonValue, EngineError> gc_run(Session &s,
                                             const JsonValue &params) {
  return run_gc(s, params, ConstraintKind(K));
}
// `Type` is a bare number, and nothing here checks its range. The rows below fix its meaning: 0
// linear, 1 aligned, 2 horizontal, 3 vertical, 4 angular, 5 radius, 6 diameter.
template <int Type> MachinePtr dc_factory(const Session & /*session*/) {
  return make_dc(Type);
}
// Must be given the same number as the `dc_factory` in its row; the compiler accepts a mismatch,
// and the prompts and the parameter form would then work on different dimension types.
template <int Type>
std::expected<JsonValue, EngineError> dc_run(Session &s,
                                             const JsonValue &params) {
  return run_dc(s, params, Type);
}
// Four rows share this machine and differ only in the mode: autoconstrain, constraintbar,
// dcdisplay and delconstraint.
template <SelMode M> MachinePtr sel_factory(const Session & /*session*/) {
  return make_sel(M);
}
// Constraint bars and dynamic dimensions run through the same `bar_cmd` with the same parameters;
// `T` tells it which of the two to show or hide.
template <BarTarget T>
std::expected<JsonValue, EngineError> bars_run(Session &s,
                                               const JsonValue &params) {
  return bar_cmd(s, params, T);
}
// Behind the four showall and hideall rows. The parameters are ignored, so whatever the caller
// sends has no effect, and the last argument of `set_bars` stays empty because these rows name no
// objects.
template <BarTarget T, bool Show>
std::expected<JsonValue, EngineError> all_run(Session &s,
                                              const JsonValue & /*params*/) {
  return set_bars(s, T, Show ? "showall" : "hideall", {});
}
// Takes no kind, unlike `gc_factory`, because the general row it serves leaves the type open.
MachinePtr geom_factory(const Session & /*session*/) { return make_geom(); }
// -1 lies outside the 0 to 6 that the typed rows pass, which sets this untyped row apart from
// them.
MachinePtr dim_factory(const Session & /*session*/) { return make_dc(-1); }
MachinePtr infer_factory(const Session & /*session*/) { return make_infer(); }

// Shared by the twelve gc rows; a question mark marks an optional key, so only `h1` is required by
// the text. The adjacent literals join into one string, so any separator between them has to stand
// inside the quotes.
constexpr std::string_view kGcParams =
    "{h1, p1?, h2?, p2?, h3?, p3?} (h = handle; p = "
    "\"start\"/\"end\"/\"mid\"/\"center\"/\"v<i>\"/\"seg<i>\"/"
    "\"object\" or a pick point [x, y])";
// Shared by the seven dc rows. The row `dimconstraint` carries its own text because it also takes
// a `type`.
constexpr std::string_view kDcParams =
    "{h1, p1?, h2?, p2?, expr? | value?, name?}";
// Serves both constraintbar and dcdisplay. Its `showall` and `hideall` are the same words that
// `all_run` passes on.
constexpr std::string_view kBarParams =
    "{mode?: show|hide|showall|hideall, handles?}";

// The order of the list is the order of the vector and so of the span that `specs` returns. The
// third and fourth arguments of a row, menu path and further names, both accept a `V` or `{}`, so
// swapping them still compiles.
std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // The entry becomes the last level of the path: `gc("Fix")` gives Tools, Parametric, Geometric
  // Constraints, Fix.
  const auto gc = [](std::string_view entry) {
    return V{"Tools", "Parametric", "Geometric Constraints", entry};
  };
  // Used by six of the seven dc rows; `dclinear` passes an empty path instead.
  const auto dc = [](std::string_view entry) {
    return V{"Tools", "Parametric", "Dimensional Constraints", entry};
  };
  // The three entries used with it, Select Objects, Show All and Hide All, also occur under `dyn`,
  // so only the third level keeps the two groups apart.
  const auto bars = [](std::string_view entry) {
    return V{"Tools", "Parametric", "Constraint Bars", entry};
  };
  const auto dyn = [](std::string_view entry) {
    return V{"Tools", "Parametric", "Dynamic Dimensions", entry};
  };
  // A typed row names its kind twice, once for the factory and once for the run function, and the
  // two must agree. A null factory marks a row that has no interactive machine, such as
  // `parameters`. The rows `constraints.inspect` and `constraints.dof`, whose texts describe only
  // what they report, pass a final `false`; the others leave that argument at its default.
  return {
      family_row("geomconstraint", "Geometric Constraint", {}, V{"gcon"},
                 "{type: "
                 "coincident|collinear|concentric|fix|parallel|perpendicular|"
                 "horizontal|vertical|tangent|smooth|"
                 "symmetric|equal, h1, p1?, h2?, p2?, h3?, p3?}",
                 geom_factory, run_geomconstraint),
      family_row("gccoincident", "Coincident", gc("Coincident"), {}, kGcParams,
                 gc_factory<Tag::Coincident>, gc_run<Tag::Coincident>),
      family_row("gcperpendicular", "Perpendicular", gc("Perpendicular"), {},
                 kGcParams, gc_factory<Tag::Perpendicular>,
                 gc_run<Tag::Perpendicular>),
      family_row("gcparallel", "Parallel", gc("Parallel"), {}, kGcParams,
                 gc_factory<Tag::Parallel>, gc_run<Tag::Parallel>),
      family_row("gctangent", "Tangent", gc("Tangent"), {}, kGcParams,
                 gc_factory<Tag::Tangent>, gc_run<Tag::Tangent>),
      family_row("gchorizontal", "Horizontal", gc("Horizontal"), {}, kGcParams,
                 gc_factory<Tag::Horizontal>, gc_run<Tag::Horizontal>),
      family_row("gcvertical", "Vertical", gc("Vertical"), {}, kGcParams,
                 gc_factory<Tag::Vertical>, gc_run<Tag::Vertical>),
      family_row("gccollinear", "Collinear", gc("Collinear"), {}, kGcParams,
                 gc_factory<Tag::Collinear>, gc_run<Tag::Collinear>),
      family_row("gcconcentric", "Concentric", gc("Concentric"), {}, kGcParams,
                 gc_factory<Tag::Concentric>, gc_run<Tag::Concentric>),
      family_row("gcsmooth", "Smooth", gc("Smooth"), {}, kGcParams,
                 gc_factory<Tag::Smooth>, gc_run<Tag::Smooth>),
      family_row("gcsymmetric", "Symmetric", gc("Symmetric"), {}, kGcParams,
                 gc_factory<Tag::Symmetric>, gc_run<Tag::Symmetric>),
      family_row("gcequal", "Equal", gc("Equal"), {}, kGcParams,
                 gc_factory<Tag::Equal>, gc_run<Tag::Equal>),
      family_row("gcfix", "Fix", gc("Fix"), {}, kGcParams, gc_factory<Tag::Fix>,
                 gc_run<Tag::Fix>),
      family_row(
          "autoconstrain", "AutoConstrain",
          V{"Tools", "Parametric", "AutoConstrain"}, {},
          "{handles?, tolerance?, angleTolerance? (degrees), types?: [names]}",
          sel_factory<SelMode::Auto>, run_autoconstrain),
      family_row("constraintbar", "Constraint Bars", bars("Select Objects"), {},
                 kBarParams, sel_factory<SelMode::Bars>,
                 bars_run<BarTarget::Bars>),
      family_row("constraintbar.showall", "Show All Constraint Bars",
                 bars("Show All"), {}, "", nullptr,
                 all_run<BarTarget::Bars, true>),
      family_row("constraintbar.hideall", "Hide All Constraint Bars",
                 bars("Hide All"), {}, "", nullptr,
                 all_run<BarTarget::Bars, false>),
      family_row(
          "dimconstraint", "Dimensional Constraint", {}, V{"dcon"},
          "{type: linear|aligned|horizontal|vertical|angular|radius|diameter, "
          "h1, p1?, h2?, p2?, expr? | value?, "
          "name?}",
          dim_factory, run_dimconstraint),
      family_row("dcaligned", "Aligned", dc("Aligned"), {}, kDcParams,
                 dc_factory<1>, dc_run<1>),
      family_row("dchorizontal", "Horizontal", dc("Horizontal"), {}, kDcParams,
                 dc_factory<2>, dc_run<2>),
      family_row("dcvertical", "Vertical", dc("Vertical"), {}, kDcParams,
                 dc_factory<3>, dc_run<3>),
      family_row("dcangular", "Angular", dc("Angular"), {}, kDcParams,
                 dc_factory<4>, dc_run<4>),
      family_row("dcradius", "Radius", dc("Radius"), {}, kDcParams,
                 dc_factory<5>, dc_run<5>),
      family_row("dcdiameter", "Diameter", dc("Diameter"), {}, kDcParams,
                 dc_factory<6>, dc_run<6>),
      family_row("dclinear", "Linear", {}, {}, kDcParams, dc_factory<0>,
                 dc_run<0>),
      family_row("dcdisplay", "Dynamic Dimensions", dyn("Select Objects"), {},
                 kBarParams, sel_factory<SelMode::Dims>,
                 bars_run<BarTarget::Dims>),
      family_row("dcdisplay.showall", "Show All Dynamic Dimensions",
                 dyn("Show All"), {}, "", nullptr,
                 all_run<BarTarget::Dims, true>),
      family_row("dcdisplay.hideall", "Hide All Dynamic Dimensions",
                 dyn("Hide All"), {}, "", nullptr,
                 all_run<BarTarget::Dims, false>),
      family_row("delconstraint", "Delete Constraints",
                 V{"Tools", "Parametric", "Delete Constraints"}, {},
                 "{handles? | ids?: [n]}", sel_factory<SelMode::Delete>,
                 run_delconstraint),
      family_row("parameters", "Parameters Manager",
                 V{"Tools", "Parametric", "Parameters Manager"},
                 V{"par", "parametersclose"},
                 "{} lists; {name, expr | value, description?} sets (new name "
                 "= user parameter) and re-solves; "
                 "{delete: name}",
                 nullptr, run_parameters),
      family_row("constraintsettings", "Constraint Settings",
                 V{"Tools", "Parametric", "Constraint Settings"},
                 V{"csettings"},
                 "{infer?, distanceTolerance?, angleTolerance?, autoTypes?: "
                 "[names], barsVisible?, barTransparency?, "
                 "dimsVisible?}",
                 nullptr, run_constraintsettings),
      family_row("constraintinfer", "Infer Constraints", {}, {},
                 "{value?: 0|1} sets CONSTRAINTINFER (no value: reports it)",
                 infer_factory, run_constraintinfer),
      family_row(
          "constraints.inspect", "Inspect Constraints", {}, {},
          "{} \u2192 constraints, glyph anchors, parameters, settings, dof",
          nullptr, run_inspect, false),
      family_row("constraints.dof", "Degrees of Freedom", {}, {},
                 "{handles? | handle?} (default: the selection, else every "
                 "constrained object) \u2192 {dof, status: "
                 "unconstrained|under|fully|over|unknown, redundant, "
                 "constraints, objects: [{handle, type, params, dof, "
                 "status}], message}",
                 nullptr, run_dof, false),
  };
}

} // namespace specs_detail

// The span owns nothing; it points into `rows`, which lives until the program ends, so callers may
// keep it.
std::span<const CommandSpec> specs() {
  // Built on the first call and reused by later ones; the language makes this initialisation run
  // once even when threads arrive together. Without `static` the returned span would point at a
  // destroyed vector.
  static const std::vector<CommandSpec> rows = specs_detail::build();
  return rows;
}

} // namespace kavrel::commands::constraints
