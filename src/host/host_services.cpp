#include "host/host_services.h"

#include "host/global_hotkeys.h"
#include "host/station_widgets.h"
#include "host/text_display.h"
#include "picture/picture_cache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SELVANA_LEAK_CHECK() __lsan_do_leak_check()
#else
#define SELVANA_LEAK_CHECK() ((void)0)
#endif

namespace
{

const char *const bytesProperty = "selvanaBytes";
// Drawn on the canvas for a photo that is there but cannot be shown (not a JPEG, unreadable).
const char *const unshowablePhotoCaption = "无法显示此相片";

QByteArray toBytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromBytes(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int hotkeySequence = 0;

} // namespace

HostServices &host()
{
    static HostServices *services = new HostServices; // never destroyed: workers may outlive main
    return *services;
}

void HostServices::registerWindow(StationWindow window, QWidget *widget)
{
    windows_[static_cast<int>(window)] = widget;
}

void HostServices::unregisterWindow(StationWindow window, QWidget *widget)
{
    if (windows_[static_cast<int>(window)] == widget)
        windows_[static_cast<int>(window)] = nullptr;
}

QWidget *HostServices::window(StationWindow window) const
{
    return windows_[static_cast<int>(window)];
}

QWidget *HostServices::control(StationWindow window, const char *name) const
{
    QWidget *w = this->window(window);
    if (!w)
        return nullptr;
    if (w->objectName() == QString::fromUtf8(name))
        return w;
    return w->findChild<QWidget *>(QString::fromUtf8(name));
}

std::string HostServices::controlText(StationWindow window, const char *name) const
{
    QWidget *w = control(window, name);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        int index = combo->currentIndex();
        return index < 0 ? std::string() : fromBytes(combo->itemData(index).toByteArray());
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return fromBytes(edit->text().toUtf8());
    if (w && w->property(bytesProperty).isValid())
        return fromBytes(w->property(bytesProperty).toByteArray());
    if (auto *label = qobject_cast<QLabel *>(w))
        return fromBytes(label->text().toUtf8());
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return fromBytes(button->text().toUtf8());
    return {};
}

void HostServices::setControlText(StationWindow window, const char *name, const std::string &text)
{
    QWidget *w = control(window, name);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setProperty(bytesProperty, toBytes(text));
        label->setText(displayText(text));
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setProperty(bytesProperty, toBytes(text));
        button->setText(displayText(text));
    }
}

int HostServices::controlIndex(StationWindow window, const char *name) const
{
    auto *combo = qobject_cast<QComboBox *>(control(window, name));
    return combo ? combo->currentIndex() : -1;
}

void HostServices::setControlIndex(StationWindow window, const char *name, int index)
{
    auto *combo = qobject_cast<QComboBox *>(control(window, name));
    if (!combo)
        return;
    // Only the user's choice (QComboBox::activated) counts as an item-chosen event.
    combo->setCurrentIndex(index < combo->count() ? index : -1);
}

int HostServices::listItemCount(StationWindow window, const char *name) const
{
    auto *combo = qobject_cast<QComboBox *>(control(window, name));
    return combo ? combo->count() : 0;
}

void HostServices::addListItem(StationWindow window, const char *name, const std::string &text)
{
    auto *combo = qobject_cast<QComboBox *>(control(window, name));
    if (!combo)
        return;
    bool wasEmpty = combo->count() == 0;
    combo->addItem(displayText(text), toBytes(text));
    if (wasEmpty)
        combo->setCurrentIndex(-1); // a filled list starts with no item chosen
}

void HostServices::clearList(StationWindow window, const char *name)
{
    if (auto *combo = qobject_cast<QComboBox *>(control(window, name)))
        combo->clear();
}

namespace
{

// Pictures are decoded for the larger of the canvas as it is now and the full-screen canvas it
// becomes, so the first photo is sharp once the window goes full-screen.
QSize canvasArea(PhotoCanvas *canvas)
{
    QSize area = canvas->contentsRect().size();
    if (QWidget *top = canvas->window(); top && top->screen()) {
        QSize screen = top->screen()->size();
        area = area.expandedTo(QSize(screen.width() - 2, screen.height() - 32 - 2));
    }
    return area;
}

} // namespace

PictureCache &HostServices::pictures()
{
    if (!pictures_) {
        pictures_ = new PictureCache;
        // A program that ends by returning from main (the tests) destroys the application and
        // the static objects while a worker may still be decoding: stop the workers first.
        qAddPostRoutine([] { host().pictures_->stop(); });
        pictures_->setReadyHandler([](const std::string &path) {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [path] { host().showReadyPicture(path); }, Qt::QueuedConnection);
        });
    }
    return *pictures_;
}

