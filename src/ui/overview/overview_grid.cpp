/*
 * Shows a list of photos as a grid of thumbnail cells, scrolled by rows, with an outline on the
 * current cell. setPhotos takes the list, keeps the current photo by its path and hands the paths
 * to the ThumbnailLoader with the picture area's size in device pixels. requestVisible asks for
 * the cells on screen plus some ahead, and each thumbnailReady repaints just its own cell. Keys,
 * the wheel and clicks move the current cell through moveCurrent, which emits currentChanged;
 * setCurrent scrolls the current cell into view. Look-alike groups are drawn as bands along the
 * tops of their cells.
 */
#include "ui/overview/overview_grid.h"

#include "files/files.h"
#include "files/text_display.h"
#include "picture/thumbnail_loader.h"
#include "picture/thumbnail_store.h"
#include "ui/canvas/mark_heart.h"
#include "ui/overview/overview_grid_accessible.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace selvana::ui
{

namespace
{

// 1920 pixels give six columns; wider screens get more columns of about the same width. The
// rows are as many as fit cells of about 4:3 (room for a landscape photo and its number), then
// stretched to fill the height: a screen shows whole cells only, with no band left empty.
constexpr int minimumColumns = 6;
// The column count is the width over this, but never under minimumColumns: 2560 pixels give 8
// columns, 1920 give 6, and 1280 still give 6.
constexpr int preferredCellWidth = 320;
constexpr double cellAspect = 0.75; // height per width
constexpr int cellPadding = 6;      // between the cell's edge and its picture: room for the outline
constexpr int outlineWidth = 4;     // drawn inside the padding
constexpr int labelPixelSize = 18;
const char *const markedBadge = "已选";
const char *const unshowableCaption = "无法显示";

const QColor background = Qt::black;
const QColor placeholder(38, 38, 38);
const QColor lightText(235, 235, 235);
const QColor labelBacking(0, 0, 0, 180);
const QColor badgeBacking(200, 20, 20);
// Also handed out by groupBandColour, so other views can draw groups in the same colour.
const QColor bandColour(0, 115, 150); // light text on it reads (contrast above 4.5)

QFont labelFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(labelPixelSize);
    font.setBold(true);
    return font;
}

// Text on a backing of its own, so it reads on any photo; `corner` is where the backing sits.
void drawBackedText(QPainter &painter, const QString &text, QPoint corner, Qt::Corner at,
                    const QColor &backing, bool framed)
{
    QRect box = painter.fontMetrics().boundingRect(text).adjusted(-5, -2, 5, 2);
    box.moveTopLeft(QPoint(0, 0));
    switch (at) {
    case Qt::TopRightCorner:
        box.moveTopRight(corner);
        break;
    case Qt::BottomLeftCorner:
        box.moveBottomLeft(corner);
        break;
    case Qt::BottomRightCorner:
        box.moveBottomRight(corner);
        break;
    default:
        box.moveTopLeft(corner);
        break;
    }
    painter.fillRect(box, backing);
    if (framed) {
        painter.setPen(QPen(lightText, 1));
        // Shrunk by one pixel so the 1-pixel frame, which covers the rectangle's right and bottom
        // edges plus one, stays inside the filled backing.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    painter.setPen(lightText);
    painter.drawText(box, Qt::AlignCenter, text);
}

// Where a picture of `size` (any scale) stands in `area`: as large as fits, centred.
QRect fittedRect(QSize size, QRect area)
{
    // An empty size cannot be scaled, so the picture takes the whole area.
    if (size.isEmpty())
        return area;
    QSize drawn = size.scaled(area.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), drawn);
    rect.moveCenter(area.center());
    return rect;
}

} // namespace

OverviewGrid::OverviewGrid(const std::string &photoRoot, QWidget *parent)
    : QWidget(parent), thumbnails_(new picture::ThumbnailLoader(photoRoot, this))
{
    installOverviewGridAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, lightText);
    setPalette(p);
    // cellRect is empty for an index outside the list, so a thumbnail that arrives for a photo no
    // longer listed repaints nothing.
    connect(thumbnails_, &picture::ThumbnailLoader::thumbnailReady, this,
            [this](int index) { update(cellRect(index)); });
}

