/*
 * Shows a set of look-alike shots as tiles side by side, each tile a PhotoCanvas with a name label
 * and a hidden "sharpest" mark. The set is either the window of a burst around the shown photo
 * (open) or a list of names given by the caller (openChosen). Both paths fill names_ and focus_
 * and then go through showTiles. The focused tile is kept equal to the session's shown photo
 * through showOverviewEntry, so the window's own commands act on it. followSession refreshes the
 * names, pick state and pictures whenever the session changes, except while acting_ is set.
 */
#include "ui/group/group_view.h"

#include "catalogue/station_session.h"
#include "picture/look_alike_grouper.h"
#include "ui/canvas/canvas_pictures.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/station_colours.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace selvana::ui
{

namespace
{

constexpr int outlineWidth = 4;
// With outlineWidth 4 this gives 12, which fits the 4-pixel focus outline of each neighbour plus 4
// pixels of space.
constexpr int gap = 2 * outlineWidth + 4; // between tiles: room for the focus outline
constexpr int nameHeight = 30;
constexpr int namePixelSize = 20;
const QColor nameText(235, 235, 235);
const QColor markBacking(0, 115, 150);

// Bold, centred and hidden; layOutTiles decides when it is shown.
QLabel *makeLabel(QWidget *parent, int pixelSize)
{
    auto *label = new QLabel(parent);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

} // namespace

GroupView::GroupView(catalogue::StationSession &session, CanvasPictures &pictures,
                     picture::LookAlikeGrouper &lookAlikes, CellPictures cellPictures,
                     QWidget *parent)
    : QWidget(parent), session_(session), pictures_(pictures), lookAlikes_(lookAlikes),
      cellPictures_(std::move(cellPictures))
{
    setObjectName(QString::fromUtf8(mainWindow::groupView.name));
    hide();
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, nameText);
    setPalette(p);
    // Collected so the canvases can be paired with one another once all of them exist.
    std::vector<PhotoCanvas *> canvases;
    // All maxTiles tiles are created once. A smaller set only hides the tiles it does not use.
    for (int i = 0; i < maxTiles; ++i) {
        Tile tile{new PhotoCanvas(this), makeLabel(this, namePixelSize), makeLabel(this, 16)};
        tile.canvas->hide();
        tile.sharpest->setText(QString::fromUtf8(sharpestMark));
        tile.sharpest->setAutoFillBackground(true);
        QPalette mark = tile.sharpest->palette();
        mark.setColor(QPalette::Window, markBacking);
        mark.setColor(QPalette::WindowText, nameText);
        tile.sharpest->setPalette(mark);
        // Clicking a tile focuses it, which also makes the session show that shot.
        connect(tile.canvas, &PhotoCanvas::leftPressed, this, [this, i] { moveFocus(i); });
        tiles_.push_back(tile);
        canvases.push_back(tile.canvas);
    }
    connect(&lookAlikes_, &picture::LookAlikeGrouper::groupsChanged, this,
            &GroupView::followSharpestMark);
    // Every tile zooms and pans with all the others.
    for (PhotoCanvas *canvas : canvases) {
        // Every canvas except this one, so that no canvas is its own partner.
        std::vector<PhotoCanvas *> others;
        std::copy_if(canvases.begin(), canvases.end(), std::back_inserter(others),
                     [&](PhotoCanvas *other) { return other != canvas; });
        canvas->setPartners(others);
    }
    using catalogue::StationSession;
    connect(&session_, &StationSession::changed, this, &GroupView::followSession);
}

// Up to 3 tiles share one row; more are split over two rows. For example, count 5 at 1000×600
// gives 3 columns of width (988/3)−12 = 317 and 2 rows of height 294−12 = 282. Tile 4 is then at
// column 1, row 1, with its corner at (341, 306).
QRect GroupView::tileGeometry(QSize size, int count, int index)
{
    int columns = count <= 3 ? count : (count + 1) / 2, rows = count <= 3 ? 1 : 2;
    int width = (size.width() - gap) / columns - gap, height = (size.height() - gap) / rows - gap;
    return QRect(gap + index % columns * (width + gap), gap + index / columns * (height + gap),
                 width, height);
}

bool GroupView::isOpen() const
{
    return isVisible();
}

bool GroupView::open(QRect area)
{
    catalogue::Overview overview = session_.overview();
    std::optional<picture::LookAlikeGroup> group =
        overview.shown < 0 ? std::nullopt : lookAlikes_.groupOf(overview.shown);
    // This refuses a group that reaches past the listed entries, as well as no group at all.
    if (!group || group->first + group->count > int(overview.entries.size())) {
        emit noGroup();
        return false;
    }
    // A burst longer than a screen: the six around the shown shot.
    int count = std::min(group->count, maxTiles);
    // This keeps the window inside the group while centring it on the shown shot. For example,
    // with count 6, a group of entries 10 to 18 and shown entry 18: 18−3 = 15 is clamped to at
    // most 10+9−6 = 13. The tiles then show entries 13 to 18, and focus_ is 5.
    int first =
        std::clamp(overview.shown - count / 2, group->first, group->first + group->count - count);
    names_.clear();
    for (int i = first; i < first + count; ++i)
        names_.push_back(overview.entries[size_t(i)].name);
    // Reset here; followSession fills it in from the overview.
    picked_.assign(names_.size(), false);
    focus_ = overview.shown - first;
    firstEntry_ = first;
    int sharpest = lookAlikes_.sharpestOf(*group);
    // The mark is shown only when the sharpest shot falls inside the window of tiles; otherwise it
    // is −1 and hidden.
    sharpest_ = sharpest >= first && sharpest < first + count ? sharpest - first : -1;
    chosen_ = false;
    showTiles(area);
    return true;
}

bool GroupView::openChosen(QRect area, const std::vector<std::string> &names)
{
    // Between 2 and maxTiles names are accepted. A chosen set has no sharpest mark and does not
    // follow regrouping (chosen_).
    if (names.size() < 2 || names.size() > size_t(maxTiles))
        return false;
    names_ = names;
    picked_.assign(names_.size(), false);
    catalogue::Overview overview = session_.overview();
    std::string shownName =
        overview.shown < 0 ? std::string() : overview.entries[size_t(overview.shown)].name;
    auto shown = std::find(names_.begin(), names_.end(), shownName);
    focus_ = shown == names_.end() ? 0 : int(shown - names_.begin());
    sharpest_ = -1;
    chosen_ = true;
    showTiles(area);
    if (shown == names_.end())
        moveFocus(0); // the focused tile is the shown photo
    return true;
}

// Decode-ahead is assigned before followSession hands out the pictures, so only the focused canvas
// starts a full-resolution decode.
void GroupView::showTiles(QRect area)
{
    setGeometry(area);
    show();
    raise(); // above the canvas and its 已选 marker
    setFocus(Qt::OtherFocusReason);
    decodeAheadOnFocus();
    layOutTiles();
    followSession();
}

bool GroupView::close()
{
    // Fitting one tile fits all of them, because they are partners.
    tiles_[0].canvas->fitPicture(); // the others follow
    hide();
    for (const Tile &tile : tiles_)
        pictures_.showPictureFromFile(tile.canvas, ""); // nothing held for hidden tiles
    names_.clear();
    return false; // the focused shot is the session's shown photo; the canvas was left alone
}

void GroupView::setArea(QRect area)
{
    setGeometry(area);
}

// Linear search by name; returns −1 for a shot no longer listed.
int GroupView::overviewIndex(const std::string &name) const
{
    catalogue::Overview overview = session_.overview();
    auto found = std::find_if(overview.entries.begin(), overview.entries.end(),
                              [&](const catalogue::OverviewEntry &e) { return e.name == name; });
    return found == overview.entries.end() ? -1 : int(found - overview.entries.begin());
}

void GroupView::moveFocus(int tile)
{
    if (names_.empty())
        return;
    // Clamped, so Left on the first tile stays there but still reshows it in the session.
    focus_ = std::clamp(tile, 0, tileCount() - 1);
    decodeAheadOnFocus();
    // A shot that left the list keeps the focus but does not change the session.
    if (int index = overviewIndex(names_[size_t(focus_)]); index >= 0)
        session_.showOverviewEntry(index);
    update();
}

// Only the focused tile decodes its full resolution ahead for a zoom: six at once would hold
// the cores from the tiles' own pictures, and the memory of six camera photos.
void GroupView::decodeAheadOnFocus()
{
    // Every other tile has decode-ahead switched off, which also drops any decode it had started.
    for (int i = 0; i < maxTiles; ++i)
        if (i != focus_)
            tiles_[size_t(i)].canvas->setDecodeAhead(false);
    tiles_[size_t(focus_)].canvas->setDecodeAhead(true);
}

// The window's command acts on the shown photo, then moves on as paging does: the focus and
// the session come back to the shot, so the view stays on it.
void GroupView::pickOrTakeBack(bool pick)
{
    // A focused shot that is already in the wanted state is left alone. Delete on a shot that is
    // not picked therefore does nothing.
    if (names_.empty() || picked_[size_t(focus_)] == pick)
        return;
    // While set, acting_ keeps followSession from running in the middle of the command. Once the
    // signal returns, moveFocus brings the session back to the focused shot, and a single
    // followSession refreshes the tiles.
    acting_ = true;
    if (pick)
        emit selectRequested();
    else
        emit deleteRequested();
    acting_ = false;
    moveFocus(focus_);
    followSession();
}

bool GroupView::commandKey(CommandKey key)
{
    switch (key) {
    case CommandKey::previous:
    case CommandKey::next:
        moveFocus(focus_ + (key == CommandKey::next ? 1 : -1));
        break;
    case CommandKey::select:
        pickOrTakeBack(true);
        break;
    case CommandKey::remove:
        pickOrTakeBack(false); // a shot not picked is never deleted from here
        break;
    // Returning false leaves these commands to the window, which acts on the shown photo (the
    // focused one).
    case CommandKey::mark: // the focused shot is the shown photo: the window marks it
    case CommandKey::markedOnly:
        return false;
    }
    return true;
}

void GroupView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        event->accept();
        return;
    }
    // The station's command keys, when they reach the view as keys of the window.
    const std::pair<int, CommandKey> commands[] = {
        {Qt::Key_Left, CommandKey::previous}, {Qt::Key_Right, CommandKey::next},
        {Qt::Key_Return, CommandKey::select}, {Qt::Key_Enter, CommandKey::select},
        {Qt::Key_Delete, CommandKey::remove},
    };
    // A matched key is consumed; any other key goes on to QWidget.
    for (auto [key, command] : commands)
        if (event->key() == key) {
            commandKey(command);
            event->accept();
            return;
        }
    QWidget::keyPressEvent(event);
}

