/*
 * Lets Qt's accessibility read the overview grid, whose cells are only painted. A factory,
 * installed once, gives each OverviewGrid a GridAccessible, whose children are the cells visible
 * now, counted in reading order. Each cell's interface is made at first request, registered with
 * Qt by id and remembered by its place in the list. A cell's answers are read from the grid at
 * every call through a guarded pointer. announceOverviewOutline raises a Focus event that names
 * the outlined cell by its position among the visible cells.
 */
#include "ui/overview/overview_grid_accessible.h"

#include "ui/overview/overview_grid.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <algorithm>
#include <map>
#include <mutex>

namespace selvana::ui
{

namespace
{

// One cell, by its place in the grid's list: read afresh from the grid at every question, so a
// changed list or a scroll needs no bookkeeping here.
class CellAccessible : public QAccessibleInterface
{
  public:
    CellAccessible(OverviewGrid *grid, int index) : grid_(grid), index_(index) {}

    // The size_t cast turns a negative index into a huge one, so it fails the bound. A grid that
    // was destroyed leaves the QPointer null, and the cell then answers as invalid.
    bool isValid() const override { return grid_ && size_t(index_) < grid_->photos().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(grid_.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        // Only the Name is answered; every other kind of text, and any text of an invalid cell, is
        // empty.
        return kind == QAccessible::Name && isValid() ? grid_->cellText(index_) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect cell = grid_->cellRect(index_);
        // cellRect is in the grid's scrolled widget coordinates, and accessibility wants screen
        // coordinates, so only the corner is mapped.
        return QRect(grid_->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        std::vector<int> visible = grid_->visibleCells();
        state.focusable = state.selectable = true;
        // A cell scrolled out of the screen is both invisible and offscreen. childCount never
        // lists it, but an interface already handed out can still be asked.
        state.invisible = std::find(visible.begin(), visible.end(), index_) == visible.end();
        state.offscreen = state.invisible;
        state.selected = grid_->current() == index_;
        state.focused = state.selected && grid_->hasFocus();
        return state;
    }
    int index() const { return index_; }

  private:
    QPointer<OverviewGrid> grid_;
    int index_;
};

// The grid: a list whose children are the cells on the screen, in reading order.
class GridAccessible : public QAccessibleWidget
{
  public:
    explicit GridAccessible(OverviewGrid *grid) : QAccessibleWidget(grid, QAccessible::List) {}
    ~GridAccessible() override
    {
        for (const auto &[index, id] : cells_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(grid()->visibleCells().size()); }
    QAccessibleInterface *child(int n) const override
    {
        std::vector<int> visible = grid()->visibleCells();
        // `n` counts the visible cells, not the list. With cells 12 to 23 on screen, child(0) is
        // cell 12 and child(12) is null.
        return n >= 0 && size_t(n) < visible.size() ? cell(visible[size_t(n)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *item = dynamic_cast<const CellAccessible *>(child);
        if (!item)
            return -1;
        std::vector<int> visible = grid()->visibleCells();
        auto at = std::find(visible.begin(), visible.end(), item->index());
        return at == visible.end() ? -1 : int(at - visible.begin());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Qt asks with screen coordinates, and cellAt wants widget ones.
        int index = grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y)));
        return index < 0 ? nullptr : cell(index);
    }
    QAccessibleInterface *focusChild() const override
    {
        return grid()->hasFocus() && grid()->current() >= 0 ? cell(grid()->current()) : nullptr;
    }

  private:
    OverviewGrid *grid() const { return static_cast<OverviewGrid *>(widget()); }
    // Qt's accessibility keeps interfaces by id: one per cell asked about, kept with the grid's.
    QAccessibleInterface *cell(int index) const
    {
        // Qt may have deleted a registered interface, and a dead id then yields null. In that case
        // a fresh interface is made and replaces the map's id.
        if (auto known = cells_.find(index); known != cells_.end())
            if (QAccessibleInterface *item = QAccessible::accessibleInterface(known->second))
                return item;
        auto *item = new CellAccessible(grid(), index);
        cells_[index] = QAccessible::registerAccessibleInterface(item);
        return item;
    }
    // mutable because cell() is called from const overrides.
    mutable std::map<int, QAccessible::Id> cells_;
};

QAccessibleInterface *gridAccessible(const QString &, QObject *object)
{
    auto *grid = qobject_cast<OverviewGrid *>(object);
    // A null answer for any other object lets Qt try its other factories.
    return grid ? new GridAccessible(grid) : nullptr;
}

} // namespace

void installOverviewGridAccessibility()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(gridAccessible); });
}

void announceOverviewOutline(OverviewGrid &grid, int index)
{
    // Nothing is sent while no assistive tool listens, or while the grid lacks the keyboard.
    if (!QAccessible::isActive() || !grid.hasFocus())
        return;
    std::vector<int> visible = grid.visibleCells();
    auto at = std::find(visible.begin(), visible.end(), index);
    if (at == visible.end())
        return;
    QAccessibleEvent focus(&grid, QAccessible::Focus);
    // The child number is the same visible-cell position child() uses. An outline on a cell off
    // the screen is not announced.
    focus.setChild(int(at - visible.begin()));
    QAccessible::updateAccessibility(&focus);
}

} // namespace selvana::ui
