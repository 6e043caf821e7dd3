/*
 * Runs the settings explanation both for the explain command and for warnings during generation.
 * Both read the file with the environment's decimal separator. RunExplain lets load and path
 * errors propagate. WarnAboutSettings swallows them and prints each finding, prefixed with its
 * place from FindingPlace.
 */
#include "diagnostics/explain.h"

#include "core/host_error.h"
#include "ini_file.h"
#include "ini_locale.h"

void RunExplain(const std::string& path, bool json, std::ostream& out) {
  // The separator the library takes from this same environment when it loads.
  const SettingsExplanation explanation = ExplainSettingsFile(path, ini::ReadLocaleDecimalSeparator());
  if (json) {
    WriteExplanationJson(explanation, out);
  } else {
    WriteExplanationText(explanation, out);
  }
}

void WarnAboutSettings(const std::optional<std::string>& path, std::ostream& err) {
  if (!path) return;
  SettingsExplanation explanation;
  try {
    explanation = ExplainSettingsFile(*path, ini::ReadLocaleDecimalSeparator());
  } catch (const ini::LoadError&) {
    return;
  } catch (const HostError&) {
    return;
  }
  for (const SettingsFinding& finding : explanation.Findings) {
    err << "merovane: warning: " << FindingPlace(explanation, finding) << finding.Message << '\n';
  }
}

std::string FindingPlace(const SettingsExplanation& explanation, const SettingsFinding& finding) {
  // A line number is preferred over a byte offset; a finding with neither gets just the path.
  if (finding.Line) return explanation.Path + ":" + std::to_string(*finding.Line) + ": ";
  if (finding.ByteOffset) return explanation.Path + ": byte " + std::to_string(*finding.ByteOffset) + ": ";
  return explanation.Path + ": ";
}
