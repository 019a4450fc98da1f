#pragma once

#include <QtGlobal>

// Fuzz inputs provoke warnings by design; printing them would only slow the run down.
inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
