#include "watch/settings_edit.h"

std::string SettingsFingerprint(std::string_view) { throw HostError("not built yet"); }
SettingsFileText ReadSettingsFileText(const std::filesystem::path&) { throw HostError("not built yet"); }
std::string WithSettingValue(std::string_view, std::string_view, std::string_view) {
  throw HostError("not built yet");
}
SettingWriteResult WriteSettingValue(const std::filesystem::path&, std::string_view, std::string_view,
                                     std::string_view) {
  throw HostError("not built yet");
}
