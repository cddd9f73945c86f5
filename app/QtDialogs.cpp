// The real dialogs of the desktop: Qt's file dialog and message boxes, and the help.
#include "app/Dialogs.h"

#include "app/WindowPlacement.h"
#include "app/WindowWords.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

namespace velmora {

namespace {

// The messages carry Windows line breaks, some as "\n\r"; a Qt label would
// show the stray carriage return, so any pair becomes one line feed.
QString ForDisplay(QString text)
{
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void ShowWithOneButton(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                       const QString& text, const QString& buttonText)
{
    QMessageBox box(icon, caption, ForDisplay(text), QMessageBox::NoButton, parent);
    QPushButton* button = box.addButton(buttonText, QMessageBox::AcceptRole);
    box.setDefaultButton(button);
    box.setEscapeButton(button);
    box.exec();
}

}  // namespace

QString QtDialogs::ChooseSongFile(QWidget* parent, const QString& title,
                                  const QStringList& filters, int selectedFilter,
                                  const QString& currentFile)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that exists in a folder that exists can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (selectedFilter >= 0 && selectedFilter < filters.size())
        dialog.selectNameFilter(filters[selectedFilter]);
    // The last song, or the last folder when no song is loaded yet.
    if (QFileInfo(currentFile).isDir())
        dialog.setDirectory(currentFile);
    else if (!currentFile.isEmpty())
        dialog.selectFile(currentFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void QtDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text)
{
    ShowWithOneButton(parent, QMessageBox::Warning, caption, text, QStringLiteral("OK"));
}

void QtDialogs::ShowStop(QWidget* parent, const QString& caption, const QString& text)
{
    ShowWithOneButton(parent, QMessageBox::Critical, caption, text, QStringLiteral("OK"));
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, ForDisplay(text), QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& currentFolder)
{
    return QFileDialog::getExistingDirectory(parent, title, currentFolder);
}

void QtDialogs::ShowInformation(QWidget* parent, const QString& caption, const QString& text)
{
    ShowWithOneButton(parent, QMessageBox::Information, caption, text, QStringLiteral("OK"));
}

int QtDialogs::RunDialog(QDialog& dialog)
{
    return dialog.exec();
}

void QtDialogs::ShowHelp(QWidget* parent, const QString& part)
{
    QDialog help(parent);
    help.setObjectName(QStringLiteral("helpDialog"));
    help.setWindowTitle(QStringLiteral("Velmora help"));
    auto* text = new QTextBrowser(&help);
    text->setHtml(HelpHtml());
    text->setAccessibleName(QStringLiteral("Help"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &help);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &help, &QDialog::reject);
    auto* layout = new QVBoxLayout(&help);
    layout->addWidget(text);
    layout->addWidget(buttons);
    help.resize(560, 480);
    KeepOnScreen(help);
    QTimer::singleShot(0, text, [text, part] { text->scrollToAnchor(part); });
    help.exec();
}

}  // namespace velmora
