// The about box.
#include "app/Form2.h"

#include "app/AboutCredits.h"
#include "app/FormLooks.h"
#include "app/OuterErrorHandler.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace velmora {

namespace {

void SetUpTitle(QLabel& label, const QColor& colour)
{
    label.setText(ApplicationTitle);
    label.setFont(TitleFont());
    label.setAlignment(Qt::AlignCenter);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

void SetUpLink(QLabel& label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label.setPalette(palette);
    QFont font = label.font();
    font.setUnderline(true);
    label.setFont(font);
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About Velmora"));
    setModal(true);
    setFont(FormFont());
    setFixedSize(321, 173);

    PlaceFormControls({
        {Bevel1, "Bevel1", {8, 8, 305, 129}, nullptr},
        {Label1, "Label1", {16, 9, 289, 32}, nullptr},
        {Label2, "Label2", {14, 8, 291, 32}, nullptr},
        {Bevel2, "Bevel2", {24, 39, 273, 3}, nullptr},
        {Label3, "Label3", {158, 113, 109, 13}, AboutCredits::WebText},
        {Label4, "Label4", {158, 99, 93, 13}, AboutCredits::MailText},
        {Label5, "Label5", {46, 99, 102, 13}, "You can contact me: "},
        {Label6, "Label6", {16, 52, 289, 13}, AboutCredits::AuthorCredit},
        {Label7, "Label7", {16, 69, 289, 13}, AboutCredits::FormatCredit},
        {BitBtn1, "BitBtn1", {128, 144, 65, 21}, "Ok"},
    });
    Bevel1.setFrameStyle(QFrame::Box | QFrame::Sunken);
    SetUpTitle(Label1, Qt::black);
    // The white copy lies over the black one, which shows as its shadow.
    SetUpTitle(Label2, Qt::white);
    Bevel2.setFrameStyle(QFrame::HLine | QFrame::Sunken);
    SetUpLink(Label3);
    SetUpLink(Label4);
    Label6.setAlignment(Qt::AlignCenter);
    Label7.setAlignment(Qt::AlignCenter);
    BitBtn1.setDefault(true);
    connect(&BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    GiveTextsRoom(*this);
    FormCreate();
}

QUrl TForm2::WebLink()
{
    return QUrl(QString::fromUtf8(AboutCredits::WebTarget));
}

QUrl TForm2::MailLink()
{
    return QUrl(QStringLiteral("mailto:") + QString::fromUtf8(AboutCredits::MailTarget));
}

void TForm2::FormCreate()
{
    for (QLabel* link : {&Label4, &Label3}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = qobject_cast<QLabel*>(watched);
        if (label && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == &Label3)
                Label3Click();
            else if (label == &Label4)
                Label4Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A link that nothing can open fails silently; the box stays.
void TForm2::Label3Click()
{
    QDesktopServices::openUrl(WebLink());
}

void TForm2::Label4Click()
{
    QDesktopServices::openUrl(MailLink());
}

}  // namespace velmora
