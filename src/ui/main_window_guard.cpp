#include "ui/main_window_guard.h"

#include "host/window_to_front.h"
#include "ui/station_commands.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace
{

bool customerLoggedIn()
{
    return !stationSession().customer().empty();
}

class MainWindowGuard : public QObject
{
  public:
    explicit MainWindowGuard(QWidget *window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        watchWindowDesktop(window, [this] { bringBackLater(); });
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (watched == window_ && customerLoggedIn()) {
                event->ignore();
                return true;
            }
            break;
        case QEvent::Show:
            // The native window exists from the first showing on; its exposure tells when the
            // window manager has taken it off the screen (iconified, another desktop).
            if (watched == window_ && window_->windowHandle() && !watchingNativeWindow_) {
                window_->windowHandle()->installEventFilter(this);
                watchingNativeWindow_ = true;
            }
            break;
        case QEvent::WindowStateChange:
            if (watched == window_ && (window_->windowState() & Qt::WindowMinimized))
                bringBackLater();
            break;
        case QEvent::Expose:
            if (watched == window_->windowHandle() && !window_->windowHandle()->isExposed())
                bringBackLater();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget *window_;
    bool watchingNativeWindow_ = false;

    // After the event: the window manager finishes hiding before it is asked to undo it.
    void bringBackLater()
    {
        if (!customerLoggedIn() || !window_->isVisible())
            return;
        QTimer::singleShot(0, this, [this] {
            if (customerLoggedIn() && window_->isVisible())
                requestWindowToFront(window_);
        });
    }
};

} // namespace

void guardMainWindow(QWidget *window)
{
    new MainWindowGuard(window);
}
