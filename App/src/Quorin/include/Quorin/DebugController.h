#pragma once

#include "StateMap/StateNode.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class StateDeSerializer;

// Turns every logging category of the process into a switch below "/Debug/": a four-character
// text of "1" and "0" for info, debug, warning and critical. The switches are kept in their own
// state file across runs. At most one exists (access-all-areas mode); it lives on the main thread.
class DebugController : public QObject, public StateNode
{
    Q_OBJECT

public:
    DebugController(StateNode* parent, StateMap& map);
    ~DebugController() override;

    // Called by the category filter for each category, on whichever thread creates it.
    void logCategoryCallback(QLoggingCategory* category);
    // Any thread that changes a switch.
    void stateChanged(Property* property) override;

    // The switch text of a category's current levels.
    static QString switchText(const QLoggingCategory& category);
    QString stateFile() const { return m_stateFile; }

public slots:
    // Main thread: makes (or finds) the category's switch and applies its value.
    void initCategory(QLoggingCategory* category);

private:
    struct Entry
    {
        vyx::refptr<Property> property;
        QLoggingCategory* category;
    };

    std::mutex m_mutex; // guards m_categories: switches change on any thread
    std::map<Property*, Entry> m_categories;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QString m_stateFile;
    std::unique_ptr<StateDeSerializer> m_saved;
    // Categories met while the filter is being installed, when Qt holds its registry lock.
    bool m_installing = false;
    std::vector<QLoggingCategory*> m_metWhileInstalling;
};

Q_DECLARE_METATYPE(QLoggingCategory*)
