#include "ui/compare/compare_view.h"

#include "catalogue/station_session.h"
#include "ui/canvas/station_widgets.h"
#include "ui/control_placing.h"
#include "ui/host_services.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/overview/overview_view.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace selvana::ui
{

namespace
{

constexpr int outlineWidth = 3;

// The names of the photos on the halves; the outlined one is the session's shown photo.
std::string leftName, rightName;

int indexOf(const catalogue::StationSession &session, const std::string &name)
{
    const std::vector<std::string> &listed = session.photoList();
    auto found = std::find(listed.begin(), listed.end(), name);
    return found == listed.end() ? -1 : int(found - listed.begin());
}

// The photo `by` places from `name` round the session's list, never `avoid`; "" when there is
// none.
std::string listedFrom(const catalogue::StationSession &session, const std::string &name, int by,
                       const std::string &avoid)
{
    const std::vector<std::string> &listed = session.photoList();
    auto count = int(listed.size());
    int index = indexOf(session, name);
    if (index < 0 || count < 2)
        return {};
    for (int step = 1; step < count; ++step) {
        int at = ((index + by * step) % count + count) % count;
        if (listed[size_t(at)] != avoid)
            return listed[size_t(at)];
    }
    return {};
}

std::string pathOf(const catalogue::StationSession &session, const std::string &name)
{
    return name.empty() ? std::string() : session.photoRoot() + session.sourceFolder() + "/" + name;
}

// Each half decodes ahead what the customer is likely to see next: the other half and the
// right-hand photo's next page turns either way.
void showHalves(const catalogue::StationSession &session, CompareView *view)
{
    std::vector<std::string> turns;
    for (int by : {1, -1})
        if (std::string name = listedFrom(session, rightName, by, leftName); !name.empty())
            turns.push_back(pathOf(session, name));
    for (bool left : {true, false}) {
        const std::string &name = left ? leftName : rightName;
        const std::string &other = left ? rightName : leftName;
        Control half = left ? mainWindow::compareLeft : mainWindow::compareRight;
        if (name.empty()) {
            host().canvas.showPictureFromFile(half, "");
            continue;
        }
        std::vector<std::string> neighbours;
        if (!other.empty())
            neighbours.push_back(pathOf(session, other));
        neighbours.insert(neighbours.end(), turns.begin(), turns.end());
        host().canvas.showPhoto(half, pathOf(session, name), neighbours);
    }
    view->update();
}

CompareView *makeView(MainWindow &window)
{
    auto *view = new CompareView(&window);
    view->setObjectName(QString::fromUtf8(mainWindow::compareView.name));
    view->hide();
    QObject::connect(view, &CompareView::halfClicked, view, [view, &window](bool left) {
        view->setLeftOutlined(left);
        window.session().showListed(left ? leftName : rightName);
    });
    QObject::connect(view, &CompareView::closeRequested, view, [&window] { closeCompare(window); });
    for (PhotoCanvas *half : {view->half(true), view->half(false)})
        QObject::connect(
            half, &PhotoCanvas::rightReleased, view,
            [&window, half](int x, int y, int) { window.openStationMenu(half, x, y); });
    return view;
}

} // namespace

CompareView::CompareView(QWidget *parent)
    : QWidget(parent), left_(new PhotoCanvas(this)), right_(new PhotoCanvas(this))
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus); // for Esc; the command keys are the station's own
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    placeControl(left_, mainWindow::compareLeft, QRect());
    placeControl(right_, mainWindow::compareRight, QRect());
    left_->setPartner(right_);
    right_->setPartner(left_);
    for (PhotoCanvas *half : {left_, right_})
        connect(half, &PhotoCanvas::leftPressed, this,
                [this, half] { emit halfClicked(half == left_); });
}

void CompareView::setLeftOutlined(bool left)
{
    leftOutlined_ = left;
    update();
}

void CompareView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        emit closeRequested();
    else
        QWidget::keyPressEvent(event);
}

void CompareView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    left_->setGeometry(halfGeometry(size(), true));
    right_->setGeometry(halfGeometry(size(), false));
}

