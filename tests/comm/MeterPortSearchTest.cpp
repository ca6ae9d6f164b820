/*
 * Checks which lines of a port list MeterPortNumbers turns into port numbers. Each line holds a
 * device name, ##, then data; a line counts only if Silabser, in exactly that case, appears in it
 * and its data after COM, in any case, is a plain number from 1 to 255 with nothing after it,
 * leading zeros allowed. The numbers come back in list order, and a COM before ## is not read.
 */
#include "comm/MeterPortSearch.h"

#include <gtest/gtest.h>

namespace {

// A named case: the list's lines and the numbers expected from them, in order.
struct Case
{
    const char *name;
    QStringList lines;
    std::vector<int> numbers;
};

TEST(MeterPortNumbers, OnlyBridgeLinesWithANumberAfterComCountInListOrder)
{
    const Case cases[] = {
        {"a built-in port then the bridge", {"\\Device\\Serial0##COM1", "\\Device\\Silabser0##COM5"}, {5}},
        {"two bridges, both in order", {"\\Device\\Silabser0##COM5", "\\Device\\Silabser1##COM9"}, {5, 9}},
        {"no number after COM", {"\\Device\\Silabser0##COMX"}, {}},
        {"no COM in the data", {"\\Device\\Silabser0##ttyUSB0"}, {}},
        {"the name is matched with its case", {"\\Device\\silabser0##COM3"}, {}},
        {"no bridge at all", {"\\Device\\Serial0##COM1", "\\Device\\VirtualSerial0##COM7"}, {}},
        {"the number is read after the first COM of the data", {"\\Device\\Silabser0##COM12"}, {12}},
        {"Silabser in the data is enough", {"\\Device\\cdc_acm0##Silabser COM4"}, {4}},
        {"text after the number", {"\\Device\\Silabser0##COM4 "}, {}},
        {"COM in the name before ## does not count", {"\\Device\\SilabserCOM7##COM2"}, {2}},
        {"an empty list", {}, {}},
        {"COM in any letter case, leading zeros", {"\\Device\\Silabser0##com7", "\\Device\\Silabser1##Com008"}, {7, 8}},
        {"only ports 1 to 255",
         {"\\Device\\Silabser0##COM0", "\\Device\\Silabser1##COM256", "\\Device\\Silabser2##COM-3",
          "\\Device\\Silabser3##COM+4", "\\Device\\Silabser4##COM99999999999", "\\Device\\Silabser5##COM255"},
         {255}},
    };
    // The case name is printed with a failure, so the broken rule is named.
    for (const Case &c : cases)
        EXPECT_EQ(MeterPortNumbers(c.lines), c.numbers) << c.name;
}

} // namespace
