// The part of the serial device's declarations that is the same on every system.
#include "platform/SerialDevice.h"

#include <limits>

namespace platform {

std::optional<int> CommPortNumber(QStringView commName)
{
    if (commName.size() < 4 || !commName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return std::nullopt;
    QStringView digits = commName.mid(3);
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    if (digits.size() > 9)
        return std::numeric_limits<int>::max();
    return digits.toInt();
}

} // namespace platform
