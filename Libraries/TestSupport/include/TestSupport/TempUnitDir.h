#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

// A fresh simulation root for one test: the unit's folders ("/media/qx77-internal/...") map
// below a temporary folder that is removed afterwards.
class TempUnitDir
{
public:
    TempUnitDir();
    ~TempUnitDir();

    QString root() const { return m_dir.path(); }
    // Where one of the unit's absolute paths lives during this test.
    QString unitPath(const QString& path) const;
    // A path below the temporary folder that is not one of the unit's.
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes `bytes` to the mapped location of `path`, creating its folders.
    void writeFile(const QString& path, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

// The fixture form, for tests that all want one.
class TempUnitDirTest : public ::testing::Test
{
protected:
    TempUnitDir unit;
};

} // namespace testsupport
