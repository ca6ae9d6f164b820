/*
 * Decides from the CI environment variable whether a missing prerequisite fails or skips, and
 * looks for programs on the PATH.
 */
#include "support/Prerequisites.h"

#include <QStandardPaths>

namespace testsupport {

bool MissingInstallFails()
{
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString MissingProgram(const QString &name)
{
    // An empty result means nothing is missing.
    if (!QStandardPaths::findExecutable(name).isEmpty())
        return {};
    return name + QStringLiteral(" is not on the PATH; scripts/bootstrap installs it");
}

} // namespace testsupport
