/*
 * Feeds the exporters from a result view through the ExportSource interface, as columns, a record
 * walk and cell values. It can be built from a grid, taking the columns in on-screen order with
 * their titles and hidden state, or from a list of field names, each of which must exist in the
 * view. columns_ and viewColumns_ run in parallel: export column i reads view column
 * viewColumns_[i], or nothing when that is -1. Cell reads always use the view's current row, so a
 * caller moves with First, Next or MoveTo and then reads.
 */
#include "ui/GridExportSource.h"

#include "store/ResultLogModel.h"
#include "store/ResultLogSchema.h"
#include "store/ResultView.h"
#include "ui/TDBGrid.h"
#include "ui/TDBGridColumnsModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <stdexcept>

Q_DECLARE_METATYPE(store::ResultView::Bookmark)

namespace {

store::ResultView &ViewOf(TDBGrid &grid)
{
    // A grid without a data source has no view to read, so construction stops here.
    if (!grid.DataSource())
        throw std::logic_error("GridExportSource: the grid has no data source");
    return grid.DataSource()->View();
}

ExportFieldKind KindOfViewColumn(int viewColumn)
{
    switch (store::ColumnInfoOf(static_cast<store::ResultColumn>(viewColumn)).kind) {
    case store::ColumnKind::AutoId:
        return ExportFieldKind::Integer;
    case store::ColumnKind::DateTime:
        // Date-times get no number or text kind; the exporter decides how to write them.
        return ExportFieldKind::Other;
    case store::ColumnKind::Text:
    case store::ColumnKind::Calculated:
        return ExportFieldKind::Text;
    }
    // Reached only for a kind value outside the listed cases.
    return ExportFieldKind::Other;
}

bool IsViewColumn(int column)
{
    return column >= 0 && column < store::kViewColumnCount;
}

} // namespace

GridExportSource::GridExportSource(TDBGrid &grid) : grid_(&grid), view_(ViewOf(grid))
{
    const QHeaderView &header = *grid.horizontalHeader();
    const int count = grid.ColumnCount();
    // Walks visual positions, so the export order is what the user sees; if visual 0 shows logical
    // column 2, export column 0 reads logical 2.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header.logicalIndex(visual);
        if (logical < 0 || logical >= count)
            continue;
        const TColumn &column = grid.Column(logical);
        // A field the data source lacks shows nothing in the grid: export it as unbound.
        const int viewColumn = grid.ColumnsModel()->SourceColumn(logical);
        ExportColumn exported;
        exported.title = column.Title;
        // Hidden columns are still listed, only marked invisible.
        exported.visible = !grid.isColumnHidden(logical);
        if (IsViewColumn(viewColumn)) {
            exported.fieldName = column.FieldName;
            exported.kind = KindOfViewColumn(viewColumn);
        }
        columns_.push_back(exported);
        // Kept parallel to columns_, with -1 for a field the view lacks.
        viewColumns_.push_back(IsViewColumn(viewColumn) ? viewColumn : -1);
    }
}

GridExportSource::GridExportSource(store::ResultView &view, const QStringList &fieldNames)
    : view_(view)
{
    for (const QString &name : fieldNames) {
        const int viewColumn = store::FindViewColumn(name);
        // Unlike the grid case, an unknown name is an error here rather than an unbound column.
        if (!IsViewColumn(viewColumn))
            throw std::invalid_argument("GridExportSource: the result view has no field "
                                        + name.toStdString());
        ExportColumn exported;
        exported.title = name;
        exported.fieldName = name;
        exported.kind = KindOfViewColumn(viewColumn);
        columns_.push_back(exported);
        viewColumns_.push_back(viewColumn);
    }
}

bool GridExportSource::ShowsTitleRow() const
{
    // Only a grid whose options include dgTitles shows a title row.
    return grid_ && (grid_->Options() & TDBGrid::dgTitles) != 0;
}

void GridExportSource::SuspendDisplayUpdates()
{
    view_.DisableDisplayUpdates();
}

