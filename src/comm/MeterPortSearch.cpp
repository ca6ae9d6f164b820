/*
 * Goes through the port-map lines in order and keeps the port number of each line that names the
 * bridge. A line is skipped when it lacks "Silabser", the "##" separator, or a "COM" after it, or
 * when its number is outside 1 to kMaxCommPort.
 */
#include "comm/MeterPortSearch.h"

#include "comm/SerialComm.h"
#include "platform/SerialDevice.h"

#include <optional>

std::vector<int> MeterPortNumbers(const QStringList &portList)
{
    std::vector<int> numbers;
    for (const QString &line : portList) {
        if (!line.contains(QLatin1String("Silabser")))
            continue;
        const qsizetype separator = line.indexOf(QLatin1String("##"));
        if (separator < 0)
            continue;
        // Only the text after the first "##" is searched, so a "COM" in the part before it is
        // ignored.
        const QStringView data = QStringView(line).mid(separator + 2);
        const qsizetype com = data.indexOf(QLatin1String("COM"), 0, Qt::CaseInsensitive);
        if (com < 0)
            continue;
        // A number the port cannot open is no port: applying it would only make Start fail.
        const std::optional<int> number = platform::CommPortNumber(data.mid(com));
        if (number && *number >= 1 && *number <= kMaxCommPort)
            numbers.push_back(*number);
    }
    return numbers;
}
