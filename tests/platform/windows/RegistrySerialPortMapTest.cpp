// The serial-port map read from the registry. The cases write a key of their own under
// HKEY_CURRENT_USER (Wine rebuilds SERIALCOMM at every start), so this file speaks Win32 itself.

#include "platform/SerialPortMap.h"
#include "platform/windows/RegistrySerialPortMap.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// One value as a driver could have written it: the data bytes exactly as given.
struct Value
{
    std::wstring name;
    std::wstring data;     // stored as UTF-16 without a NUL of its own; put one in where wanted
    DWORD type = REG_SZ;
};

// A key of this run's own under HKEY_CURRENT_USER, or the subkey of it named by below, deleted
// with everything in it at the end.
class ScratchKey
{
public:
    explicit ScratchKey(const std::wstring &below = {})
        : path_(L"Software\\KeloTest\\SerialPortMap-" + std::to_wstring(::GetCurrentProcessId()) + below)
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                    nullptr),
                  ERROR_SUCCESS);
    }
    ~ScratchKey()
    {
        SetAccessList(nullptr);   // none at all: everyone may do everything, deleting it too
        ::RegCloseKey(key_);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KeloTest");   // only when no other run's key is in it
    }
    ScratchKey(const ScratchKey &) = delete;
    ScratchKey &operator=(const ScratchKey &) = delete;

    void Set(const Value &value)
    {
        ASSERT_EQ(::RegSetValueExW(key_, value.name.c_str(), 0, value.type,
                                   reinterpret_cast<const BYTE *>(value.data.data()),
                                   static_cast<DWORD>(value.data.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // The key's access list; an empty one grants nothing (the owner may still change the list).
    bool SetAccessList(ACL *list)
    {
        SECURITY_DESCRIPTOR descriptor;
        return ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)
               && ::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE)
               && ::RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    }
    QString path() const { return QString::fromStdWString(path_); }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

std::wstring Nul(const std::wstring &text) { return text + std::wstring(1, L'\0'); }

} // namespace

TEST(RegistrySerialPortMap, EachValueIsOneLineUpToTheFirstNulAndOversizedValuesEndTheList)
{
    // The values are written in name order, so that Windows (the order they were added) and
    // Wine (name order) enumerate them alike.
    const std::wstring longestName = L"\\Device\\" + std::wstring(247, L'L');   // 255 characters
    const std::wstring longestData = std::wstring(127, L'9');                   // 254 bytes and the NUL
    const struct Case
    {
        const char *what;
        std::vector<Value> values;
        QStringList lines;
    } cases[] = {
        {"text after the NUL and data without one",
         {{L"\\Device\\Silabser0", Nul(L"COM7") + L"junk"}, {L"\\Device\\Silabser1", L"COM8"}},
         {"\\Device\\Silabser0##COM7", "\\Device\\Silabser1##COM8"}},
        {"data of another type is read as text too", {{L"\\Device\\Virtual0", Nul(L"COM9"), REG_BINARY}},
         {"\\Device\\Virtual0##COM9"}},
        {"empty data", {{L"\\Device\\Serial0", L""}}, {"\\Device\\Serial0##"}},
        {"the longest name and data that fit",
         {{L"\\Device\\A", Nul(longestData)}, {longestName, Nul(L"COM3")}},
         {"\\Device\\A##" + QString::fromStdWString(longestData),
          QString::fromStdWString(longestName) + "##COM3"}},
        {"a name one character too long ends the list",
         {{L"\\Device\\A", Nul(L"COM1")}, {longestName + L"L", Nul(L"COM2")}, {L"\\Device\\Z", Nul(L"COM3")}},
         {"\\Device\\A##COM1"}},
        {"data two bytes too long ends the list",
         {{L"\\Device\\A", Nul(L"COM1")}, {L"\\Device\\B", Nul(longestData + L"9")}, {L"\\Device\\C", Nul(L"COM3")}},
         {"\\Device\\A##COM1"}},
        {"no values", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchKey key;
        for (const Value &value : c.values)
            key.Set(value);
        QStringList list{"left from before"};
        ASSERT_TRUE(EnumSerialPortsOfKey(list, RegistryRoot::CurrentUser, key.path()));
        EXPECT_EQ(list, c.lines);
    }
}

TEST(RegistrySerialPortMap, AMissingKeyIsNoPortsButAKeyThatCannotBeOpenedLeavesTheList)
{
    ScratchKey parent;
    QStringList list{"left from before"};
    ASSERT_TRUE(EnumSerialPortsOfKey(list, RegistryRoot::CurrentUser, parent.path() + "\\SERIALCOMM"));
    EXPECT_TRUE(list.isEmpty());

    // A key whose access list grants nothing: it is there, but reading it is refused.
    ScratchKey locked(L"\\SERIALCOMM");
    locked.Set({L"\\Device\\Silabser0", Nul(L"COM5")});
    ACL grantsNothing;
    ASSERT_TRUE(::InitializeAcl(&grantsNothing, sizeof grantsNothing, ACL_REVISION));
    ASSERT_TRUE(locked.SetAccessList(&grantsNothing));
    list = QStringList{"left from before"};
    EXPECT_FALSE(EnumSerialPortsOfKey(list, RegistryRoot::CurrentUser, parent.path() + "\\SERIALCOMM"));
    EXPECT_EQ(list, QStringList{"left from before"});
}

TEST(RegistrySerialPortMap, TheSystemsMapHasOneDriverAndPortPerLine)
{
    // Wine's map holds the ports of its own port list (a UART on COM1 in a fresh prefix); a
    // Windows PC may have none. Either way the map is readable and each line has both halves.
    QStringList list{"left from before"};
    ASSERT_TRUE(EnumSerialPorts(list, QStringLiteral("C:/ignored/ports")));
    static const QRegularExpression line(QStringLiteral("^\\\\Device\\\\[^#]+##COM[0-9]+$"));
    for (const QString &entry : list)
        EXPECT_TRUE(line.match(entry).hasMatch()) << entry.toStdString();
}
