#include "ui/compare/compare_view.h"

#include "catalogue/station_session.h"
#include "ui/canvas/canvas_pictures.h"
#include "ui/canvas/mark_heart.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/control_placing.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"

#include <QKeyEvent>
#include <QLabel>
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
constexpr int nameBandHeight = 32;

// The halves walk the shoot as the overview shows it: the source's photos and, with the
// originals as the source, the picks at their places. A name is one entry of it (a pick is never
// also a photo of the list).
int indexOf(const catalogue::Overview &shoot, const std::string &name)
{
    auto found = std::find_if(shoot.entries.begin(), shoot.entries.end(),
                              [&](const catalogue::OverviewEntry &e) { return e.name == name; });
    return found == shoot.entries.end() ? -1 : int(found - shoot.entries.begin());
}

int indexOf(const catalogue::StationSession &session, const std::string &name)
{
    return indexOf(session.overview(), name);
}

// The photo `by` places from `name` round the shoot, never `avoid`; "" when there is none.
std::string shotFrom(const catalogue::StationSession &session, const std::string &name, int by,
                     const std::string &avoid)
{
    catalogue::Overview shoot = session.overview();
    auto count = int(shoot.entries.size());
    int index = indexOf(shoot, name);
    if (index < 0 || count < 2)
        return {};
    for (int step = 1; step < count; ++step) {
        int at = ((index + by * step) % count + count) % count;
        if (shoot.entries[size_t(at)].name != avoid)
            return shoot.entries[size_t(at)].name;
    }
    return {};
}

const catalogue::OverviewEntry *entryOf(const catalogue::Overview &shoot, const std::string &name)
{
    int index = indexOf(shoot, name);
    return index < 0 ? nullptr : &shoot.entries[size_t(index)];
}

std::string pathOf(const catalogue::StationSession &session, const std::string &name)
{
    catalogue::Overview shoot = session.overview();
    const catalogue::OverviewEntry *entry = entryOf(shoot, name);
    return entry ? entry->path : std::string();
}

// Shows the shot `name` as the session's photo: a photo of the list, or a pick in its place.
void showShot(catalogue::StationSession &session, const std::string &name)
{
    if (int index = indexOf(session, name); index >= 0)
        session.showOverviewEntry(index);
}

QLabel *makeNameLabel(QWidget *parent, Control control)
{
    auto *label = placeControl(new QLabel(parent), control, QRect());
    QFont font = label->font();
    font.setPixelSize(20);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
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
    leftNameLabel_ = makeNameLabel(this, mainWindow::compareLeftName);
    rightNameLabel_ = makeNameLabel(this, mainWindow::compareRightName);
    left_->setPartner(right_);
    right_->setPartner(left_);
    for (PhotoCanvas *half : {left_, right_}) {
        connect(half, &PhotoCanvas::leftPressed, this, [this, half] {
            setLeftOutlined(half == left_);
            showShot(session_, half == left_ ? leftName_ : rightName_);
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
    for (bool left : {true, false}) {
        QRect half = halfGeometry(size(), left);
        (left ? leftNameLabel_ : rightNameLabel_)
            ->setGeometry(half.left(), half.bottom() + outlineWidth + 1, half.width(),
                          nameBandHeight - outlineWidth);
    }
}

QRect CompareView::halfGeometry(QSize size, bool left)
{
    // Each half inside the room for its outline, so that the outline never covers the photo;
    // of one size (an odd width leaves a column free), so one picture made ahead fits both.
    // Below each half, a band for its file name.
    int halfWidth = size.width() / 2;
    QRect room(left ? 0 : halfWidth, 0, halfWidth, size.height() - nameBandHeight);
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
    if (session_.currentName().empty())
        return false;
    setGeometry(area);
    leftName_ = session_.currentName();
    rightName_ = shotFrom(session_, leftName_, 1, leftName_);
    setLeftOutlined(false);
    show();
    raise(); // above the canvas and its 已选 marker
    setFocus(Qt::OtherFocusReason);
    if (!rightName_.empty())
        showShot(session_, rightName_); // the outlined half is the shown photo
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
    showShot(session_, left);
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
    std::string next = shotFrom(session_, rightName_, key == CommandKey::next ? 1 : -1, leftName_);
    if (next.empty())
        return true;
    left_->fitPicture(); // both halves: a new photo is seen whole first
    rightName_ = next;
    if (!leftOutlined_)
        showShot(session_, rightName_); // follows through the session's signal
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
        if (std::string name = shotFrom(session_, rightName_, by, leftName_); !name.empty())
            turns.push_back(pathOf(session_, name));
    for (bool left : {true, false}) {
        const std::string &name = left ? leftName_ : rightName_;
        const std::string &other = left ? rightName_ : leftName_;
        PhotoCanvas *canvas = half(left);
        showName(left ? leftNameLabel_ : rightNameLabel_, name);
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

// The half's file name as text (a screen reader reads it too), 已选 after a pick's.
void CompareView::showName(QLabel *label, const std::string &name)
{
    catalogue::Overview shoot = session_.overview();
    const catalogue::OverviewEntry *entry = entryOf(shoot, name);
    std::string text = name;
    if (entry && (entry->pick || session_.sourceFolder() == session_.projectFolder()))
        text += "  已选";
    setControlText(label, text);
    label->setAccessibleName(label->text());
}

void CompareView::followSession()
{
    if (!isOpen())
        return;
    std::string shown = session_.currentName();
    if (shown.empty()) {
        leftName_.clear();
        rightName_.clear();
    } else if (leftOutlined_) {
        leftName_ = shown;
        if (indexOf(session_, rightName_) < 0 || rightName_ == leftName_)
            rightName_ = shotFrom(session_, leftName_, 1, leftName_);
    } else {
        rightName_ = shown;
        if (indexOf(session_, leftName_) < 0 || leftName_ == rightName_) {
            // The left-hand photo left the list: the one before the right-hand photo takes it.
            leftName_ = shotFrom(session_, rightName_, -1, rightName_);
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
