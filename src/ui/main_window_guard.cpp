#include "ui/main_window_guard.h"

#include "catalogue/station_session.h"
#include "host/window_to_front.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace selvana::ui
{

namespace
{

class MainWindowGuard : public QObject
{
  public:
    MainWindowGuard(QWidget *window, const catalogue::StationSession &session)
        : QObject(window), window_(window), session_(session)
    {
        window->installEventFilter(this);
        host::watchWindowDesktop(window, [this] { bringBackLater(); });
        goneCheck_.setSingleShot(true);
        goneCheck_.setInterval(mainWindowGoneAfterMs);
        connect(&goneCheck_, &QTimer::timeout, this, [this] {
            if (customerLoggedIn() && window_->isVisible() && window_->windowHandle() &&
                !window_->windowHandle()->isExposed())
                QCoreApplication::exit(mainWindowGoneExitCode); // the exit clean-up follows
        });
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
    const catalogue::StationSession &session_;
    bool watchingNativeWindow_ = false;
    QTimer goneCheck_;

    bool customerLoggedIn() const { return !session_.customer().empty(); }

    // After the event: the window manager finishes hiding before it is asked to undo it.
    void bringBackLater()
    {
        if (!customerLoggedIn() || !window_->isVisible())
            return;
        QTimer::singleShot(0, this, [this] {
            if (customerLoggedIn() && window_->isVisible())
                host::requestWindowToFront(window_);
        });
        // A window iconified or on another desktop is back at once; one that another program
        // destroyed or withdrew never is, and no window manager can be asked for it.
        if (!goneCheck_.isActive())
            goneCheck_.start();
    }
};

} // namespace

void guardMainWindow(QWidget *window, const catalogue::StationSession &session)
{
    new MainWindowGuard(window, session);
}

} // namespace selvana::ui
