/*
 * Checks the INI reader and WritePrivateProfileString against small files that each test writes
 * through the fixture. Reads must find the first matching section and key in any case, trim
 * blanks, drop one pair of matching quotes and cut values to 2047 characters. Writes must change
 * only the value of the first matching line and keep the byte order mark, comments and line ends
 * around it. Missing keys go at the end of their section and missing sections at the end of the
 * file. Names or values that would break the file must fail with the system's invalid-argument
 * error and leave the bytes as they were.
 */
#include "IniFileFixture.h"

#include "platform/IniFile.h"
#include "platform/SystemError.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace platform;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

using IniFileTest = IniFileFixture;

} // namespace

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault)
{
    // Nothing has been written at path() yet, so the read finds no file and returns the default
    // the fixture's read passes in.
    EXPECT_EQ(read("COMM", "Port", path()), "<default>");
    const QString f = file("[COMM]\nPort=7\n");
    EXPECT_EQ(read("LANGUAGE", "Port", f), "<default>");
    EXPECT_EQ(read("COMM", "Baud", f), "<default>");
    EXPECT_EQ(read("COMM", "Port", f), "7");
}

TEST_F(IniFileTest, PresentEmptyValueIsEmptyNotTheDefault)
{
    // A key that is present yields an empty string when its value is nothing, only blanks, or an
    // empty quoted pair; only an absent key gives the default.
    const QString f = file("[A]\nEmpty=\nBlank=    \nQuotes=\"\"\n");
    EXPECT_EQ(read("A", "Empty", f), "");
    EXPECT_EQ(read("A", "Blank", f), "");
    EXPECT_EQ(read("A", "Quotes", f), "");
}

TEST_F(IniFileTest, ValuesAreTrimmedAndLoseOnePairOfQuotes)
{
    // Blanks and tabs are trimmed first. One pair of quotes is then removed only when the first
    // and last characters are the same quote. So ""inner"" keeps its inner pair, 'half" keeps both
    // because they differ, and a lone quote stays because one character cannot be both ends. Only
    // the first = splits the key from the value.
    const QString f = file("[A]\n"
                           "Spaces =   two words  \t\n"
                           "Double=\"  quoted  \"\n"
                           "Single= 'single' \n"
                           "Nested=\"\"inner\"\"\n"
                           "Mixed='half\"\n"
                           "One=\"\n"
                           "Inner=a \"b\" c\n"
                           "Equals=a=b\n");
    EXPECT_EQ(read("A", "Spaces", f), "two words");
    EXPECT_EQ(read("A", "Double", f), "  quoted  ");
    EXPECT_EQ(read("A", "Single", f), "single");
    EXPECT_EQ(read("A", "Nested", f), "\"inner\"");
    EXPECT_EQ(read("A", "Mixed", f), "'half\"");
    EXPECT_EQ(read("A", "One", f), "\"");
    EXPECT_EQ(read("A", "Inner", f), "a \"b\" c");
    EXPECT_EQ(read("A", "Equals", f), "a=b");
}

TEST_F(IniFileTest, SectionsAndKeysMatchInAnyCase)
{
    // Blanks around the section name and before the key are ignored, and names compare without
    // regard to case in both directions.
    const QString f = file("[  Language ]\n  languageid = 1031\n");
    EXPECT_EQ(read("LANGUAGE", "LanguageID", f), "1031");
    EXPECT_EQ(read("language", "LANGUAGEID", f), "1031");
}

TEST_F(IniFileTest, FirstSectionAndFirstKeyCount)
{
    // Port=1 sits before any section header and belongs to no section. Inside COMM the first Port
    // wins over the later port.
    const QString f = file("Port=1\n[COMM]\nPort=2\nport=3\n[comm]\nPort=4\nBaud=9600\n");
    EXPECT_EQ(read("COMM", "Port", f), "2");
    // Only the first section of a name is looked at.
    EXPECT_EQ(read("COMM", "Baud", f), "<default>");
}

