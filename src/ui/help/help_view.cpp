/*
 * Builds the help screen, a dark widget that takes the focus and shows one centred label: the
 * rows() table as rich text, then a closing note. open sizes it to the given area, raises it and
 * focuses it. Any key press that is not an auto-repeat, any click and any command key emits
 * closeRequested. close only hides it. ShortcutOverride events are accepted, so the window's
 * shortcut keys reach this widget as plain key presses instead of firing.
 */
#include "ui/help/help_view.h"

#include "ui/main_window_controls.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace selvana::ui
{

namespace
{

constexpr int textPixelSize = 26;
const char *const closingNote = "按任意键关闭";

QString rowsAsTable()
{
    QString html = QStringLiteral("<table cellspacing='0' cellpadding='8'>");
    // Each row becomes two cells, the keys bold and right-aligned with the action beside them;
    // both are HTML-escaped, so a key such as < or & cannot break the markup.
    for (const HelpView::Row &row : HelpView::rows())
        html += QStringLiteral("<tr><td align='right'><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf8(row.keys).toHtmlEscaped(),
                         QString::fromUtf8(row.action).toHtmlEscaped());
    html += QStringLiteral("</table><p align='center'>%1</p>").arg(QString::fromUtf8(closingNote));
    return html;
}

} // namespace

const std::vector<HelpView::Row> &HelpView::rows()
{
    // Built once on the first call; the returned reference stays valid for the whole run, and this
    // order is the order shown.
    static const std::vector<Row> all = {
        {"← →", "上一张 / 下一张（按住不放：连续翻）"},
        {"Enter / 选定", "选定：放入项目相片"},
        {"Delete / 删除", "删除；已选的相片：取回"},
        {"Ctrl+Z / Backspace", "撤销上一次选定或删除"},
        {"G / 总览", "总览全部相片；Page Up / Page Down 翻一屏"},
        {"C / 比较", "两张相片并排比较"},
        {"S", "相似的一组相片并排"},
        {"Z", "放大到 100% / 回到整张"},
        {"Esc", "回到整张相片"},
        {"相片源 / 项目相片", "选择看哪个文件夹、选入哪个文件夹"},
        {"右键", "菜单：修改密码、更改客户、套餐张数、退出"},
        {"F1 / ?", "本帮助"},
    };
    return all;
}

HelpView::HelpView(QWidget *parent) : QWidget(parent), label_(new QLabel(this))
{
    setObjectName(QString::fromUtf8(mainWindow::helpView.name));
    hide();
    // With the dark Window colour, the whole area is filled, so nothing of the canvas shows
    // through behind the table.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(16, 16, 16));
    p.setColor(QPalette::WindowText, QColor(240, 240, 240));
    setPalette(p);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(textPixelSize);
    label_->setFont(font);
    // Rich text, so the label lays out the table instead of showing its tags.
    label_->setTextFormat(Qt::RichText);
    label_->setText(rowsAsTable());
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    // Centred at its own size rather than stretched across the screen.
    layout->addWidget(label_, 0, Qt::AlignCenter);
}

bool HelpView::isOpen() const
{
    // Open means visible, so a hide from anywhere counts as closed.
    return isVisible();
}

bool HelpView::open(QRect area)
{
    setGeometry(area);
    show();
    raise(); // above the canvas and its 已选 marker
    // The focus is what routes the next key into keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    // Opening is never refused.
    return true;
}

bool HelpView::close()
{
    hide();
    return false; // the canvas was left alone
}

void HelpView::setArea(QRect area)
{
    setGeometry(area);
}

bool HelpView::commandKey(CommandKey)
{
    // The key is ignored: whichever it is, it only closes.
    emit closeRequested();
    return true;
}

// The window's own keys (G, C, Z …) close the help too, rather than running their command
// behind it: every key comes here first.
bool HelpView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        // Returning true ends the override here; every other event goes on to QWidget.
        return true;
    }
    return QWidget::event(event);
}

void HelpView::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return; // the key that opened it, still held
    event->accept();
    emit closeRequested();
}

void HelpView::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere in its area.
    event->accept();
    emit closeRequested();
}

} // namespace selvana::ui
