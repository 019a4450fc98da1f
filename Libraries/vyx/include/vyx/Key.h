#pragma once

#include <QString>
#include <QVector>

#include <string>
#include <vector>

// The 24 musical keys: their texts, numberings, parser and harmonic neighbours. Any thread: only
// constant tables are read.
class Key
{
public:
    // Key numberings. -1 is no key in every numbering.
    enum Table : int
    {
        Alphabetical = 0,
        // 0 to 11 major keys by the tonic's pitch class (C = 0), 12 to 23 minor keys.
        Normalized = 1,
        // Major and relative minor alternately around the circle; even = major.
        CircleOfFifths = 2,
    };

    enum Format : int
    {
        Default = 0,
        Sharps = 1,
        Flats = 2,
        OpenKey = 3,
        Camelot = 4,
        NoText = 5,
    };

    static constexpr int kKeyCount = 24;
    static constexpr int kTextFormatCount = 5;

    static int translateIndex(int index, Table from, Table to);
    static QString getTextualRepresentation(int index, Format format, Table table);
    static bool isMajor(int index, Table table);
    static int getCircleOfFifthsKeyIndex(const QString& text);
    static int getIndex(const QString& text, Table table);
    static int getIndex(const QString& text);
    static QVector<QString> getPossibleIndicesAsStrings(const QString& query, Format format, Table table);
    static std::vector<std::string> getPossibleIndicesAsStrings(const std::string& query, Format format);
    static int fixKeyIndexOnOutOfRange(int index);
    static std::vector<int> getCompatibleIndices(int circleOfFifthsIndex);

    static const QString _circleOfFifthsTable[kTextFormatCount][kKeyCount];
    static const int _circleOfFifthsToAlphabeticalTable[kKeyCount];
    static const int _circleOfFifthsToNormalizedTable[kKeyCount];

private:
    static int circleIndexOfAlphabetical(int index);
    static int circleIndexOfNormalized(int index);
};
