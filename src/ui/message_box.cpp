#include "ui/message_box.h"

#include "files/text_display.h"
#include "ui/window_controls.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace selvana::ui
{

namespace
{

// The window a message belongs to: the topmost station window the user can see (a dialog over
// the main window), so that window stays visible behind the box and the box is centred on it.
// None while nothing is shown yet: the box is then centred on the screen.
QWidget *messageOwner()
{
    for (StationWindow window :
         {StationWindow::passwordChange, StationWindow::login, StationWindow::main}) {
        if (QWidget *widget = shownStationWindow(window))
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

void StationMessages::show(const std::string &text)
{
    if (handler_) {
        handler_(text);
        return;
    }
    // One box at a time: a command key pressed again before the box has the keyboard (a key
    // held down) would otherwise stack up identical boxes.
    if (open_)
        return;
    open_ = true;

    MessageBox box(messageOwner());
    box.setObjectName(QString::fromUtf8(messageBoxName));
    box.setWindowTitle(QString::fromUtf8("信息："));
    box.setWindowModality(Qt::ApplicationModal);
    auto *label = new QLabel(files::displayText(text), &box);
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
    open_ = false;
}

bool StationMessages::isOpen() const
{
    return open_;
}

void StationMessages::setHandler(std::function<void(const std::string &)> handler)
{
    handler_ = std::move(handler);
}

} // namespace selvana::ui
