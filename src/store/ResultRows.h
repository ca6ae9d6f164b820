#pragma once
// The compact in-memory copy of the result rows that the result view holds.
//
// A million rows must fit in a few hundred megabytes, so a row is not a set of QStrings: it is
// a 48-byte header (row key, the three date-times, null marks, state) plus one packed record
// of its eleven texts in UTF-8, each preceded by its length, in large shared blocks. Texts are
// turned into QStrings only when they are read. Rows are only ever appended; the view makes a
// new copy when it reads the file again.
//
// Row numbers here are storage numbers (the order rows were added), not display positions.

#include "store/ResultLogSchema.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

inline constexpr int kDateSlotCount = 3;
inline constexpr int kTextSlotCount = 11;

// The slot of a table column in the compact row: a date slot for date-time columns, a text
// slot for text columns, -1 otherwise.
inline int DateSlotOf(ResultColumn column)
{
    switch (column) {
    case ResultColumn::fDateTime: return 0;
    case ResultColumn::fRecDate: return 1;
    case ResultColumn::fTransferTime: return 2;
    default: return -1;
    }
}

inline int TextSlotOf(ResultColumn column)
{
    switch (column) {
    case ResultColumn::fDateTime_Txt: return 0;
    case ResultColumn::fRecID_Txt: return 1;
    case ResultColumn::fRecID: return 2;
    case ResultColumn::fHB_Txt: return 3;
    case ResultColumn::fHB_Unit: return 4;
    case ResultColumn::fHB_Flag: return 5;
    case ResultColumn::fHCT_Txt: return 6;
    case ResultColumn::fHCT_Unit: return 7;
    case ResultColumn::fHCT_Flag: return 8;
    case ResultColumn::fHB: return 9;
    case ResultColumn::fHCT: return 10;
    default: return -1;
    }
}

// One row in full form: the row being appended, before it is posted.
struct RowValues
{
    std::array<std::optional<double>, kDateSlotCount> dates;
    std::array<QString, kTextSlotCount> texts;   // a null QString is NULL
};

class ResultRows
{
public:
    // Texts are kept in blocks of blockBytes (a larger text gets a block of its own); a small
    // copy, such as one page of rows, takes small blocks.
    explicit ResultRows(std::size_t blockBytes = std::size_t(1) << 20) : blockSize_(blockBytes) {}
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    std::size_t Size() const { return rows_.size(); }
    void Reserve(std::size_t rows) { rows_.reserve(rows); }

    // Appends a row read from the file. A text whose data() is null is NULL.
    std::size_t AppendStored(std::int64_t id, const std::array<std::optional<double>, kDateSlotCount> &dates,
                             const std::array<std::string_view, kTextSlotCount> &texts);
    // Appends a row that is not in the file yet (no row key); serial names it until it is.
    std::size_t AppendPending(const RowValues &values, std::int64_t serial = 0);
    // A copy of another copy's row, pending or stored, with its key or serial.
    std::size_t AppendCopy(const ResultRows &from, std::size_t row);

    bool IsPending(std::size_t row) const { return rows_[row].pending; }
    // The serial a pending row was appended with.
    std::int64_t PendingSerial(std::size_t row) const { return rows_[row].id; }
    // Gives a pending row the key the database assigned and marks it stored.
    void MarkStored(std::size_t row, std::int64_t id);

    // The row key; nullopt for a pending row.
    std::optional<std::int64_t> Id(std::size_t row) const;
    std::optional<double> Date(std::size_t row, int slot) const;
    // UTF-8 view into the block; data() is null for NULL. Valid while this copy lives.
    std::string_view TextUtf8(std::size_t row, int slot) const;
    // Null QString for NULL.
    QString Text(std::size_t row, int slot) const;

    // Bytes held by headers and text blocks (for the benchmark's report).
    std::size_t MemoryBytes() const;

private:
    struct Row
    {
        const unsigned char *texts;   // packed record in a block
        double dates[kDateSlotCount];
        std::int64_t id;              // the row key; a pending row's serial
        std::uint8_t dateNulls;       // bit i set: date slot i is NULL
        bool pending;
    };

    std::size_t Append(std::int64_t id, const std::array<std::optional<double>, kDateSlotCount> &dates,
                       const std::array<std::string_view, kTextSlotCount> &texts, bool pending);
    unsigned char *Allocate(std::size_t bytes);

    std::vector<Row> rows_;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::size_t blockSize_;
    std::size_t blockBytes_ = 0;
    unsigned char *free_ = nullptr;
    unsigned char *end_ = nullptr;
};

} // namespace store
