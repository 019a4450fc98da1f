#pragma once

#include <QString>

#include <vector>

// Cuts a message into display pieces of exactly 116 characters (the last one padded with blanks),
// breaking before a blank, "/" or "\" where one is near the end of a piece, so that the columns
// after the message line up in the log files.
std::vector<QString> MultilineSplit(const QString& text);
