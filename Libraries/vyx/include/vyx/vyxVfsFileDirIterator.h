#pragma once

#include <QtCore/private/qabstractfileengine_p.h>

// The directory iterator of "vfs:" names; vyxVfsFileDazuza::beginEntryList returns one.
class vyxVfsFileDirIterator : public QAbstractFileEngineIterator
{
public:
    using QAbstractFileEngineIterator::QAbstractFileEngineIterator;
};
