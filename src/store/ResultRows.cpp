/*
 * Packs each result row into a fixed header plus one record of its eleven texts, which is carved
 * from large shared blocks. Append sizes the record, takes space from Allocate, writes each text
 * as a varint of length + 1 followed by its UTF-8 bytes, then fills the header and pushes it.
 * Readers walk the record from its start to reach a slot. Pointers into blocks stay valid because
 * blocks are never freed or moved while the copy lives.
 */
#include "store/ResultRows.h"

#include <cstring>

namespace store {

namespace {

// Lengths are stored as LEB128 varints of length + 1; 0 marks NULL.
std::size_t VarintSize(std::uint64_t value)
{
    // One byte per 7 bits. For example, 300 needs 2 bytes, and any value below 128 needs 1.
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

unsigned char *PutVarint(unsigned char *out, std::uint64_t value)
{
    // Low 7 bits go first, and the high bit marks that more bytes follow. For example, 300 is
    // written as 0xAC 0x02.
    while (value >= 0x80) {
        *out++ = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<unsigned char>(value);
    return out;
}

const unsigned char *GetVarint(const unsigned char *in, std::uint64_t *value)
{
    std::uint64_t result = 0;
    int shift = 0;
    // This mirrors PutVarint. It does no bounds check, so the record must have been written by
    // Append.
    while (*in & 0x80) {
        result |= std::uint64_t(*in++ & 0x7f) << shift;
        shift += 7;
    }
    result |= std::uint64_t(*in++) << shift;
    *value = result;
    return in;
}

} // namespace

unsigned char *ResultRows::Allocate(std::size_t bytes)
{
    // A new block is needed when the current one is too short, or when there is none yet.
    if (static_cast<std::size_t>(end_ - free_) < bytes || !free_) {
        // A record larger than a block (a very long text) gets a block of its own.
        const std::size_t size = bytes > blockSize_ / 4 ? bytes : blockSize_;
        blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
        blockBytes_ += size;
        // An oversized block is handed out whole and never becomes the current block, so the free
        // space left in the current block is still used by later rows.
        if (size != blockSize_)
            return blocks_.back().get();
        free_ = blocks_.back().get();
        end_ = free_ + size;
    }
    unsigned char *out = free_;
    free_ += bytes;
    return out;
}

std::size_t ResultRows::Append(std::int64_t id, const std::array<std::optional<double>, kDateSlotCount> &dates,
                               const std::array<std::string_view, kTextSlotCount> &texts, bool pending)
{
    std::size_t bytes = 0;
    for (const std::string_view &text : texts)
        bytes += text.data() ? VarintSize(text.size() + 1) + text.size() : 1;
    unsigned char *record = Allocate(bytes);
    unsigned char *out = record;
    for (const std::string_view &text : texts) {
        if (!text.data()) {
            *out++ = 0;
            continue;
        }
        out = PutVarint(out, text.size() + 1);
        if (!text.empty())
            std::memcpy(out, text.data(), text.size());
        out += text.size();
    }

    // Zero-filling leaves a NULL date slot at 0.0, with only its bit set in dateNulls.
    Row row{};
    row.texts = record;
    row.id = id;
    row.pending = pending;
    for (int i = 0; i < kDateSlotCount; ++i) {
        if (dates[static_cast<std::size_t>(i)])
            row.dates[i] = *dates[static_cast<std::size_t>(i)];
        else
            row.dateNulls |= static_cast<std::uint8_t>(1u << i);
    }
    rows_.push_back(row);
    return rows_.size() - 1;
}

std::size_t ResultRows::AppendStored(std::int64_t id,
                                     const std::array<std::optional<double>, kDateSlotCount> &dates,
                                     const std::array<std::string_view, kTextSlotCount> &texts)
{
    return Append(id, dates, texts, false);
}

std::size_t ResultRows::AppendPending(const RowValues &values, std::int64_t serial)
{
    // The UTF-8 buffers must outlive the string_views until Append has copied their bytes.
    std::array<QByteArray, kTextSlotCount> utf8;
    std::array<std::string_view, kTextSlotCount> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (values.texts[i].isNull())
            continue;
        utf8[i] = values.texts[i].toUtf8();
        // Non-null data even for an empty text, which is not NULL.
        texts[i] = std::string_view(utf8[i].isEmpty() ? "" : utf8[i].constData(),
                                    static_cast<std::size_t>(utf8[i].size()));
    }
    return Append(serial, values.dates, texts, true);
}

std::size_t ResultRows::AppendCopy(const ResultRows &from, std::size_t row)
{
    std::array<std::optional<double>, kDateSlotCount> dates;
    std::array<std::string_view, kTextSlotCount> texts;
    for (int slot = 0; slot < kDateSlotCount; ++slot)
        dates[static_cast<std::size_t>(slot)] = from.Date(row, slot);
    for (int slot = 0; slot < kTextSlotCount; ++slot)
        texts[static_cast<std::size_t>(slot)] = from.TextUtf8(row, slot);
    // Append copies the text bytes into this copy's blocks, so the new row does not depend on from
    // outliving it. A pending row keeps its serial.
    return Append(from.rows_[row].id, dates, texts, from.rows_[row].pending);
}

void ResultRows::MarkStored(std::size_t row, std::int64_t id)
{
    // The serial is overwritten: PendingSerial no longer applies after this call.
    rows_[row].id = id;
    rows_[row].pending = false;
}

std::optional<std::int64_t> ResultRows::Id(std::size_t row) const
{
    if (rows_[row].pending)
        return std::nullopt;
    return rows_[row].id;
}

std::optional<double> ResultRows::Date(std::size_t row, int slot) const
{
    const Row &r = rows_[row];
    if (r.dateNulls & (1u << slot))
        return std::nullopt;
    return r.dates[slot];
}

std::string_view ResultRows::TextUtf8(std::size_t row, int slot) const
{
    const unsigned char *in = rows_[row].texts;
    std::uint64_t length = 0;
    // Each earlier slot is skipped by its stored length minus one. A NULL slot (0) has no bytes
    // after its mark.
    for (int i = 0;; ++i) {
        in = GetVarint(in, &length);
        if (i == slot)
            break;
        if (length > 0)
            in += length - 1;
    }
    if (length == 0)
        return {};
    return std::string_view(reinterpret_cast<const char *>(in), static_cast<std::size_t>(length - 1));
}

QString ResultRows::Text(std::size_t row, int slot) const
{
    const std::string_view utf8 = TextUtf8(row, slot);
    // A null view is NULL, and a non-null empty view is "". Both are kept apart here.
    if (!utf8.data())
        return QString();
    if (utf8.empty())
        return QStringLiteral("");
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::size_t ResultRows::MemoryBytes() const
{
    // This counts reserved headers, not only used ones, and includes oversized blocks.
    return rows_.capacity() * sizeof(Row) + blockBytes_;
}

} // namespace store
