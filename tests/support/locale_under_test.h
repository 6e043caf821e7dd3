// The locale a test program is registered under (LC_ALL, with LOCPATH naming
// the build tree's compiled locales) must load. If it did not, the library
// would quietly fall back to the C locale's "." and a test of another decimal
// separator would pass for the wrong reason, so every test of the program
// fails instead, saying why. (A failure inside an environment's SetUp only
// skips the tests, which counts as passing: the program ends instead.)
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>

namespace testing_support {

class LocaleUnderTest : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("LC_ALL");
    if (name == nullptr || *name == '\0') return;
    const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
      const char* path = std::getenv("LOCPATH");
      std::fprintf(stderr,
                   "the locale under test, %s, cannot be loaded (LOCPATH=%s); the test would read the decimal "
                   "separator \".\" instead of this locale's\n",
                   name, path != nullptr ? path : "(not set)");
      std::exit(1);
    }
    freelocale(locale);
  }
};

inline ::testing::Environment* const LocaleUnderTestCheck = ::testing::AddGlobalTestEnvironment(new LocaleUnderTest);

}  // namespace testing_support
