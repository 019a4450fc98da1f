#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace librarian {

// Base of every library object that logs. Lines go through the callback the application gave the
// librarian; every object copies it from the object that made it. The receiver is called from any
// thread at the same time.
class LoggingObject
{
public:
    enum Level
    {
        Debug = 0,
        Info = 1,
        Warning = 2,
        Critical = 3,
        Fatal = 4,
    };
    using LoggingCallback = std::function<void(Level, const std::string& name, const std::string& text)>;

    LoggingObject(LoggingCallback callback, std::string name);
    virtual ~LoggingObject();

    const LoggingCallback& loggingCallback() const { return _loggingCallback; }
    const std::string& loggerName() const { return _loggerName; }

    // One log line: write into it like a stream; the line is delivered, exactly as written, when the
    // object is destroyed. It copies what it needs, so its owner may go away meanwhile.
    template<Level L> class debughelper : public std::stringstream
    {
    public:
        debughelper(const LoggingObject& owner, const std::string& tag)
            : _callback(owner._loggingCallback)
            , _name(owner._loggerName + tag)
        { }
        ~debughelper() override
        {
            if (_callback) {
                try {
                    _callback(L, _name, str());
                } catch (...) {
                    // A receiver that throws must not take the library down with it.
                }
            }
        }

    private:
        LoggingCallback _callback;
        std::string _name;
    };

    using DebugStream = debughelper<Debug>;
    using InfoStream = debughelper<Info>;
    using WarningStream = debughelper<Warning>;
    using CriticalStream = debughelper<Critical>;
    using FatalStream = debughelper<Fatal>;

protected:
    void log(Level level, const std::string& text) const;

private:
    LoggingCallback _loggingCallback;
    std::string _loggerName;
};

} // namespace librarian
