// Shows what a failed command of the window threw.
#include "app/OuterErrorHandler.h"

#include "app/Dialogs.h"

#include <exception>

namespace velmora {

void RunCommand(QWidget* window, Dialogs& dialogs, const std::function<void()>& command)
{
    QString message;
    try {
        command();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // Nothing of ours throws anything else, but the window must survive it.
        message = QStringLiteral("Unknown error");
    }
    // The box runs outside the catch block so that a second failure while
    // it is open cannot meet a half-handled exception.
    dialogs.ShowStop(window, ApplicationTitle, message + QLatin1Char('.'));
}

}  // namespace velmora
