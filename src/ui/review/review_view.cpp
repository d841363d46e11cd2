/*
 * Builds the review's controls only on its first open, then keeps them in step with the session:
 * every session change or shortlist mark change runs followSession, which does nothing while the
 * review is hidden. Keys, buttons and grid signals are turned into the view's own signals (back,
 * confirm, take back, undo) and are not acted on here, so the owner of the view decides what each
 * does. confirmChoice is the separate 确认 step and runs in a fixed order: write the choice sheet,
 * print it, then lock the choice.
 */
#include "ui/review/review_view.h"

#include "catalogue/choice_lock.h"
#include "catalogue/choice_sheet.h"
#include "catalogue/package_count.h"
#include "catalogue/station_session.h"
#include "catalogue/settings.h"
#include "print/sheet_printer.h"
#include "ui/control_placing.h"
#include "ui/main_window_controls.h"
#include "ui/message_box.h"
#include "ui/overview/overview_grid.h"
#include "ui/station_colours.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace selvana::ui
{

namespace
{

// The review's texts are what the customer signs off: larger than the strip's, never smaller.
QFont reviewFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString utf8(const std::string &text)
{
    // The bytes are read as UTF-8 with their exact length, so the text does not end early at a NUL
    // byte.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string customerFolderOf(const catalogue::StationSession &session)
{
    // No separator is put between root and customer, so the root must already end with one: root
    // "D:/photos/" and customer "Li" give "D:/photos/Li/".
    return session.photoRoot() + session.customer() + "/";
}

} // namespace

ReviewView::ReviewView(catalogue::StationSession &session, QWidget *window)
    : QWidget(window), session_(session), window_(window)
{
    // The connections are made before build() has created the grid; that is harmless because
    // followSession returns at once while the view is hidden.
    placeControl(this, mainWindow::reviewView, window->rect());
    hide();
    using catalogue::StationSession;
    connect(&session_, &StationSession::changed, this, &ReviewView::followSession);
    connect(&session_.shortlist(), &catalogue::Shortlist::marksChanged, this,
            &ReviewView::followSession);
}

void ReviewView::build()
{
    // Without auto-fill the palette's Window colour would not paint the background behind the
    // labels.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, stripBlue);
    colours.setColor(QPalette::WindowText, stripText);
    setPalette(colours);

    // The places are left empty because the layouts built below arrange these controls.
    count_ = placeControl(new QLabel(this), mainWindow::reviewCountLabel, {});
    count_->setFont(reviewFont(28, true));
    extras_ = placeControl(new QLabel(this), mainWindow::reviewExtrasLabel, {});
    extras_->setFont(reviewFont(28, true));
    // The extras label gets its own palette, so only its text turns to the warning colour and the
    // count label keeps stripText.
    QPalette warning = extras_->palette();
    warning.setColor(QPalette::WindowText, packageExceededText);
    extras_->setPalette(warning);
    back_ = addButton(this, mainWindow::reviewBackButton, {}, "返回");
    confirm_ = addButton(this, mainWindow::reviewConfirmButton, {}, "确认");
    for (QPushButton *button : {back_, confirm_}) {
        button->setFont(reviewFont(24, true));
        button->setMinimumSize(120, 44);
        // Enter is not left to the buttons: commandKey's select case clicks whichever of the two
        // buttons has the focus.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus); // reached with Tab: keys alone do everything
    }
    connect(back_, &QPushButton::clicked, this, &ReviewView::backRequested);
    connect(confirm_, &QPushButton::clicked, this, &ReviewView::confirmRequested);

    grid_ = placeControl(new OverviewGrid(session_.photoRoot(), this), mainWindow::reviewGrid, {});
    // The grid reports a delete by cell index; takeBack turns that index into a pick name.
    connect(grid_, &OverviewGrid::closeRequested, this, &ReviewView::backRequested);
    connect(grid_, &OverviewGrid::deleteRequested, this, &ReviewView::takeBack);
    connect(grid_, &OverviewGrid::undoRequested, this, &ReviewView::undoRequested);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(24);
    bar->addWidget(count_);
    bar->addWidget(extras_);
    bar->addStretch(1);
    bar->addWidget(back_);
    bar->addWidget(confirm_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(bar);
    column->addWidget(grid_, 1);
    // Tab moves from the grid to 返回 and then to 确认.
    setTabOrder(grid_, back_);
    setTabOrder(back_, confirm_);
}

bool ReviewView::isOpen() const
{
    return isVisible();
}

bool ReviewView::open(QRect)
{
    // Without a customer there are no picks to review, so the review refuses to open and build()
    // is never reached.
    if (session_.customer().empty())
        return false;
    if (!grid_)
        build();
    // The shortlist is reloaded before show() and followSession, so the first grid built already
    // carries the current marks.
    session_.shortlist().reload(); // what other stations marked meanwhile
    setGeometry(window_->rect());
    show();
    raise(); // above the strip, the canvas and the other views
    // followSession must come after show(), since it returns early while the view is not visible.
    followSession();
    grid_->setCurrent(0);
    grid_->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ReviewView::close()
{
    hide();
    return false; // the canvas was left alone while the review covered it
}

void ReviewView::setArea(QRect)
{
    // The area passed in is ignored.
    setGeometry(window_->rect()); // the whole window, strip included
}

void ReviewView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        emit backRequested();
    else
        QWidget::keyPressEvent(event);
}

bool ReviewView::commandKey(CommandKey key)
{
    switch (key) {
    case CommandKey::previous:
    case CommandKey::next:
        if (!grid_->photos().empty())
            grid_->setCurrent(std::clamp(grid_->current() + (key == CommandKey::next ? 1 : -1), 0,
                                         int(grid_->photos().size()) - 1));
        break;
    case CommandKey::remove:
        // takeBack checks the index, so an index outside the picks emits nothing.
        takeBack(grid_->current());
        break;
    case CommandKey::select:
        // No pick here: Enter presses the button the customer moved to with Tab.
        for (QPushButton *button : {back_, confirm_})
            if (button->hasFocus())
                button->click();
        break;
    case CommandKey::mark:
    case CommandKey::markedOnly:
        break;
    }
    return true; // nothing of the full view runs under the review
}

void ReviewView::takeBack(int index)
{
    const std::vector<std::string> &picks = session_.projectPhotos();
    // The grid was filled from projectPhotos in the same order, so a grid index is also an index
    // into picks; -1 or a stale index falls outside the range and emits nothing.
    if (index >= 0 && size_t(index) < picks.size())
        emit takeBackRequested(picks[size_t(index)]);
}

void ReviewView::followSession()
{
    if (!isOpen())
        return;
    const std::vector<std::string> &picks = session_.projectPhotos();
    // The paths are root + project folder + "/" + name. With the same root, a project folder of
    // "Li/A" and the photo "001.jpg", the path is root + "Li/A/001.jpg".
    std::string folder = session_.photoRoot() + session_.projectFolder() + "/";
    std::vector<OverviewPhoto> photos;
    photos.reserve(picks.size());
    for (const std::string &name : picks)
        photos.push_back({folder + name, false, session_.shortlist().isMarked(name)});
    // setPhotos is skipped when each path and favourite flag matches, so a refresh that changes
    // nothing keeps the grid's current list.
    bool sameList = std::equal(photos.begin(), photos.end(), grid_->photos().begin(),
                               grid_->photos().end(), [](const auto &a, const auto &b) {
                                   return a.path == b.path && a.favourite == b.favourite;
                               });
    if (!sameList)
        grid_->setPhotos(std::move(photos));
    // The extra price is read from the customer's folder, not from the project folder. When there
    // is no extras text, the extras label is hidden.
    catalogue::PackageCountTexts texts =
        catalogue::packageCountTexts(int(picks.size()), session_.packageSize(),
                                     catalogue::readExtraPrice(customerFolderOf(session_)));
    count_->setText(utf8(texts.review));
    extras_->setText(utf8(texts.reviewExtras));
    extras_->setVisible(!texts.reviewExtras.empty());
}

bool confirmChoice(catalogue::StationSession &session, files::HostFiles &files,
                   StationMessages &messages)
{
    std::string folder = customerFolderOf(session);
    catalogue::ChoiceSheet sheet;
    sheet.customer = session.customer();
    // The project folder holds the customer's name, one character, then the subfolder: with
    // customer "Li" and project folder "Li/A", the sheet gets "A". When the project folder is no
    // longer than the name, the sheet keeps its default.
    if (session.projectFolder().size() > session.customer().size())
        sheet.projectFolder = session.projectFolder().substr(session.customer().size() + 1);
    sheet.picks = session.projectPhotos();
    sheet.packageSize = session.packageSize();
    sheet.extraPriceFen = catalogue::readExtraPrice(folder);
    // The same time is written into the sheet and into the lock.
    sheet.confirmedAt = QDateTime::currentDateTime();
    // A sheet that could not be written stops the confirmation before anything is printed or
    // locked.
    if (!catalogue::writeChoiceSheet(files, folder, sheet).written) {
        messages.show(catalogue::choiceSheetNotWrittenMessage);
        return false;
    }
    // The sheet is kept in the customer's folder whatever the printer does.
    print::PrintResult printed = print::printChoiceSheet(catalogue::readPrinterSetting(), sheet);
    if (!printed.message.empty())
        messages.show(printed.message);
    // Reached after a failed print too. When the lock fails, the sheet stays written, but the
    // choice is reported as not confirmed.
    if (!catalogue::lockChoice(folder, sheet.confirmedAt)) {
        messages.show(choiceNotLockedMessage);
        return false;
    }
    messages.show(choiceConfirmedMessage);
    return true;
}

} // namespace selvana::ui