namespace
{
// A photo's full decode on the canvas; a photo that gave no picture says so in a caption.
void showFullPicture(PhotoCanvas *canvas, const CanvasPicture &picture, const std::string &path)
{
    canvas->setPicture(picture.image, picture.fullSize, path);
    if (picture.image.isNull() && !path.empty())
        canvas->setCaption(QString::fromUtf8(unshowablePhotoCaption));
}
} // namespace

void HostServices::setCanvasPictureFromFile(StationWindow window, const char *name,
                                            const std::string &path)
{
    auto *canvas = qobject_cast<PhotoCanvas *>(control(window, name));
    if (!canvas)
        return;
    showFullPicture(canvas, pictures().picture(path, canvasArea(canvas)), path);
    canvasShown_ = {window, name, path, {}, true};
}

void HostServices::showCanvasPhoto(StationWindow window, const char *name, const std::string &path,
                                   const std::vector<std::string> &neighbours)
{
    auto *canvas = qobject_cast<PhotoCanvas *>(control(window, name));
    if (!canvas)
        return;
    if (!pictures().enabled()) { // nothing decodes ahead: the picture is decoded now
        setCanvasPictureFromFile(window, name, path);
        return;
    }
    QSize area = canvasArea(canvas);
    canvasShown_ = {window, name, path, neighbours, false};
    CanvasPicture picture;
    if (pictures().readyPicture(path, area, picture)) {
        canvasShown_.sharp = true;
        showFullPicture(canvas, picture, path);
    } else {
        picture = decodeStandInPicture(path, area);
        canvas->setPicture(picture.image, picture.fullSize, path);
    }
    pictures().prefetch(neighbours, path, area, !canvasShown_.sharp);
}

void HostServices::showReadyPicture(const std::string &path)
{
    if (canvasShown_.sharp || canvasShown_.path != path)
        return; // a photo paged past, or shown already
    auto *canvas =
        qobject_cast<PhotoCanvas *>(control(canvasShown_.window, canvasShown_.name.c_str()));
    if (!canvas)
        return;
    QSize area = canvasArea(canvas);
    CanvasPicture picture;
    if (!pictures().readyPicture(path, area, picture)) {
        // Changed on disk since it was decoded, or the canvas changed size: decode it again.
        pictures().prefetch(canvasShown_.neighbours, path, area, true);
        return;
    }
    showFullPicture(canvas, picture, path);
    canvasShown_.sharp = true;
    pictures().prefetch(canvasShown_.neighbours, path, area); // now the neighbours' turn
}

void HostServices::waitForCanvasPhoto(StationWindow window, const char *name,
                                      const std::string &path)
{
    if (canvasShowsPhoto(path))
        return;
    std::vector<std::string> neighbours = canvasShown_.neighbours;
    setCanvasPictureFromFile(window, name, path);
    canvasShown_.neighbours = neighbours;
    if (auto *canvas = qobject_cast<PhotoCanvas *>(control(window, name))) {
        canvas->repaint(); // drawn before the command acts
        if (pictures().enabled())
            pictures().prefetch(neighbours, path, canvasArea(canvas));
    }
}

bool HostServices::canvasShowsPhoto(const std::string &path) const
{
    return canvasShown_.sharp && canvasShown_.path == path;
}

void HostServices::forgetCanvasPictures()
{
    if (pictures_)
        pictures_->clear();
}

void HostServices::setCanvasPrefetch(bool enabled)
{
    pictures().setEnabled(enabled);
}

