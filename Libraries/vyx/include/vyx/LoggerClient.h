#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// One element of the logging chain. Qt calls the chain's source on whichever thread logs, without
// serialising calls, so every element's MessageHandler may run on several threads at once.
class LoggerClientInterface
{
public:
    virtual ~LoggerClientInterface() = default;
    // Sets the element up from the program's arguments and returns the rest of the chain's result.
    virtual bool Initialize(const QStringList& arguments) = 0;
    // Appends `next` at the end of the chain; ownership moves with the call.
    virtual void AddFilter(std::unique_ptr<LoggerClientInterface> next) = 0;
    virtual void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) = 0;
};

// An element that passes messages on to the next one, which it owns.
class LoggerClientBase : public LoggerClientInterface
{
public:
    void AddFilter(std::unique_ptr<LoggerClientInterface> next) override;

    LoggerClientInterface* next() const { return m_next.get(); }

protected:
    // The next element's Initialize, or true at the end of the chain.
    bool initializeNext(const QStringList& arguments);
    // Destroys the rest of the chain now, for elements that must flush into it first.
    void destroyNext() { m_next.reset(); }

private:
    std::unique_ptr<LoggerClientInterface> m_next;
};

// The letter written in brackets before every line: " ", "W", "C", "F", "I", or "?".
QString loggerLevelLetter(QtMsgType type);

// Present so that code shared with other platforms builds; there is no debugger to talk to here.
bool IsDebuggerPresent();
void OutputDebugString(const wchar_t* text);
