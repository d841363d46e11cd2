#pragma once
// The control of the station that standard Qt widgets do not provide: the photo canvas.

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <memory>
#include <string>
#include <vector>

namespace selvana::picture
{
class FullResolutionPhoto;
}
class QTimer;

namespace selvana::ui
{

// Draws one picture centred inside a one-pixel border on black; never enlarges it. Mouse
// positions it reports are relative to the inner top-left corner (inside the border).
//
// Zoom: the wheel zooms in at the pointer to 100% (one photo pixel on one pixel of the screen,
// whatever its scale), then 200%, and back out to the fitted view. While zoomed, a left press
// starts a drag that pans instead of being reported, and the photo's full-resolution pixels are
// decoded from its file where they are looked at first, then all around; parts not decoded yet
// show the fitted picture enlarged. The zoom level and a small locator of the part in view are
// drawn in a corner. A photo shown for half a second is decoded ahead at full resolution, where
// a zoom at the centre looks first, so that Z finds its pixels ready.
class PhotoCanvas : public QFrame
{
    Q_OBJECT
  public:
    explicit PhotoCanvas(QWidget *parent = nullptr);
    ~PhotoCanvas() override;
    // `picture` may be larger than it is drawn; `fullSize` is the upright photo's own size,
    // from which the drawn size is computed. A null picture clears the canvas to black. `file`
    // is the photo file it was decoded from, for the zoom (none: the canvas cannot zoom). A new
    // picture is always shown fitted. `fitted` is the picture already scaled to this canvas,
    // when the decoder made it (else it is scaled when first drawn).
    void setPicture(const QImage &picture, QSize fullSize, const std::string &file = {},
                    const QImage &fitted = {});
    bool hasPicture() const { return !picture_.isNull(); }
    // A short text drawn in the middle while there is no picture (a photo that cannot be
    // shown); "" for none. Setting a picture clears it.
    void setCaption(const QString &caption);
    QString caption() const { return caption_; }
    QSize pictureFullSize() const { return fullSize_; }
    QRect pictureRect() const; // where the picture is drawn, in widget coordinates
    // Counts pictures set, so waiting code can tell a new picture from the old one.
    quint64 pictureSerial() const { return serial_; }

    // 0 while fitted, else 100 or 200.
    int zoomPercent() const { return zoom_; }
    // Zooms one step in or out keeping the photo point under `at` (widget coordinates) there.
    void zoomIn(QPoint at);
    void zoomOut(QPoint at);
    void toggleZoom();              // fitted ↔ 100% at the canvas centre
    void fitPicture();              // back to the fitted view
    bool zoomedPixelsReady() const; // the full-resolution pixels of the whole view are decoded
    bool zoomFilled() const;        // those of the whole photo are
    // Fitted, with the full-resolution pixels a zoom at the centre shows decoded ahead.
    bool zoomPrepared() const;
    // The fitted view draws its picture as it is, with no scaling first.
    bool fittedPictureReady() const;
    // Stops and forgets that decode ahead (not a zoom's own), and one about to start.
    void dropDecodeAhead();
    // Whether the canvas decodes its photo's full resolution ahead while fitted (on by default);
    // off, a zoom decodes it when asked. Switching it off drops a decode ahead.
    void setDecodeAhead(bool enabled);
    // The pixels on the zoomed view (none while fitted), of the zoomed picture: the photo's own,
    // or those of the photo at 1/zoomScale() of its size when it is too large to zoom at its own.
    QRect visiblePhotoRect() const;
    int zoomScale() const;
    // Where the zoom level and the locator are drawn over the photo (widget coordinates);
    // empty while fitted.
    QRect zoomLocatorRect() const;
    static const char *const reducedScaleNote; // drawn on such a zoom; %1: its scale

    // Zooms and pans in step with `partner` (the other half of the compare view): whatever the
    // user does to the zoom of one, the other shows the same place of its own photo at the same
    // place of the canvas, at the same scale. Both must live as long as the pairing.
    void setPartner(PhotoCanvas *partner) { partners_ = {partner}; }
    // The same with several partners (the tiles of a group side by side).
    void setPartners(std::vector<PhotoCanvas *> partners) { partners_ = std::move(partners); }

  signals:
    // `keys`: the modifier bits held (ModifierBit in host/station_keys.h).
    void leftPressed(int x, int y, int keys);
    void rightReleased(int x, int y, int keys);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void prepareZoom();
    void makeFullResolution();
    void resetZoom();
    void leadPartner();
    void matchView(const PhotoCanvas &leader);
    void setZoom(int percent, QPointF photoPoint, QPoint at);
    QPointF photoPointAt(QPoint at) const;
    void keepPhotoInView();
    void paintZoomed(QPainter &painter);
    void paintReducedScaleNote(QPainter &painter, int scale);
    void paintZoomLocator(QPainter &painter);
    QSize zoomedSize() const;
    QRectF zoomedOnScreen(QRect part) const;
    // The canvas in the screen's own pixels (devicePixelRatio of its logical ones): the picture
    // and the zoom are placed in them. `offset_` is in them too.
    QSize innerDeviceSize() const;
    QRect devicePictureRect() const;
    QPointF toDevice(QPoint at) const; // from widget coordinates to the inner screen pixels
    QRectF toWidget(QRect device) const;

    QImage picture_;
    QImage scaled_;
    QImage locatorPicture_; // the whole photo, as small as the zoom's locator
    QSize fullSize_;
    QString caption_;
    quint64 serial_ = 0;

    std::string file_;
    std::unique_ptr<picture::FullResolutionPhoto> fullResolution_;
    // A photo looked at for a moment is decoded ahead for the zoom, the part a zoom at the
    // centre shows first (`preparedFirst_`), while the cores are idle anyway.
    QTimer *prepareTimer_ = nullptr;
    QRect preparedFirst_; // empty unless the full-resolution pixels were decoded ahead
    int zoom_ = 0;
    QPoint offset_; // where zoomed pixel (0, 0) lies from the inner top-left corner, screen pixels
    bool dragging_ = false;
    QPoint dragFrom_;
    int wheelTurn_ = 0; // wheel movement not yet a whole step (fine-grained wheels, touchpads)
    std::vector<PhotoCanvas *> partners_;
    bool following_ = false; // this canvas follows a partner now: it leads none itself
    bool decodeAhead_ = true;
};

} // namespace selvana::ui
