#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Why the program is about to end, for the unit's own start-up scripts.
namespace QuitReasons {
Q_NAMESPACE

enum Reason : int
{
    Poweroff = 0,
    Reboot = 1,
    UpdateFromLoader = 2,
    UpdateFromFile = 3,
    UpdateFromUrl = 4,
    UpdateFirmware = 5,
    TestApp = 6,
    ControllerMode = 7,
    AnalyticsChange = 8,
};
Q_ENUM_NS(Reason)

// The name written to the file; empty for a value outside the table.
QString reasonName(Reason reason);

} // namespace QuitReasons

// Records the reason of the coming quit in "/tmp/vantor-quit-reason", which the unit's scripts
// read after the program has ended. Main (GUI) thread only; the state is plain statics.
class QuitReasonWriter
{
public:
    static constexpr const char* kFileUrl = "file:///tmp/vantor-quit-reason";

    // Makes `reason` current and writes it, unless it already is.
    static void writeReason(QuitReasons::Reason reason);
    // Writes the current reason when writing is enabled.
    static void writeReason();
    // Enabling writes a current reason other than Poweroff at once.
    static void setWriteEnabled(bool enabled);
    // Back to Poweroff, and the file removed.
    static void resetReason();
    static QuitReasons::Reason currentReason();

    // Where the file goes; tests point it into a temporary folder.
    static QUrl fileUrl();
    static void setFileUrl(const QUrl& url);

private:
    static QuitReasons::Reason s_currentReason;
    static bool s_writeEnabled;
    static QUrl s_fileUrl;
};
