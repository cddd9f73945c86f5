// The questions and messages the window puts to its user, behind one
// interface so that tests can answer them without a person.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace velmora {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // An open-file dialog for one existing file. `filters` are Qt name
    // filters ("Name (*.ext)"); `currentFile` preselects the last choice.
    // Returns the chosen file's full name, or an empty string on cancel.
    virtual QString ChooseSongFile(QWidget* parent, const QString& title,
                                   const QStringList& filters, int selectedFilter,
                                   const QString& currentFile) = 0;

    // The box for conditions the program expects (a refused file, too many
    // files dropped): warning icon and OK.
    virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;

    // The outer error handler's box: stop icon and OK.
    virtual void ShowStop(QWidget* parent, const QString& caption, const QString& text) = 0;

    // A question with "&Yes" (the default) and "&No" (also Escape); true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;

    // A folder dialog starting at `currentFolder`; empty on cancel.
    virtual QString ChooseFolder(QWidget* parent, const QString& title,
                                 const QString& currentFolder) = 0;

    // A box that tells something: information icon and OK.
    virtual void ShowInformation(QWidget* parent, const QString& caption, const QString& text) = 0;

    // Runs one of the program's own dialogs modally; its QDialog::DialogCode.
    virtual int RunDialog(QDialog& dialog) = 0;

    // The help (WindowWords' HelpHtml), opened at `part`: "settings",
    // "file" or "preview".
    virtual void ShowHelp(QWidget* parent, const QString& part) = 0;
};

// The real dialogs of the desktop.
class QtDialogs final : public Dialogs {
public:
    QString ChooseSongFile(QWidget* parent, const QString& title, const QStringList& filters,
                           int selectedFilter, const QString& currentFile) override;
    void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
    void ShowStop(QWidget* parent, const QString& caption, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    QString ChooseFolder(QWidget* parent, const QString& title,
                         const QString& currentFolder) override;
    void ShowInformation(QWidget* parent, const QString& caption, const QString& text) override;
    int RunDialog(QDialog& dialog) override;
    void ShowHelp(QWidget* parent, const QString& part) override;
};

}  // namespace velmora