TEST_F(IniFileTest, LineEndsOfEveryKindAndAByteOrderMark)
{
    // CRLF, a lone CR and a missing final newline all end lines. The BOM is skipped so it does not
    // spoil the first header. Values are decoded as UTF-8.
    EXPECT_EQ(read("A", "K", file("[A]\r\nX=1\r\nK=crlf\r\n")), "crlf");
    EXPECT_EQ(read("A", "K", file("[A]\rX=1\rK=cr\r")), "cr");
    EXPECT_EQ(read("A", "K", file("[A]\nK=no final newline")), "no final newline");
    EXPECT_EQ(read("A", "K", file("\xEF\xBB\xBF[A]\nK=bom\n")), "bom");
    EXPECT_EQ(read("A", "K", file("[A]\nK=\xC3\xA9t\xC3\xA9\n")), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
}

TEST_F(IniFileTest, LinesThatAreNeitherSectionNorKeyAreSkipped)
{
    // The unclosed [A starts no section, so the K under it belongs nowhere. A line without = and a
    // line with an empty key are skipped.
    const QString f = file("; comment\n[A\nK=in broken header\n[B]\njust text\n=no key\nK=b\n");
    EXPECT_EQ(read("B", "K", f), "b");
    EXPECT_EQ(read("A", "K", f), "<default>");
}

TEST_F(IniFileTest, ValuesAreCutTo2047Characters)
{
    // Fits is exactly the limit and Longer is one past it, losing its final Z. Quoted is 2049
    // bytes with its quotes yet reads back whole, so the cut comes after the quotes are removed.
    const QByteArray fits(2047, 'x');
    const QByteArray longer = QByteArray(2047, 'y') + "Z";
    const QString f = file("[A]\nFits=" + fits + "\nLonger=" + longer + "\nQuoted=\"" + fits + "\"\n");
    EXPECT_EQ(read("A", "Fits", f), QString(fits));
    EXPECT_EQ(read("A", "Longer", f), QString(2047, 'y'));
    EXPECT_EQ(read("A", "Quoted", f), QString(fits));

    // A cut never leaves half of a surrogate pair.
    const QByteArray emoji = "\xF0\x9F\x98\x80";
    // The emoji takes two UTF-16 units at positions 2046 and 2047. Keeping 2047 units would split
    // it, so the whole pair goes and 2046 characters remain.
    const QString g = file("[A]\nK=" + QByteArray(2046, 'a') + emoji + "\n", "emoji.ini");
    EXPECT_EQ(read("A", "K", g), QString(2046, 'a'));
}

TEST_F(IniFileTest, WriteChangesOnlyTheValueOfItsLine)
{
    // Only the LanguageID value changes. Its indent, the blanks before =, and its CRLF stay, but
    // the old value's trailing blanks go. The BOM, the comment, the quoted value, the unknown
    // section, the lone-LF line and the unterminated last line are all kept byte for byte.
    const QByteArray before = "\xEF\xBB\xBF; settings\r\n"
                              "[APPEARANCE]\r\n"
                              "Title = \"My Meter\"\r\n"
                              "\r\n"
                              "[Unknown]\r\n"
                              "x=y\n"
                              "[language]\r\n"
                              "  languageID =  1033   \r\n"
                              "MultiLanguage=0";
    const QString f = file(before);
    ASSERT_TRUE(WritePrivateProfileString("LANGUAGE", "LanguageID", "1031", f));
    QByteArray expected = before;
    expected.replace("  languageID =  1033   \r\n", "  languageID =  1031\r\n");
    EXPECT_EQ(ReadFileBytes(f), expected);
    EXPECT_EQ(read("LANGUAGE", "LanguageID", f), "1031");
}

TEST_F(IniFileTest, WriteToALastLineWithoutNewlineKeepsItThatWay)
{
    // When Baud is added it goes after Port. The newline put between them follows the file's LF
    // ends, and the file still ends without one.
    const QString f = file("[COMM]\nPort=5");
    ASSERT_TRUE(WritePrivateProfileString("COMM", "Port", "12", f));
    EXPECT_EQ(ReadFileBytes(f), "[COMM]\nPort=12");
    ASSERT_TRUE(WritePrivateProfileString("COMM", "Baud", "9600", f));
    EXPECT_EQ(ReadFileBytes(f), "[COMM]\nPort=12\nBaud=9600");
}

TEST_F(IniFileTest, WriteOnlyTouchesTheFirstOfDuplicateKeys)
{
    // Section and key match in any case. The later PORT line is left alone, though a read never
    // sees it.
    const QString f = file("[COMM]\nPort=1\nPORT=2\n");
    ASSERT_TRUE(WritePrivateProfileString("comm", "port", "9", f));
    EXPECT_EQ(ReadFileBytes(f), "[COMM]\nPort=9\nPORT=2\n");
}

TEST_F(IniFileTest, NewKeyGoesAtTheEndOfItsSectionWithTheFileLineEnds)
{
    // The new key goes after the section's last key, before the blank line that separates
    // sections, and ends in CRLF like the rest of the file.
    const QString f = file("[LANGUAGE]\r\nLanguageID=1033\r\n\r\n[COMM]\r\nPort=5\r\n");
    ASSERT_TRUE(WritePrivateProfileString("LANGUAGE", "MultiLanguage", "1", f));
    EXPECT_EQ(ReadFileBytes(f), "[LANGUAGE]\r\nLanguageID=1033\r\nMultiLanguage=1\r\n\r\n[COMM]\r\nPort=5\r\n");

    // A section with no keys gets the key right after its header.
    const QString g = file("[EMPTY]\n[OTHER]\nk=v\n", "g.ini");
    ASSERT_TRUE(WritePrivateProfileString("empty", "Key", "v", g));
    EXPECT_EQ(ReadFileBytes(g), "[EMPTY]\nKey=v\n[OTHER]\nk=v\n");

    // Mixed line ends: the new line ends like the one before it, so it cannot swallow the
    // blank line that follows.
    const QString h = file("[A]\rk=1\n\n[B]\r", "h.ini");
    // k=1 ends in LF, so k2=v gets LF too. The new section C takes the CR of the last line [B],
    // and one more CR makes the blank line before it.
    ASSERT_TRUE(WritePrivateProfileString("A", "k2", "v", h));
    EXPECT_EQ(ReadFileBytes(h), "[A]\rk=1\nk2=v\n\n[B]\r");
    ASSERT_TRUE(WritePrivateProfileString("C", "k", "w", h));
    EXPECT_EQ(ReadFileBytes(h), "[A]\rk=1\nk2=v\n\n[B]\r\r[C]\rk=w\r");
}

TEST_F(IniFileTest, MissingSectionIsAddedAtTheEnd)
{
    // A missing section is appended after a blank line. The unterminated Title=x line first gets a
    // newline so the new text is not joined to it.
    const QString f = file("[APPEARANCE]\nTitle=x");
    ASSERT_TRUE(WritePrivateProfileString("COMM", "Port", "5", f));
    EXPECT_EQ(ReadFileBytes(f), "[APPEARANCE]\nTitle=x\n\n[COMM]\nPort=5\n");

    // The file already ends in a blank line, so no second one is added before [B].
    const QString g = file("[A]\r\nk=v\r\n\r\n", "g.ini");
    ASSERT_TRUE(WritePrivateProfileString("B", "k", "w", g));
    EXPECT_EQ(ReadFileBytes(g), "[A]\r\nk=v\r\n\r\n[B]\r\nk=w\r\n");
}

TEST_F(IniFileTest, FileIsCreatedWhenItsFolderExists)
{
    // The first write creates the file with LF ends and no BOM. The second adds its section after
    // a blank line, as in any existing file.
    ASSERT_TRUE(WritePrivateProfileString("LANGUAGE", "LanguageID", "1031", path()));
    ASSERT_TRUE(WritePrivateProfileString("COMM", "Port", "3", path()));
    EXPECT_EQ(ReadFileBytes(path()), "[LANGUAGE]\nLanguageID=1031\n\n[COMM]\nPort=3\n");
    EXPECT_EQ(entries(), QStringList{"HBAPP.INI"});   // no temporary file left behind
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = "[A]\nk=v\n";
    const QString f = file(before);
    // Each case has a line break or a ] in the section, an = or a leading [ in the key, or a name
    // that is empty or only blanks.
    const struct
    {
        const char *section, *key, *value;
    } bad[] = {
        {"A", "k", "two\nlines"}, {"A", "k", "cr\rhere"}, {"A\n[B", "k", "v"}, {"A]x", "k", "v"},
        {"A", "k=x", "v"},        {"A", "[B]", "v"},      {"", "k", "v"},     {"A", "  ", "v"},
    };
    // The system's own number for an invalid argument (EINVAL, ERROR_INVALID_PARAMETER).
    SetLastSystemError(SystemErrorKind::InvalidArgument);
    const int invalid = LastSystemError();
    for (const auto &b : bad) {
        // The error is set to something else before every call, so each refused call must set
        // invalid-argument itself rather than inherit it.
        SetLastSystemError(SystemErrorKind::NotFound);
        EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, f)) << b.section << " " << b.key;
        EXPECT_EQ(LastSystemError(), invalid);
    }
    // No refused write may change the file, not even in part.
    EXPECT_EQ(ReadFileBytes(f), before);
}

