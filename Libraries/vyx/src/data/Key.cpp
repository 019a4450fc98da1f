#include "vyx/Key.h"

#include <QStringList>

namespace {

bool isKeyIndex(int index)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(Key::kKeyCount);
}

} // namespace

// clang-format off
const QString Key::_circleOfFifthsTable[kTextFormatCount][kKeyCount] = {
    { "C", "Am", "G", "Em", "D", "Bm", "A", "F#m", "E", "C#m", "B", "G#m",
      "F#", "D#m", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm", "Bb", "Gm", "F", "Dm" },
    { "C", "Am", "G", "Em", "D", "Bm", "A", "F#m", "E", "C#m", "B", "G#m",
      "F#", "D#m", "C#", "A#m", "G#", "Fm", "D#", "Cm", "A#", "Gm", "F", "Dm" },
    { "C", "Am", "G", "Em", "D", "Bm", "A", "Gbm", "E", "Dbm", "B", "Abm",
      "Gb", "Ebm", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm", "Bb", "Gm", "F", "Dm" },
    { "1d", "1m", "2d", "2m", "3d", "3m", "4d", "4m", "5d", "5m", "6d", "6m",
      "7d", "7m", "8d", "8m", "9d", "9m", "10d", "10m", "11d", "11m", "12d", "12m" },
    { "8B", "8A", "9B", "9A", "10B", "10A", "11B", "11A", "12B", "12A", "1B", "1A",
      "2B", "2A", "3B", "3A", "4B", "4A", "5B", "5A", "6B", "6A", "7B", "7A" },
};

const int Key::_circleOfFifthsToAlphabeticalTable[kKeyCount] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
};

const int Key::_circleOfFifthsToNormalizedTable[kKeyCount] = {
    0, 9, 7, 4, 2, 11, 9, 6, 4, 1, 11, 8, 6, 3, 1, 10, 8, 5, 3, 0, 10, 7, 5, 2,
};
// clang-format on

int Key::circleIndexOfAlphabetical(int index)
{
    for (int position = 0; position < kKeyCount; ++position) {
        if (_circleOfFifthsToAlphabeticalTable[position] == index)
            return position;
    }
    return kKeyCount;
}

int Key::circleIndexOfNormalized(int index)
{
    if (!isKeyIndex(index))
        return -1;
    const int pitchClass = index % 12;
    const bool wantMinor = index > 11;
    for (int position = 0; position < kKeyCount; ++position) {
        if (_circleOfFifthsToNormalizedTable[position] != pitchClass)
            continue;
        const bool minor = position % 2 == 1;
        if (minor == wantMinor)
            return position;
    }
    return -1;
}

int Key::translateIndex(int index, Table from, Table to)
{
    if (index == -1)
        return -1;
    if (from == to)
        return index;
    switch (from) {
    case CircleOfFifths:
        if (to == Normalized)
            return isKeyIndex(index) ? _circleOfFifthsToNormalizedTable[index] : -1;
        if (to == Alphabetical)
            return isKeyIndex(index) ? _circleOfFifthsToAlphabeticalTable[index] : -1;
        return index;
    case Alphabetical: {
        if (to != CircleOfFifths && to != Normalized)
            return index;
        const int circle = circleIndexOfAlphabetical(index);
        if (to == CircleOfFifths)
            return circle;
        return isKeyIndex(circle) ? _circleOfFifthsToNormalizedTable[circle] : -1;
    }
    case Normalized: {
        if (to != CircleOfFifths && to != Alphabetical)
            return index;
        const int circle = circleIndexOfNormalized(index);
        if (to == CircleOfFifths || circle == -1)
            return circle;
        return _circleOfFifthsToAlphabeticalTable[circle];
    }
    }
    return index;
}

QString Key::getTextualRepresentation(int index, Format format, Table table)
{
    if (!isKeyIndex(index) || format < Default || format >= NoText)
        return QString();
    int circle = index;
    if (table == Alphabetical)
        circle = circleIndexOfAlphabetical(index);
    else if (table == Normalized)
        circle = translateIndex(index, Normalized, CircleOfFifths);
    if (!isKeyIndex(circle))
        return QString();
    return _circleOfFifthsTable[format][circle];
}

bool Key::isMajor(int index, Table table)
{
    switch (table) {
    case CircleOfFifths:
        return index % 2 == 0;
    case Alphabetical:
        return index != -1 && circleIndexOfAlphabetical(index) % 2 == 0;
    case Normalized:
        return index >= 0 && index < 12;
    }
    return false;
}

int Key::getCircleOfFifthsKeyIndex(const QString& input)
{
    if (input.isEmpty())
        return -1;

    enum class Mode
    {
        Undetermined,
        Major,
        Minor
    };
    Mode mode = Mode::Undetermined;
    QString text = input;
    struct Marker
    {
        const char* text;
        Qt::CaseSensitivity sensitivity;
        Mode mode;
    };
    static const Marker markers[] = {
        { "Ma", Qt::CaseInsensitive, Mode::Major },
        { "Mi", Qt::CaseInsensitive, Mode::Minor },
        { "M", Qt::CaseSensitive, Mode::Major },
        { "m", Qt::CaseSensitive, Mode::Minor },
    };
    for (const Marker& marker : markers) {
        const int at = text.indexOf(QLatin1String(marker.text), 0, marker.sensitivity);
        if (at >= 0) {
            mode = marker.mode;
            text.truncate(at);
            break;
        }
    }
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text.truncate(blank);

    auto matches = [&text](int format, int position) {
        return text.compare(_circleOfFifthsTable[format][position], Qt::CaseInsensitive) == 0;
    };
    switch (mode) {
    case Mode::Major:
        for (int position = 0; position < kKeyCount; position += 2) {
            if (matches(Sharps, position) || matches(Flats, position))
                return position;
        }
        break;
    case Mode::Minor:
        text += QLatin1Char('m');
        for (int position = 1; position < kKeyCount; position += 2) {
            if (matches(Sharps, position) || matches(Flats, position) || matches(OpenKey, position))
                return position;
        }
        break;
    case Mode::Undetermined:
        for (int position = 0; position < kKeyCount; ++position) {
            for (int format = Sharps; format <= Camelot; ++format) {
                if (matches(format, position))
                    return position;
            }
        }
        break;
    }
    return -1;
}

int Key::getIndex(const QString& text, Table table)
{
    const int circle = getCircleOfFifthsKeyIndex(text);
    if (circle == -1)
        return -1;
    switch (table) {
    case Alphabetical:
        return _circleOfFifthsToAlphabeticalTable[circle];
    case Normalized:
        return _circleOfFifthsToNormalizedTable[circle];
    case CircleOfFifths:
        return circle;
    }
    return -1;
}

int Key::getIndex(const QString& text)
{
    return getIndex(text, Alphabetical);
}

QVector<QString> Key::getPossibleIndicesAsStrings(const QString& query, Format format, Table table)
{
    QVector<QString> indices;
    indices.reserve(kKeyCount);
    if (format < Default || format >= NoText)
        return indices;
    for (int position = 0; position < kKeyCount; ++position) {
        if (!_circleOfFifthsTable[format][position].contains(query, Qt::CaseInsensitive))
            continue;
        int index = position;
        if (table == Alphabetical)
            index = _circleOfFifthsToAlphabeticalTable[position];
        else if (table == Normalized)
            index = _circleOfFifthsToNormalizedTable[position];
        indices.append(QString::number(index));
    }
    return indices;
}

std::vector<std::string> Key::getPossibleIndicesAsStrings(const std::string& query, Format format)
{
    const QVector<QString> indices = getPossibleIndicesAsStrings(QString::fromStdString(query), format, Alphabetical);
    std::vector<std::string> result;
    result.reserve(size_t(indices.size()));
    for (const QString& index : indices)
        result.push_back(index.toStdString());
    return result;
}

int Key::fixKeyIndexOnOutOfRange(int index)
{
    if (index < 0)
        return index + kKeyCount;
    if (index > kKeyCount - 1)
        return index - kKeyCount;
    return index;
}

std::vector<int> Key::getCompatibleIndices(int index)
{
    if (!isKeyIndex(index))
        return { index };
    const int relative = index % 2 == 1 ? index - 1 : index + 1;
    int fifthDown = index - 2;
    if (fifthDown < 0)
        fifthDown += kKeyCount;
    int fifthUp = index + 2;
    if (fifthUp > kKeyCount - 1)
        fifthUp -= kKeyCount;
    return { relative, fifthDown, fifthUp };
}
