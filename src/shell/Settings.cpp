/*
 * Reads and writes the settings file through the platform's profile-string calls and fills the
 * process-wide GlobalOption. ReadBool builds on ReadInteger, which builds on ReadString, so every
 * read falls back to its default in the same way. Because SettingsFilePath is built from DataPath,
 * LoadSettings only finds the file once DataPath has been set. SaveSettings writes back two of the
 * loaded values.
 */
#include "shell/Settings.h"

#include "shell/Folders.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/ParseInteger.h"
#include "platform/Paths.h"

#include <algorithm>

TGlobalOption GlobalOption;

namespace {

const QString kAppearance = QStringLiteral("APPEARANCE");
const QString kLanguage = QStringLiteral("LANGUAGE");
const QString kComm = QStringLiteral("COMM");
const QString kSupport = QStringLiteral("SUPPORT");
// The value ColorFromHexText gives for "F0F0F0": red F0, green F0 and blue F0 give 0xF0F0F0.
constexpr std::uint32_t kDefaultDisableColor = 0xF0F0F0;

// Returns 0 to 15 for a hex digit of either case, and -1 for any other character so that the
// caller can reject the text.
int HexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

QString ReadString(const QString &section, const QString &key, const QString &defaultValue)
{
    return platform::GetPrivateProfileString(section, key, defaultValue, SettingsFilePath());
}

// The key is read with an empty default, so a missing key gives empty text, which fails to parse
// and returns defaultValue. "0x1A" becomes "$1A" and gives 26. A bare "0x" is too short to be
// rewritten, fails to parse and also gives the default.
std::int32_t ReadInteger(const QString &section, const QString &key, std::int32_t defaultValue)
{
    QString text = ReadString(section, key, QString());
    if (text.size() >= 3 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        text = QLatin1Char('$') + text.mid(2);
    // A decimal integer, or a hexadecimal one after "$": an optional sign, then digits only.
    return platform::ParseInteger(text, {.hexDollar = true}).value_or(defaultValue);
}

// Any non-zero integer is true, so "2" gives true. Text that is not a number gives defaultValue.
bool ReadBool(const QString &section, const QString &key, bool defaultValue)
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// A failed write throws, so SaveSettings stops at the first failure and leaves the keys after it
// unwritten.
void WriteInteger(const QString &section, const QString &key, std::int32_t value)
{
    const QString path = SettingsFilePath();
    if (!platform::WritePrivateProfileString(section, key, QString::number(value), path))
        throw platform::Exception(QStringLiteral("Unable to write to ") + path);
}

} // namespace

QString SettingsFilePath()
{
    return platform::ResolveCaseInsensitive(DataPath + QStringLiteral("/HBAPP.INI"));
}

void LoadSettings()
{
    GlobalOption.ApplicationCaption = ReadString(kAppearance, QStringLiteral("Title"), kProductTitle);
    GlobalOption.Icon = ReadString(kAppearance, QStringLiteral("Icon"), QStringLiteral("Image\\KeloLogo.ico"));
    GlobalOption.Logo = ReadString(kAppearance, QStringLiteral("Logo"), QStringLiteral("Image\\KeloLogo.bmp"));
    GlobalOption.DisableColor =
        ColorFromHexText(ReadString(kAppearance, QStringLiteral("DisableColor"), QStringLiteral("F0F0F0")));
    // Title is always the fixed product title. Only ApplicationCaption takes the file's Title key.
    GlobalOption.Title = kProductTitle;
    GlobalOption.LanguageID = ReadInteger(kLanguage, QStringLiteral("LanguageID"), 1033);
    GlobalOption.MultiLanguage = ReadBool(kLanguage, QStringLiteral("MultiLanguage"), false);
    GlobalOption.MeterSet.CommPort = ReadInteger(kComm, QStringLiteral("Port"), 5);
    TLineRecordingSetting &recording = GlobalOption.LineRecording;
    // The struct's own defaults stand in for missing keys: off, 20 files and 50 MB.
    const TLineRecordingSetting defaults;
    recording.Enabled = ReadBool(kSupport, QStringLiteral("LineRecording"), defaults.Enabled);
    // A limit below 1 would keep nothing, not even the recording being made.
    recording.KeepCount = std::max(1, ReadInteger(kSupport, QStringLiteral("KeepRecordings"), defaults.KeepCount));
    // For example, a value of 0 or -5 in the file is raised to 1.
    recording.KeepMegabytes = std::max(1, ReadInteger(kSupport, QStringLiteral("KeepMegabytes"), defaults.KeepMegabytes));
}

void SaveSettings()
{
    WriteInteger(kLanguage, QStringLiteral("LanguageID"), GlobalOption.LanguageID);
    WriteInteger(kComm, QStringLiteral("Port"), GlobalOption.MeterSet.CommPort);
}

// Only the first six characters are read, and any after them are ignored. "FF8000" gives 255 +
// 128*256 + 0*65536 = 33023.
std::uint32_t ColorFromHexText(const QString &text)
{
    // Text shorter than six characters, or any non-hex character among the six, gives the default
    // colour.
    if (text.size() < 6)
        return kDefaultDisableColor;
    std::uint32_t colour = 0;
    // Characters 1-2 are red (low byte), 3-4 green, 5-6 blue.
    for (int component = 0; component < 3; ++component) {
        const int high = HexDigit(text[component * 2]);
        const int low = HexDigit(text[component * 2 + 1]);
        if (high < 0 || low < 0)
            return kDefaultDisableColor;
        colour |= std::uint32_t(high * 16 + low) << (8 * component);
    }
    return colour;
}