namespace
{

// The window a message belongs to: the topmost station window the user can see (a dialog over
// the main window), so that window stays visible behind the box and the box is centred on it.
// None while nothing is shown yet: the box is then centred on the screen.
QWidget *messageOwner(const HostServices &services)
{
    for (StationWindow window :
         {StationWindow::passwordChange, StationWindow::login, StationWindow::main}) {
        QWidget *widget = services.window(window);
        if (widget && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The station's message box. It centres itself over its owner (or the screen) when shown and
// again once the window manager has reported its frame, which comes later, with a move.
class MessageBox : public QDialog
{
  public:
    explicit MessageBox(QWidget *owner)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint)
    {
        // Some window managers' frame reports reach the widget without an event of their own:
        // look again a few times shortly after showing.
        frameCheck_.setInterval(40);
        connect(&frameCheck_, &QTimer::timeout, this, [this] {
            centreOnOwner();
            if (++frameChecks_ >= 25)
                frameCheck_.stop();
        });
    }

  protected:
    bool event(QEvent *event) override
    {
        bool handled = QDialog::event(event);
        if (event->type() == QEvent::Show)
            frameCheck_.start();
        if (event->type() == QEvent::Show || event->type() == QEvent::Move ||
            event->type() == QEvent::Resize)
            centreOnOwner();
        return handled;
    }

  private:
    QMargins centredFor_{-1, -1, -1, -1};
    QSize centredSize_;
    QTimer frameCheck_;
    int frameChecks_ = 0;

    void centreOnOwner()
    {
        if (!isVisible())
            return;
        QRect frame = frameGeometry();
        QRect client = geometry();
        QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
        if (margins == centredFor_ && frame.size() == centredSize_)
            return; // centred for this frame already: the user may move the box
        centredFor_ = margins;
        centredSize_ = frame.size();
        QRect area = parentWidget() ? parentWidget()->frameGeometry()
                                    : (screen() ? screen()->availableGeometry() : frame);
        QPoint frameTopLeft = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
        move(frameTopLeft); // a window's position is its frame's
    }
};

// Wide enough that a window manager shows the title whole beside its buttons, and for the text.
int messageBoxWidth(const QFontMetrics &metrics, const QString &text)
{
    const int minimumWidth = 280;
    const int margins = 2 * 24;
    return std::max(minimumWidth, metrics.horizontalAdvance(text) + margins);
}

} // namespace

void HostServices::showMessage(const std::string &text)
{
    if (messageHandler_) {
        messageHandler_(text);
        return;
    }
    // One box at a time: a command key pressed again before the box has the keyboard (a key
    // held down) would otherwise stack up identical boxes.
    if (messageOpen_)
        return;
    messageOpen_ = true;

    MessageBox box(messageOwner(*this));
    box.setObjectName(QString::fromUtf8(messageBoxName));
    box.setWindowTitle(QString::fromUtf8("信息："));
    box.setWindowModality(Qt::ApplicationModal);
    auto *label = new QLabel(displayText(text), &box);
    label->setObjectName(QStringLiteral("信息文字"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *ok = new QPushButton(QString::fromUtf8("确定"), &box);
    ok->setObjectName(QStringLiteral("确定按钮"));
    ok->setDefault(true); // Enter presses it; Esc closes the box as a dialog does
    ok->setIcon(QIcon());
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(24, 20, 24, 14);
    layout->setSpacing(16);
    layout->addWidget(label);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    ok->setMinimumWidth(80);
    box.setMinimumWidth(messageBoxWidth(label->fontMetrics(), label->text()));
    ok->setFocus();
    box.exec();
    messageOpen_ = false;
}

bool HostServices::messageOpen() const
{
    return messageOpen_;
}

void HostServices::processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int HostServices::registerHotkey(StationWindow window, const char *receiver, int modifiers,
                                 int virtualKey)
{
    int identifier = 33000 + ++hotkeySequence;
    QWidget *owner = this->window(window);
    std::string receiverName = receiver;
    bool taken =
        grabGlobalKey(owner, virtualKey, modifiers, [this, window, receiverName, identifier] {
            if (auto *label = qobject_cast<FeedbackLabel *>(control(window, receiverName.c_str())))
                label->raiseFeedback(identifier, 0);
        });
    return taken ? identifier : 0;
}

void HostServices::setExitCleanUp(std::function<void()> cleanUp)
{
    exitCleanUp_ = std::move(cleanUp);
    exitCleanUpDone_ = false;
}

void HostServices::runExitCleanUp()
{
    if (exitCleanUpDone_)
        return;
    exitCleanUpDone_ = true;
    if (exitCleanUp_)
        exitCleanUp_();
}

void HostServices::endProcess(int code)
{
    runExitCleanUp();
    if (pictures_)
        pictures_->stop(); // a decode in progress finishes; nothing is left half done
    // End at once: windows and the application object are left to the system, not torn down
    // one by one (the clean-up has already joined the web workers). Leaks are checked first.
    std::fflush(nullptr);
    SELVANA_LEAK_CHECK();
    _exit(code);
}

void HostServices::setThemedDrawing(int style)
{
    static const QString platformStyle = QApplication::style()->name();
    if (style >= 1 && style <= 3)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    else
        QApplication::setStyle(QStyleFactory::create(platformStyle));
}

void HostServices::shellOpen(const std::string &path)
{
    QProcess::startDetached(
        QStringLiteral("xdg-open"),
        {QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()))});
}

uint32_t HostServices::uptimeMilliseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void HostServices::setMessageHandler(std::function<void(const std::string &)> handler)
{
    messageHandler_ = std::move(handler);
}