OverviewGrid::~OverviewGrid() = default;

QColor OverviewGrid::groupBandColour()
{
    return bandColour;
}

QString OverviewGrid::groupTag(int count)
{
    return QString::number(count) + QString::fromUtf8("张");
}

void OverviewGrid::setGroups(std::vector<picture::LookAlikeGroup> groups)
{
    // An unchanged list of groups causes no repaint.
    if (groups == groups_)
        return;
    groups_ = std::move(groups);
    update();
}

QColor OverviewGrid::outlineColour()
{
    return QColor(255, 190, 0);
}

namespace
{

// The grid's cells for an area of `size`: about preferredCellWidth wide, as many rows of about
// cellAspect as fit, stretched to fill the height.
int columnsFor(int width)
{
    return std::max(minimumColumns, width / preferredCellWidth);
}

int rowsFor(QSize size)
{
    int cellWidth = std::max(1, size.width() / columnsFor(size.width()));
    // At 1920×1080: 6 columns, each 320 wide; 320 × 0.75 = 240, and 1080 / 240 = 4.5 rounds to 5
    // rows, so cellSizeFor gives cells of 320×216.
    return std::max(1, int(std::lround(size.height() / (cellWidth * cellAspect))));
}

QSize cellSizeFor(QSize size)
{
    return QSize(std::max(1, size.width() / columnsFor(size.width())),
                 std::max(1, size.height() / rowsFor(size)));
}

} // namespace

int OverviewGrid::thumbnailFlavourFor(QSize size, qreal pixelRatio)
{
    QSize cell = cellSizeFor(size);
    // The longest side of the cell less the padding on both sides, in device pixels: a 320×216
    // cell at pixel ratio 2 asks for flavour 616.
    int area = std::max(1, std::max(cell.width(), cell.height()) - 2 * cellPadding);
    return picture::ThumbnailStore::flavourFor(int(std::lround(area * pixelRatio)));
}

int OverviewGrid::cellsPerScreen(QSize size)
{
    return columnsFor(size.width()) * rowsFor(size);
}

int OverviewGrid::columnCount() const
{
    return columnsFor(width());
}

int OverviewGrid::rowsPerScreen() const
{
    return rowsFor(size());
}

QSize OverviewGrid::cellSize() const
{
    return cellSizeFor(size());
}

int OverviewGrid::rowCount() const
{
    int columns = columnCount();
    // Rounded up: 13 photos in 6 columns take 3 rows, the last row holding one photo.
    return (int(photos_.size()) + columns - 1) / columns;
}

// Whole rows only: the last screen ends with the last row at the bottom of a full screen.
int OverviewGrid::maxScroll() const
{
    // With 13 photos (3 rows) and 5 rows per screen, nothing scrolls and this is 0.
    return std::max(0, rowCount() - rowsPerScreen()) * cellSize().height();
}

QRect OverviewGrid::cellRect(int index) const
{
    if (index < 0 || size_t(index) >= photos_.size())
        return {};
    int columns = columnCount();
    QSize cell = cellSize();
    // Integer division leaves some pixels unused: at 1925 wide, 6 cells of 320 leave 5, so the
    // grid starts at x = 2.
    int left = (width() - columns * cell.width()) / 2; // the pixels left over, on both sides
    return QRect(left + index % columns * cell.width(), index / columns * cell.height() - scroll_,
                 cell.width(), cell.height());
}

int OverviewGrid::cellAt(QPoint position) const
{
    int columns = columnCount();
    QSize cell = cellSize();
    int x = position.x() - (width() - columns * cell.width()) / 2, y = position.y() + scroll_;
    if (x < 0 || y < 0 || x >= columns * cell.width())
        return -1;
    // A point in the last row past its final photo gives an index beyond the list, which is then
    // answered with -1.
    int index = y / cell.height() * columns + x / cell.width();
    return size_t(index) < photos_.size() ? index : -1;
}

