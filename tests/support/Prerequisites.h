#pragma once
// What the tests need that scripts/bootstrap installs (node with SheetJS, chattr, ...). Without
// it a test skips on a developer's machine and says what is missing; in CI (CI=true in the
// environment) it fails instead, so that a broken install step cannot pass green. What the
// machine itself decides (running as root, a file-system feature) is no prerequisite: such tests
// skip with their reason wherever they run.

#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// True when CI is "true" (any letter case): a missing prerequisite then fails the test.
bool MissingInstallFails();

// Empty when the program is found on the PATH, else why the test cannot run without it.
QString MissingProgram(const QString &name);

} // namespace testsupport

// Ends the calling test (or its SetUp) when missing, the reason a prerequisite is missing, is not
// empty: skipped, or failed under CI=true.
#define KELO_REQUIRE_INSTALLED(missing)                                                                                \
    do {                                                                                                               \
        const QString keloMissing = (missing);                                                                         \
        if (keloMissing.isEmpty())                                                                                     \
            break;                                                                                                     \
        if (::testsupport::MissingInstallFails()) {                                                                    \
            GTEST_FAIL() << keloMissing.toStdString() << " [CI=true: a missing install step fails]";                   \
        }                                                                                                              \
        GTEST_SKIP() << keloMissing.toStdString();                                                                     \
    } while (false)
