// The settings diagnostics written out: for people (`explain`), for tools
// (`explain --json`), and as the warnings of the generating commands.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <ostream>
#include <string>

#include "diagnostics/diagnostics.h"
#include "diagnostics/shape_facts.h"

// With `shape`, the report ends with what the settings draw.
void WriteExplanationText(const SettingsExplanation& explanation, std::ostream& out,
                          const ShapeReport* shape = nullptr);
void WriteExplanationJson(const SettingsExplanation& explanation, std::ostream& out,
                          const ShapeReport* shape = nullptr);

// The document WriteExplanationJson writes, as a value for a document of
// its own (the view's, explain's of a mesh file's record). Its members keep
// their order; every string is well-formed UTF-8, a stray byte (in a path)
// replaced by U+FFFD.
nlohmann::ordered_json ExplanationDocument(const SettingsExplanation& explanation, const ShapeReport* shape = nullptr);

// For generate and preview: writes every finding of `explanation` to `err`,
// one "merovane: warning: FILE:LINE: …" line each. Writes nothing without an
// explanation (no settings file: the built-in defaults).
void WarnAboutSettings(const std::optional<SettingsExplanation>& explanation, std::ostream& err);

// "FILE:LINE: " (or "FILE: byte N: ", or "FILE: ") for a finding.
std::string FindingPlace(const SettingsExplanation& explanation, const SettingsFinding& finding);
