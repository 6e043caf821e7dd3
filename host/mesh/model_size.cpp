/*
 * Turns the `--size` option into a length in millimetres and applies it. ParseModelSize finds the
 * unit by its suffix and reads the digits before it, and ChosenModelSize chooses between the
 * default, none for "grid", and that parsed length. ScaleFactor divides the length by the mesh's
 * largest extent, and by 1000 more for formats in metres. ScaledMesh and SizeSummary then use that
 * factor.
 */
#include "mesh/model_size.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/host_error.h"

namespace {

struct UnitInfo {
  std::string_view Suffix;
  double Millimetres;  // one of the unit
};

// No suffix ends with another, so at most one matches a text. Each factor is the millimetres in
// one unit.
constexpr std::array<UnitInfo, 3> Units{{{"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}}};

std::string Short(double value) {
  char text[32];
  // Three significant digits, so 51.4286 prints as "51.4"; values of 1000 and above switch to
  // exponent form.
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

[[noreturn]] void RefuseSize(std::string_view text, const char* reason) {
  throw HostUsageError("--size " + std::string(text) + ": " + reason +
                       "; give a length with its unit, such as 60mm, 2.5cm or 1in, or grid for the grid's own units");
}

}  // namespace

ModelSize DefaultModelSize() { return {60.0, "60mm", true}; }

ModelSize ParseModelSize(std::string_view text) {
  const UnitInfo* unit = nullptr;
  for (const UnitInfo& candidate : Units) {
    // The text must be longer than the suffix, so "mm" alone matches nothing and is refused.
    if (text.size() > candidate.Suffix.size() && text.ends_with(candidate.Suffix)) unit = &candidate;
  }
  if (unit == nullptr) RefuseSize(text, "not a number followed by mm, cm or in");
  const std::string_view number = text.substr(0, text.size() - unit->Suffix.size());
  // Digits, at most one ".", at least one digit: no sign, exponent or blank.
  const bool digits_only =
      std::all_of(number.begin(), number.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  if (!digits_only || std::count(number.begin(), number.end(), '.') > 1 ||
      number.find_first_of("0123456789") == std::string_view::npos) {
    RefuseSize(text, "not a number followed by mm, cm or in");
  }
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // A number too large for a double comes back as result_out_of_range and is refused here.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) RefuseSize(text, "not a number");
  // The negated test also refuses NaN, and "0mm" or "0.0mm" fail it. A finite number times 25.4
  // can still overflow to infinity, so the product is checked too.
  if (!(value > 0) || !std::isfinite(value * unit->Millimetres)) RefuseSize(text, "the length must be above zero");
  return {value * unit->Millimetres, std::string(text)};
}

std::optional<ModelSize> ChosenModelSize(const std::optional<std::string>& option) {
  if (!option) return DefaultModelSize();
  if (*option == "grid") return std::nullopt;
  return ParseModelSize(*option);
}

std::string SizeWords(const ModelSize& size) {
  return (size.ByDefault ? "the default size " : "--size ") + size.Text;
}

double LargestExtent(const SurfaceMesh& mesh) {
  double largest = 0;
  for (int axis = 0; axis < 3; ++axis) largest = std::max(largest, mesh.BoundsMax[axis] - mesh.BoundsMin[axis]);
  return largest;
}

double ScaleFactor(const SurfaceMesh& mesh, const std::optional<ModelSize>& size, LengthUnit unit) {
  if (!size) return 1.0;
  const double largest = LargestExtent(mesh);
  if (!(largest > 0) || !std::isfinite(largest)) {
    throw HostError(SizeWords(*size) + ": the surface has no extent to scale");
  }
  // For example, 60mm over a largest extent of 12 grid units gives 5 for a format in millimetres
  // and 0.005 for one in metres.
  return size->Millimetres / largest / (unit == LengthUnit::Metre ? 1000.0 : 1.0);
}

SurfaceMesh ScaledMesh(const SurfaceMesh& mesh, double factor) {
  SurfaceMesh scaled = mesh;
  // A factor of exactly 1 returns the copy unchanged, so no coordinate is rounded.
  if (factor == 1.0) return scaled;
  for (Float3& point : scaled.Points) {
    // Each coordinate is multiplied in double and rounded back to float once.
    for (float& coordinate : point) coordinate = static_cast<float>(static_cast<double>(coordinate) * factor);
  }
  for (int axis = 0; axis < 3; ++axis) {
    scaled.BoundsMin[axis] *= factor;
    scaled.BoundsMax[axis] *= factor;
  }
  return scaled;
}

std::string SizeSummary(const SurfaceMesh& mesh, const std::optional<ModelSize>& size) {
  // The summary always speaks in millimetres, whatever the output format's unit.
  const double factor = size ? ScaleFactor(mesh, size, LengthUnit::Millimetre) : 1.0;
  const char* unit = size ? " mm" : "";
  std::string extents;
  for (int axis = 0; axis < 3; ++axis) {
    extents += std::string(axis == 0 ? "" : ", ") + "xyz"[axis] + " " +
               Short((mesh.BoundsMax[axis] - mesh.BoundsMin[axis]) * factor) + unit;
  }
  if (!size) return "grid units, largest extent " + Short(LargestExtent(mesh)) + " (" + extents + ")";
  return Short(size->Millimetres) + " mm largest extent (" + extents + ")" +
         (size->ByDefault ? ", the default printing size" : "");
}
