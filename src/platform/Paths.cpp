#include "platform/Paths.h"

#include <QDir>
#include <QStringList>

namespace platform {

namespace {

// The entry of folder whose name equals name without regard to case; empty when none does.
// Entries are looked at in name order, so the choice is the same on every run.
QString FindEntryIgnoringCase(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

QString IncludeTrailingSeparator(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString ResolveCaseInsensitive(const QString &path)
{
    if (FileNamesIgnoreCase())
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QStringList resolved;
    // The folder walked so far; a relative path starts in the current folder.
    QString folder = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral(".");
    bool walking = true;   // false once a component matched nothing: the rest cannot exist
    for (QString part : parts) {
        const bool special = part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
        if (walking && !special && !EntryExists(IncludeTrailingSeparator(folder) + part)) {
            const QString match = FindEntryIgnoringCase(folder, part);
            if (match.isEmpty())
                walking = false;
            else
                part = match;
        }
        resolved.append(part);
        if (!part.isEmpty())
            folder = IncludeTrailingSeparator(folder) + part;
    }
    return resolved.join(QLatin1Char('/'));
}

} // namespace platform
