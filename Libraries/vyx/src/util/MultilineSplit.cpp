#include "vyx/MultilineSplit.h"

namespace {

constexpr int kWidth = 116;

bool isBreak(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

std::vector<QString> MultilineSplit(const QString& text)
{
    std::vector<QString> pieces;
    int start = 0;
    while (text.size() - start > kWidth) {
        int length = kWidth;
        for (int offset = kWidth; offset >= 1; --offset) {
            if (isBreak(text.at(start + offset))) {
                length = offset;
                break;
            }
        }
        pieces.push_back(text.mid(start, length));
        start += length;
    }
    pieces.push_back(text.mid(start));
    for (QString& piece : pieces) {
        piece.resize(kWidth, QLatin1Char(' '));
    }
    return pieces;
}