std::vector<int> OverviewGrid::visibleCells() const
{
    std::vector<int> cells;
    if (photos_.empty() || height() <= 0)
        return cells;
    int columns = columnCount(), side = cellSize().height();
    // The first visible row is scroll_ divided by the row height, rounded down, so a row that is
    // partly scrolled off counts as visible.
    int first = scroll_ / side * columns;
    int last = std::min(int(photos_.size()) - 1, first + rowsPerScreen() * columns - 1);
    for (int i = first; i <= last; ++i)
        cells.push_back(i);
    return cells;
}

QRect OverviewGrid::pictureArea(QRect cell) const
{
    return cell.adjusted(cellPadding, cellPadding, -cellPadding, -cellPadding);
}

QSize OverviewGrid::pictureAreaInPixels() const
{
    QSize area = pictureArea(QRect(QPoint(0, 0), cellSize())).size();
    qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio)));
}

void OverviewGrid::setPhotos(std::vector<OverviewPhoto> photos)
{
    // The current photo is remembered by its path, so it stays current if the new list moves it;
    // if it is gone, its old index is kept, clamped to the new list.
    std::string currentPath =
        current_ >= 0 && size_t(current_) < photos_.size() ? photos_[size_t(current_)].path : "";
    int place = current_;
    photos_ = std::move(photos);
    auto same = std::find_if(photos_.begin(), photos_.end(),
                             [&](const OverviewPhoto &p) { return p.path == currentPath; });
    if (same != photos_.end())
        place = int(same - photos_.begin());
    reloadThumbnails();
    int previous = current_;
    current_ = photos_.empty() ? -1 : std::clamp(place, 0, int(photos_.size()) - 1);
    scrollTo(scroll_); // the list may have become shorter
    // setCurrent scrolls the current cell into view but does not emit; currentChanged is emitted
    // below only if the index differs from the one before.
    if (current_ >= 0)
        setCurrent(current_);
    if (current_ != previous)
        emit currentChanged(current_);
    update();
}

void OverviewGrid::setCurrent(int index)
{
    if (photos_.empty())
        return;
    index = std::clamp(index, 0, int(photos_.size()) - 1);
    // moved only governs the accessibility announcement; callers decide whether to emit
    // currentChanged.
    bool moved = index != current_;
    current_ = index;
    // Scrolled by whole rows, so that the screen keeps showing whole cells.
    int row = index / columnCount(), rows = rowsPerScreen(), side = cellSize().height();
    // With 5 rows per screen, rows 216 high and scroll 0, row 6 is below the screen, so the scroll
    // becomes (6 − 5 + 1) × 216 = 432 and row 6 is the bottom row.
    if (row * side < scroll_)
        scrollTo(row * side);
    else if (row >= scroll_ / side + rows)
        scrollTo((row - rows + 1) * side);
    update();
    if (moved)
        announceOverviewOutline(*this, current_);
}

QString OverviewGrid::cellText(int index) const
{
    if (index < 0 || size_t(index) >= photos_.size())
        return {};
    const OverviewPhoto &photo = photos_[size_t(index)];
    // The number is 1-based, the same number that is drawn on the cell.
    QString text =
        QString::number(index + 1) + u' ' + files::displayText(files::nameOf(photo.path));
    if (photo.marked)
        text += u' ' + QString::fromUtf8(markedBadge);
    if (photo.favourite)
        text += QStringLiteral(" 候选");
    return text;
}

void OverviewGrid::moveCurrent(int index)
{
    int previous = current_;
    setCurrent(index);
    if (current_ != previous)
        emit currentChanged(current_);
}

void OverviewGrid::scrollTo(int offset)
{
    offset = std::clamp(offset, 0, maxScroll());
    if (offset == scroll_)
        return;
    scroll_ = offset;
    update();
    requestVisible();
}

void OverviewGrid::pageBy(int screens)
{
    if (current_ < 0)
        return;
    int rows = rowsPerScreen();
    scrollTo(scroll_ + screens * rows * cellSize().height());
    // The outline keeps its place on the screen; on the last screen it stops at the last photo.
    int target = current_ + screens * rows * columnCount();
    if (target < 0)
        target = current_ % columnCount();
    moveCurrent(std::min(target, int(photos_.size()) - 1));
}