void GridExportSource::ResumeDisplayUpdates()
{
    view_.EnableDisplayUpdates();
}

ExportSource::Bookmark GridExportSource::CurrentPosition() const
{
    return QVariant::fromValue(view_.GetBookmark());
}

void GridExportSource::MoveTo(const Bookmark &position)
{
    if (!position.canConvert<store::ResultView::Bookmark>())
        return;
    const auto bookmark = position.value<store::ResultView::Bookmark>();
    // A position of another type, an empty bookmark, or one the view no longer accepts leaves the
    // current row where it is.
    if (!bookmark.IsEmpty() && view_.BookmarkValid(bookmark))
        view_.GotoBookmark(bookmark);
}

void GridExportSource::SortByStorageOrder()
{
    view_.SetSort(QStringLiteral("fID"));
}

int GridExportSource::RecordCount() const
{
    return view_.RecordCount();
}

int GridExportSource::RecordNumber() const
{
    // RecNo counts from 0, so row 0 is record 1, and no current row (-1) gives 0.
    return view_.RecNo() + 1;
}

void GridExportSource::First()
{
    view_.First();
}

void GridExportSource::Next()
{
    view_.Next();
}

bool GridExportSource::AtEnd() const
{
    // A view with no current row (RecNo -1) also counts as finished, so a walk over an empty view
    // stops at once.
    return view_.Eof() || view_.RecNo() < 0;
}

std::vector<ExportSource::Bookmark> GridExportSource::SelectedRows() const
{
    std::vector<Bookmark> rows;
    if (!grid_ || !grid_->selectionModel())
        return rows;
    const QModelIndexList selected = grid_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return rows;
    // The view hands out bookmarks for its current row only: visit each selected row with the
    // display held still, then go back.
    view_.DisableDisplayUpdates();
    // Taken after display updates stop, so that the return trip at the end is not painted either.
    const store::ResultView::Bookmark current = view_.GetBookmark();
    try {
        for (const QModelIndex &index : selected) {
            if (view_.MoveTo(index.row()))
                rows.push_back(QVariant::fromValue(view_.GetBookmark()));
        }
    } catch (...) {
        if (!current.IsEmpty())
            view_.GotoBookmark(current);
        view_.EnableDisplayUpdates();
        throw;
    }
    if (!current.IsEmpty())
        view_.GotoBookmark(current);
    view_.EnableDisplayUpdates();
    return rows;
}

int GridExportSource::ViewColumn(int column) const
{
    // A column outside 0 .. columns-1 throws rather than reading past the list.
    if (column < 0 || column >= static_cast<int>(viewColumns_.size()))
        throw std::out_of_range("GridExportSource: no such column");
    return viewColumns_[static_cast<std::size_t>(column)];
}

QVariant GridExportSource::Value(int column) const
{
    const int viewColumn = ViewColumn(column);
    if (viewColumn < 0)
        return QVariant();
    const QVariant value = view_.Value(view_.RecNo(), viewColumn);
    // A row of a damaged file that the grid shows empty must not be written as empty.
    if (!value.isValid())
        view_.CheckReadable(view_.RecNo());
    return value;
}

QString GridExportSource::DisplayText(int column) const
{
    const int viewColumn = ViewColumn(column);
    if (viewColumn < 0)
        return QString();
    // The text the grid's data source hands the grid for this cell.
    const QString text = view_.Text(view_.RecNo(), viewColumn);
    if (text.isEmpty())
        view_.CheckReadable(view_.RecNo());
    return text;
}

bool GridExportSource::IsNull(int column) const
{
    const QVariant value = Value(column);
    // Unbound columns and unreadable values count as null along with real nulls.
    return !value.isValid() || value.isNull();
}

std::int32_t GridExportSource::IntegerValue(int column) const
{
    // Read through a 64-bit conversion; a null value gives 0.
    return static_cast<std::int32_t>(Value(column).toLongLong());
}

double GridExportSource::FloatValue(int column) const
{
    return Value(column).toDouble();
}
