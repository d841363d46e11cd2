#include "ui/station_dialog.h"

#include "access/password_file.h"
#include "files/codepage.h"
#include "ui/message_box.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

namespace selvana::ui
{

namespace
{

// The frame assumed until the window manager reports its own (never, on the offscreen
// platform): the borders and title bar the window sizes were designed with.
const QMargins assumedFrame(3, 26, 3, 3);

QFont dialogFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    return font;
}

} // namespace

StationDialog::StationDialog(StationWindow window, const char *title, QSize outerSize)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      outerSize_(outerSize)
{
    fitToFrame();
    setWindowTitle(QString::fromUtf8(title));
    setFont(dialogFont());
    setAttribute(Qt::WA_DeleteOnClose);
    markStationWindow(this, window);
}

bool StationDialog::event(QEvent *event)
{
    bool handled = QDialog::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Move)
        fitToFrame();
    return handled;
}

QMargins StationDialog::reportedFrame() const
{
    QRect frame = frameGeometry();
    QRect client = geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

// The client area is the outer size less the frame; the whole window is centred again whenever
// the frame changes (at most once after the window manager has reported it).
void StationDialog::fitToFrame()
{
    QMargins frame = isVisible() ? reportedFrame() : QMargins();
    if (frame.isNull())
        frame = assumedFrame;
    if (frame == applied_)
        return;
    applied_ = frame;
    setFixedSize(outerSize_.width() - frame.left() - frame.right(),
                 outerSize_.height() - frame.top() - frame.bottom());
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(outerSize_.width() / 2, outerSize_.height() / 2));
    }
}

void runStationDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    dialog->exec(); // destroys the window when it closes (WA_DeleteOnClose)
    delete guard.data();
}

std::string typedPassword(const QLineEdit *passwordBox)
{
    QByteArray typed = passwordBox->text().toUtf8();
    std::string bytes =
        files::utf8ToCp936Text(std::string(typed.constData(), size_t(typed.size())));
    return bytes.substr(0, bytes.find('\0'));
}

void refuseTypedPassword(QLineEdit *passwordBox, const std::string &message,
                         StationMessages &messages)
{
    passwordBox->clear();
    messages.show(message);
    passwordBox->setFocus();
}

bool typedPasswordMatches(QLineEdit *passwordBox, const std::string &refusal,
                          StationMessages &messages)
{
    std::optional<std::string> password = access::loadStationPassword();
    if (!password) {
        messages.show(passwordFileUnreadableMessage);
        return false;
    }
    if (typedPassword(passwordBox) != *password) {
        refuseTypedPassword(passwordBox, refusal, messages);
        return false;
    }
    return true;
}

} // namespace selvana::ui