TEST_F(IniFileTest, WrittenValuesReadBack)
{
    // A fixed seed makes all 200 rounds the same in every run, so a failing round number can be
    // run again.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> character(0x21, 0x7E);   // no blanks at the ends
    const QString f = file("; keep me\n[OTHER]\nx=1\n");
    for (int round = 0; round < 200; ++round) {
        // Five sections and seven keys make later rounds both overwrite earlier values and add new
        // keys.
        const QString section = QString("S%1").arg(round % 5);
        const QString key = QString("K%1").arg(round % 7);
        QString value;
        const int n = length(random);
        for (int i = 0; i < n; ++i)
            value += QChar(character(random));
        // A value that starts and ends with the same quote would lose that pair on reading, so its
        // last character is chopped until that no longer holds. For example, "ab" becomes "ab with
        // its opening quote kept, and "" becomes a single ".
        while (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value.chop(1);
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, f));
        // Reading back with the names in other cases checks that written names still match without
        // regard to case.
        ASSERT_EQ(read(section.toLower(), key.toUpper(), f), value) << round;
    }
    // The lines before the first written section must survive every rewrite unchanged.
    EXPECT_TRUE(ReadFileBytes(f).startsWith("; keep me\n[OTHER]\nx=1\n"));
    EXPECT_EQ(read("OTHER", "x", f), "1");
}
