#include "uRegLoad.h"

#include "ini_load.h"
#include "ini_locale.h"

namespace {
// Read when the library is loaded; a later locale change needs a reload.
const std::u16string DecimalSeparatorAtLoad = ini::ReadLocaleDecimalSeparator();
}  // namespace

const std::u16string& LocaleDecimalSeparator() { return DecimalSeparatorAtLoad; }

SetupValues RegLoad(std::u16string_view path) {
  // The file is closed again before any value converts; of its lines the
  // model keeps only the first Setup section's first pair of each key.
  const ini::Model model = ini::LoadModel(path, settings::SetupQuery());
  return settings::ReadSetup(model, DecimalSeparatorAtLoad);
}