void GroupView::toggleZoom()
{
    if (!names_.empty())
        tiles_[size_t(focus_)].canvas->toggleZoom(); // the other tiles follow
}

void GroupView::fitPictures()
{
    tiles_[0].canvas->fitPicture(); // the others follow
}

void GroupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutTiles();
}

void GroupView::followSharpestMark()
{
    // Only for bursts. The mark follows regrouping while the view is open.
    if (chosen_ || names_.empty() || !isVisible())
        return;
    int count = tileCount();
    std::optional<picture::LookAlikeGroup> group = lookAlikes_.groupOf(firstEntry_);
    // The group must still contain every tile's entry from firstEntry_ on; otherwise the mark is
    // dropped.
    int sharpest =
        group && group->holds(firstEntry_ + count - 1) ? lookAlikes_.sharpestOf(*group) : -1;
    int tile =
        sharpest >= firstEntry_ && sharpest < firstEntry_ + count ? sharpest - firstEntry_ : -1;
    // An unchanged mark is not updated again.
    if (tile == sharpest_)
        return;
    sharpest_ = tile;
    for (int i = 0; i < count; ++i)
        tiles_[size_t(i)].sharpest->setVisible(i == sharpest_);
}

void GroupView::layOutTiles()
{
    int count = tileCount();
    for (int i = 0; i < maxTiles; ++i) {
        const Tile &tile = tiles_[size_t(i)];
        bool shown = i < count;
        tile.canvas->setVisible(shown);
        tile.name->setVisible(shown);
        tile.sharpest->setVisible(shown && i == sharpest_);
        if (!shown)
            continue;
        QRect room = tileGeometry(size(), count, i);
        // The bottom strip of nameHeight pixels of each tile's room is taken by the name label.
        tile.canvas->setGeometry(room.adjusted(0, 0, 0, -nameHeight));
        tile.name->setGeometry(room.left(), room.bottom() - nameHeight + 1, room.width(),
                               nameHeight);
        // The mark is sized to its text with 12×4 pixels of padding, sits 6 pixels in from the
        // tile's corner, and is raised above the canvas.
        tile.sharpest->adjustSize();
        tile.sharpest->resize(tile.sharpest->width() + 12, tile.sharpest->height() + 4);
        tile.sharpest->move(room.topLeft() + QPoint(6, 6));
        tile.sharpest->raise();
    }
    update();
}

