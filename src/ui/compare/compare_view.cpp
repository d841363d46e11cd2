#include "ui/compare/compare_view.h"

#include "catalogue/station_session.h"
#include "ui/canvas/canvas_pictures.h"
#include "ui/canvas/mark_heart.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/control_placing.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"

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

} // namespace

CompareView::CompareView(catalogue::StationSession &session, CanvasPictures &pictures,
                         QWidget *parent)
    : QWidget(parent), session_(session), pictures_(pictures), left_(new PhotoCanvas(this)),
      right_(new PhotoCanvas(this)), leftHeart_(new MarkHeart(left_)),
      rightHeart_(new MarkHeart(right_))
{
    connect(&session_.shortlist(), &catalogue::Shortlist::marksChanged, this,
            &CompareView::showHearts);
    setObjectName(QString::fromUtf8(mainWindow::compareView.name));
    hide();
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus); // for Esc; the command keys are the station's own
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    placeControl(left_, mainWindow::compareLeft, QRect());
    placeControl(right_, mainWindow::compareRight, QRect());
    left_->setPartner(right_);
    right_->setPartner(left_);
    for (PhotoCanvas *half : {left_, right_}) {
        connect(half, &PhotoCanvas::leftPressed, this, [this, half] {
            setLeftOutlined(half == left_);
            session_.showListed(half == left_ ? leftName_ : rightName_);
        });
        connect(half, &PhotoCanvas::rightReleased, this,
                [this, half](int x, int y, int) { emit menuRequested(half, x, y); });
    }
    using catalogue::StationSession;
    connect(&session_, &StationSession::shownPhotoChanged, this, &CompareView::followSession);
    connect(&session_, &StationSession::changed, this, &CompareView::followSession);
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

bool CompareView::isOpen() const
{
    return isVisible();
}

bool CompareView::open(QRect area)
{
    if (session_.showsPick())
        session_.showNext(); // a pick has no place on the list: the photo after it is compared
    if (session_.currentName().empty())
        return false;
    setGeometry(area);
    leftName_ = session_.currentName();
    rightName_ = listedFrom(session_, leftName_, 1, leftName_);
    setLeftOutlined(false);
    show();
    raise(); // above the canvas and its 已选 marker
    setFocus(Qt::OtherFocusReason);
    if (!rightName_.empty())
        session_.showListed(rightName_); // the outlined half is the shown photo
    showHalves();
    return true;
}

bool CompareView::close()
{
    left_->fitPicture();
    hide();
    std::string left = leftName_;
    leftName_.clear();
    rightName_.clear();
    // The canvas was left alone while the halves covered it.
    if (left.empty() || indexOf(session_, left) < 0 || left == session_.currentName())
        return false;
    session_.showListed(left);
    return true;
}

void CompareView::setArea(QRect area)
{
    setGeometry(area);
}

bool CompareView::commandKey(CommandKey key)
{
    if (key != CommandKey::previous && key != CommandKey::next)
        return false;
    std::string next =
        listedFrom(session_, rightName_, key == CommandKey::next ? 1 : -1, leftName_);
    if (next.empty())
        return true;
    left_->fitPicture(); // both halves: a new photo is seen whole first
    rightName_ = next;
    if (!leftOutlined_)
        session_.showListed(rightName_); // follows through the session's signal
    else
        showHalves();
    return true;
}

void CompareView::toggleZoom()
{
    half(leftOutlined_)->toggleZoom(); // the other half follows
}

void CompareView::fitPictures()
{
    left_->fitPicture(); // the other half follows
}

// Each half decodes ahead what the customer is likely to see next: the other half and the
// right-hand photo's next page turns either way.
void CompareView::showHalves()
{
    std::vector<std::string> turns;
    for (int by : {1, -1})
        if (std::string name = listedFrom(session_, rightName_, by, leftName_); !name.empty())
            turns.push_back(pathOf(session_, name));
    for (bool left : {true, false}) {
        const std::string &name = left ? leftName_ : rightName_;
        const std::string &other = left ? rightName_ : leftName_;
        PhotoCanvas *canvas = half(left);
        if (name.empty()) {
            pictures_.showPictureFromFile(canvas, "");
            continue;
        }
        std::vector<std::string> neighbours;
        if (!other.empty())
            neighbours.push_back(pathOf(session_, other));
        neighbours.insert(neighbours.end(), turns.begin(), turns.end());
        pictures_.showPhoto(canvas, pathOf(session_, name), neighbours);
    }
    update();
}

void CompareView::followSession()
{
    if (!isOpen())
        return;
    std::string shown = session_.currentName();
    if (shown.empty() || session_.showsPick()) {
        leftName_.clear();
        rightName_.clear();
    } else if (leftOutlined_) {
        leftName_ = shown;
        if (indexOf(session_, rightName_) < 0 || rightName_ == leftName_)
            rightName_ = listedFrom(session_, leftName_, 1, leftName_);
    } else {
        rightName_ = shown;
        if (indexOf(session_, leftName_) < 0 || leftName_ == rightName_) {
            // The left-hand photo left the list: the one before the right-hand photo takes it.
            leftName_ = listedFrom(session_, rightName_, -1, rightName_);
        }
    }
    showHalves();
    showHearts();
}

void CompareView::showHearts()
{
    leftHeart_->setMarked(!leftName_.empty() && session_.shortlist().isMarked(leftName_));
    rightHeart_->setMarked(!rightName_.empty() && session_.shortlist().isMarked(rightName_));
}

} // namespace selvana::ui