QRect CompareView::halfGeometry(QSize size, bool left)
{
    // Each half inside the room for its outline, so that the outline never covers the photo;
    // of one size (an odd width leaves a column free), so one picture made ahead fits both.
    int halfWidth = size.width() / 2;
    QRect room(left ? 0 : halfWidth, 0, halfWidth, size.height());
    return room - QMargins(outlineWidth, outlineWidth, outlineWidth, outlineWidth);
}

QSize compareHalfArea(const PhotoCanvas &canvas)
{
    QSize inner = CompareView::halfGeometry(canvas.size(), true).size() -
                  QSize(2 * canvas.frameWidth(), 2 * canvas.frameWidth());
    qreal ratio = canvas.devicePixelRatioF();
    return QSize(int(std::lround(inner.width() * ratio)), int(std::lround(inner.height() * ratio)));
}

void CompareView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    PhotoCanvas *outlined = leftOutlined_ ? left_ : right_;
    QRect around =
        outlined->geometry().adjusted(-outlineWidth, -outlineWidth, outlineWidth, outlineWidth);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OverviewGrid::outlineColour());
    painter.drawRect(around);
}

CompareView *compareView(const MainWindow &window)
{
    return window.findChild<CompareView *>(QString::fromUtf8(mainWindow::compareView.name),
                                           Qt::FindDirectChildrenOnly);
}

bool compareIsOpen(const MainWindow &window)
{
    CompareView *view = compareView(window);
    return view && view->isVisible();
}

void toggleCompare(MainWindow &window)
{
    if (compareIsOpen(window)) {
        closeCompare(window);
        return;
    }
    if (overviewIsOpen(window))
        closeOverview(window);
    catalogue::StationSession &session = window.session();
    if (session.showsPick())
        session.showNext(); // a pick has no place on the list: the photo after it is compared
    if (session.currentName().empty())
        return;
    window.returnToFittedView();
    CompareView *view = compareView(window);
    if (!view)
        view = makeView(window);
    view->setGeometry(window.canvas()->geometry());
    leftName = session.currentName();
    rightName = listedFrom(session, leftName, 1, leftName);
    view->setLeftOutlined(false);
    view->show();
    view->raise(); // above the canvas and its 已选 marker
    view->setFocus(Qt::OtherFocusReason);
    if (!rightName.empty())
        session.showListed(rightName); // the outlined half is the shown photo
    showHalves(session, view);
}

void closeCompare(MainWindow &window)
{
    CompareView *view = compareView(window);
    if (!view || !view->isVisible())
        return;
    view->half(true)->fitPicture();
    view->hide();
    std::string left = leftName;
    leftName.clear();
    rightName.clear();
    // The canvas was left alone while the halves covered it.
    catalogue::StationSession &session = window.session();
    if (!left.empty() && indexOf(session, left) >= 0 && left != session.currentName())
        session.showListed(left);
    else
        window.showSessionPhotoInFullView();
}

bool pageInCompare(const MainWindow &window, int by)
{
    CompareView *view = compareView(window);
    if (!view || !view->isVisible())
        return false;
    catalogue::StationSession &session = window.session();
    std::string next = listedFrom(session, rightName, by, leftName);
    if (next.empty())
        return true;
    view->half(true)->fitPicture(); // both halves: a new photo is seen whole first
    rightName = next;
    if (!view->leftOutlined())
        session.showListed(rightName); // follows through the session's signal
    else
        showHalves(session, view);
    return true;
}

void followSessionInCompare(const MainWindow &window)
{
    CompareView *view = compareView(window);
    if (!view || !view->isVisible())
        return;
    const catalogue::StationSession &session = window.session();
    std::string shown = session.currentName();
    if (shown.empty() || session.showsPick()) {
        leftName.clear();
        rightName.clear();
    } else if (view->leftOutlined()) {
        leftName = shown;
        if (indexOf(session, rightName) < 0 || rightName == leftName)
            rightName = listedFrom(session, leftName, 1, leftName);
    } else {
        rightName = shown;
        if (indexOf(session, leftName) < 0 || leftName == rightName) {
            // The left-hand photo left the list: the one before the right-hand photo takes it.
            leftName = listedFrom(session, rightName, -1, rightName);
        }
    }
    showHalves(session, view);
}

} // namespace selvana::ui