void GroupView::followSession()
{
    // acting_ defers the refresh to pickOrTakeBack, which calls this method itself once the
    // command is done.
    if (!isOpen() || acting_ || names_.empty())
        return;
    catalogue::Overview overview = session_.overview();
    std::vector<std::string> paths; // per tile; "" for a shot no longer listed
    std::vector<int> places;        // per tile: its place in the overview; -1 when not listed
    for (const std::string &name : names_) {
        auto entry =
            std::find_if(overview.entries.begin(), overview.entries.end(),
                         [&](const catalogue::OverviewEntry &e) { return e.name == name; });
        bool listed = entry != overview.entries.end();
        paths.push_back(listed ? entry->path : std::string());
        places.push_back(listed ? int(entry - overview.entries.begin()) : -1);
        // paths.size() − 1 is the index of the current name, so picked_ stays parallel to names_.
        picked_[paths.size() - 1] = listed && entry->pick;
    }
    for (int i = 0; i < tileCount(); ++i) {
        const std::string &name = names_[size_t(i)];
        const Tile &tile = tiles_[size_t(i)];
        QString text = QString::fromUtf8(name.c_str(), int(name.size()));
        tile.name->setAccessibleName(text);
        if (picked_[size_t(i)])
            text += QStringLiteral("  ") + QString::fromUtf8(pickMark);
        tile.name->setText(text);
        QPalette p = tile.name->palette();
        p.setColor(QPalette::WindowText, picked_[size_t(i)] ? selectedMarkerText : nameText);
        tile.name->setPalette(p);
        // Each tile's decode asks for the others' too: the presenter decodes what was asked last.
        const std::string &path = paths[size_t(i)];
        std::vector<std::string> others;
        std::copy_if(paths.begin(), paths.end(), std::back_inserter(others),
                     [&](const std::string &other) { return !other.empty() && other != path; });
        // A tile that already shows this path is skipped, so its decode or zoom is not restarted.
        if (pictures_.showsPhotoOn(tile.canvas, path))
            continue;
        pictures_.showPhoto(tile.canvas, path, others);
        // No stand-in from the file: the overview's cell picture, which cannot zoom, meanwhile.
        if (!tile.canvas->hasPicture() && places[size_t(i)] >= 0 && cellPictures_)
            if (QImage cell = cellPictures_(places[size_t(i)]); !cell.isNull())
                tile.canvas->setPicture(cell, cell.size());
    }
    update();
}

void GroupView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (names_.empty())
        return;
    QPainter painter(this);
    // The focus ring is drawn as a filled rectangle whose inner room is then filled black, which
    // leaves an outline outlineWidth pixels wide.
    QRect room = tileGeometry(size(), tileCount(), focus_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OverviewGrid::outlineColour());
    painter.drawRect(room.adjusted(-outlineWidth, -outlineWidth, outlineWidth, outlineWidth));
    painter.fillRect(room, Qt::black);
    // A pick's tile is framed in the pick colour inside the focus room.
    for (int i = 0; i < tileCount(); ++i)
        if (picked_[size_t(i)]) {
            QRect tile = tileGeometry(size(), tileCount(), i);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(selectedMarkerText, 2));
            painter.drawRect(tile.adjusted(-1, -1, 0, 0));
        }
}

} // namespace selvana::ui
