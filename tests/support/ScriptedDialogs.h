// Dialogs that answer from a script and remember what they were asked, so
// that window tests run without a person.
#pragma once

#include "app/Dialogs.h"
#include "app/WindowWords.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace velmora {

class ScriptedDialogs final : public Dialogs {
public:
    struct Message {
        QString Kind;  // "error", "stop", "question", "information" or "help"
        QString Caption;
        QString Text;
    };

    // Answers, used from the front; an empty file name cancels the dialog.
    std::deque<QString> FilesToChoose;
    std::deque<bool> YesNoAnswers;
    std::deque<QString> FoldersToChoose;
    // Called with each of the program's own dialogs instead of running it;
    // returns how it ends. None: the dialog is cancelled.
    std::function<int(QDialog&)> OwnDialog;

    // What the window asked.
    int FileDialogs = 0;
    QString LastTitle;
    QStringList LastFilters;
    int LastSelectedFilter = -1;
    QString LastCurrentFile;
    std::vector<Message> Messages;

    QString ChooseSongFile(QWidget*, const QString& title, const QStringList& filters,
                           int selectedFilter, const QString& currentFile) override
    {
        ++FileDialogs;
        LastTitle = title;
        LastFilters = filters;
        LastSelectedFilter = selectedFilter;
        LastCurrentFile = currentFile;
        return Next(FilesToChoose, QString());
    }

    void ShowError(QWidget*, const QString& caption, const QString& text) override
    {
        Messages.push_back({QStringLiteral("error"), caption, text});
    }

    void ShowStop(QWidget*, const QString& caption, const QString& text) override
    {
        Messages.push_back({QStringLiteral("stop"), caption, text});
    }

    bool AskYesNo(QWidget*, const QString& caption, const QString& text) override
    {
        Messages.push_back({QStringLiteral("question"), caption, text});
        return Next(YesNoAnswers, false);
    }

    QString ChooseFolder(QWidget*, const QString&, const QString&) override
    {
        return Next(FoldersToChoose, QString());
    }

    void ShowInformation(QWidget*, const QString& caption, const QString& text) override
    {
        Messages.push_back({QStringLiteral("information"), caption, text});
    }

    int RunDialog(QDialog& dialog) override { return OwnDialog ? OwnDialog(dialog) : 0; }

    // Recorded as a message of kind "help": the part as its caption, the
    // whole help as its text.
    void ShowHelp(QWidget*, const QString& part) override
    {
        Messages.push_back({QStringLiteral("help"), part, HelpHtml()});
    }

private:
    template <typename T>
    static T Next(std::deque<T>& answers, T otherwise)
    {
        if (answers.empty())
            return otherwise;
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace velmora