void OverviewGrid::keepCurrentInView()
{
    if (current_ < 0)
        return;
    int columns = columnCount(), side = cellSize().height();
    int row = current_ / columns;
    // The rows shown whole: with scroll 100, rows 216 high and a height of 1080, firstWhole is 1
    // and lastWhole is 1180 / 216 − 1 = 4.
    int firstWhole = (scroll_ + side - 1) / side, lastWhole = (scroll_ + height()) / side - 1;
    // A window shorter than one row still yields one row to move to.
    lastWhole = std::max(firstWhole, lastWhole);
    int target = std::clamp(row, firstWhole, lastWhole);
    if (target == row)
        return;
    int previous = current_;
    // The current photo keeps its column in the nearest whole row, capped at the last photo when
    // that row is short.
    current_ = std::min(target * columns + current_ % columns, int(photos_.size()) - 1);
    update();
    if (current_ != previous)
        emit currentChanged(current_);
}

void OverviewGrid::reloadThumbnails()
{
    std::vector<std::string> paths;
    paths.reserve(photos_.size());
    for (const OverviewPhoto &photo : photos_)
        paths.push_back(photo.path);
    // Remembered so that resizing and showing reload only when the pixel size of a picture
    // changes.
    loadedArea_ = pictureAreaInPixels();
    thumbnails_->setPhotos(paths, loadedArea_);
    requestVisible();
}

void OverviewGrid::requestVisible()
{
    if (!isVisible())
        return;
    // The visible cells, then a screen below and a row above, so a scroll finds them ready.
    std::vector<int> visible = visibleCells(), ahead;
    if (visible.empty())
        return;
    int first = visible.front(), last = visible.back(), perScreen = int(visible.size());
    // One more screenful of cells after the last visible one, then at most one row before the
    // first, nearest first.
    for (int i = last + 1; i <= last + perScreen && size_t(i) < photos_.size(); ++i)
        ahead.push_back(i);
    for (int i = first - 1; i >= 0 && i >= first - columnCount(); --i)
        ahead.push_back(i);
    thumbnails_->request(visible, ahead);
}

void OverviewGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Still whole rows: the row at the top stays at the top.
    int row = scroll_ / rowHeight_;
    rowHeight_ = cellSize().height();
    scroll_ = std::clamp(row * rowHeight_, 0, maxScroll());
    if (pictureAreaInPixels() != loadedArea_)
        reloadThumbnails();
    else
        requestVisible();
    // Keeps the outline on screen after the number of rows per screen changed.
    if (current_ >= 0)
        setCurrent(current_);
}

void OverviewGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (pictureAreaInPixels() != loadedArea_)
        reloadThumbnails(); // the screen's pixel ratio is known once shown
    else
        requestVisible();
}

void OverviewGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(labelFont());
    for (int index : visibleCells())
        if (event->rect().intersects(cellRect(index)))
            paintCell(painter, index);
    if (current_ >= 0) {
        // The 4-pixel pen is centred on the rectangle's line, so the rectangle is inset by 1 plus
        // half the width, which keeps the whole stroke inside the 6-pixel padding.
        QRect outline = cellRect(current_).adjusted(1, 1, -1, -1);
        painter.setPen(
            QPen(outlineColour(), outlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        int half = outlineWidth / 2;
        painter.drawRect(outline.adjusted(half, half, -half, -half));
    }
}

void OverviewGrid::paintCell(QPainter &painter, int index)
{
    QRect area = pictureArea(cellRect(index));
    picture::ThumbnailLoader::Thumbnail thumbnail = thumbnails_->thumbnail(index);
    QRect picture = area;
    if (!thumbnail.image.isNull()) {
        picture = fittedRect(thumbnail.image.size(), area);
        painter.drawImage(QRectF(picture), thumbnail.image);
    } else {
        painter.fillRect(area, placeholder);
        if (thumbnail.unshowable) {
            painter.setPen(lightText);
            painter.drawText(area, Qt::AlignCenter, QString::fromUtf8(unshowableCaption));
        }
    }
    // Placed at the corner of the fitted picture, not of the cell, so the number sits on the photo
    // itself.
    drawBackedText(painter, QString::number(index + 1), picture.bottomLeft(), Qt::BottomLeftCorner,
                   labelBacking, false);
    paintGroupBand(painter, index, picture);
    if (photos_[size_t(index)].marked)
        drawBackedText(painter, QString::fromUtf8(markedBadge), picture.topRight(),
                       Qt::TopRightCorner, badgeBacking, true);
    if (photos_[size_t(index)].favourite) {
        // One sixth of the picture's width, kept between 16 and 40: a picture 300 wide gets 40
        // (50, clamped), one 60 wide gets 16.
        int side = std::clamp(picture.width() / 6, 16, 40);
        paintMarkHeart(painter, QRectF(picture.left() + 4, picture.top() + 4, side, side));
    }
}

// The band runs along the top of the group's cells, across the gaps between them, from the
// first picture's left edge to the last one's right edge.
void OverviewGrid::paintGroupBand(QPainter &painter, int index, QRect picture)
{
    // The first group that holds this index decides the band.
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const picture::LookAlikeGroup &g) { return g.holds(index); });
    if (group == groups_.end())
        return;
    QRect cell = cellRect(index);
    // The band fills the top padding. It spans the full cell width so that neighbouring cells join
    // across the gaps, and is trimmed to the picture edges only at the group's first and last
    // cells.
    QRect band(cell.left(), cell.top(), cell.width(), cellPadding);
    if (index == group->first)
        band.setLeft(cell.left() + cellPadding);
    if (index == group->first + group->count - 1)
        band.setRight(cell.right() - cellPadding);
    painter.fillRect(band, bandColour);
    if (index == group->first) {
        // bottomRight of a QRect is one pixel inside its edge, so adding (1, 1) puts the tag's
        // corner on the picture's true corner.
        drawBackedText(painter, groupTag(group->count), picture.bottomRight() + QPoint(1, 1),
                       Qt::BottomRightCorner, bandColour, false);
    }
}

void OverviewGrid::keyPressEvent(QKeyEvent *event)
{
    int columns = columnCount();
    bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrent(current_ - 1);
        break;
    case Qt::Key_Right:
        moveCurrent(current_ + 1);
        break;
    case Qt::Key_Up:
        // On the top row Up does nothing.
        if (current_ >= columns)
            moveCurrent(current_ - columns);
        break;
    case Qt::Key_Down:
        // From the row above the last, Down reaches the last photo even when the column is
        // shorter there.
        if (current_ / columns < rowCount() - 1)
            moveCurrent(current_ + columns);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        pageBy(event->key() == Qt::Key_PageDown ? 1 : -1);
        break;
    case Qt::Key_Home:
        moveCurrent(0);
        break;
    case Qt::Key_End:
        moveCurrent(int(photos_.size()) - 1);
        break;
    case Qt::Key_G:
    case Qt::Key_Escape:
        emit closeRequested();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0)
            emit selectRequested(current_);
        break;
    case Qt::Key_Delete:
        if (current_ >= 0)
            emit deleteRequested(current_);
        break;
    case Qt::Key_Backspace:
        emit undoRequested();
        break;
    // Only Ctrl+Z undoes; a plain Z is passed on to the base class like any key not handled here.
    case Qt::Key_Z:
        if (!control) {
            QWidget::keyPressEvent(event);
            return;
        }
        emit undoRequested();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys handled here are accepted so that they do not reach the parent.
    event->accept();
}

void OverviewGrid::wheelEvent(QWheelEvent *event)
{
    // One notch (120) scrolls a row; finer wheels and touchpads add up to it.
    wheelRest_ += event->angleDelta().y();
    // A positive delta scrolls up. Three touchpad steps of 50 add up to 150, which is one row with
    // 30 left over; −130 gives −1 row with −10 left over, since the division truncates toward
    // zero.
    int rows = wheelRest_ / 120;
    wheelRest_ -= rows * 120;
    if (rows != 0) {
        scrollTo(scroll_ - rows * cellSize().height());
        // After a wheel scroll the outline is moved onto a row shown whole, not the view back to
        // the outline.
        keepCurrentInView();
    }
    event->accept();
}

void OverviewGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    int index = cellAt(event->position().toPoint());
    // A click in the side margins or past the last photo does nothing.
    if (index < 0)
        return;
    moveCurrent(index);
    // activated is emitted on every left click on a photo, even when that photo was already
    // current.
    emit activated(index);
}

} // namespace selvana::ui
