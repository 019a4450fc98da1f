#include "Librarian/ResultGatherer.h"

#include "Librarian/StatementInterface.h"

#include <type_traits>

namespace librarian {

namespace {

template<typename T> struct FunctionTraits;
template<typename T> struct FunctionTraits<std::function<EErrorCode(T)>>
{
    using Value = std::decay_t<T>;
    static constexpr bool kAcceptsNull = false;
};
template<typename T> struct FunctionTraits<std::function<EErrorCode(T, bool)>>
{
    using Value = std::decay_t<T>;
    static constexpr bool kAcceptsNull = true;
};

// Reads one column for one function. 9 from a function is passed up as such, so the caller can
// tell a stop from a failure.
EErrorCode processColumn(StatementInterface& statement, int column, const ColumnProcessingFunction& function)
{
    return std::visit(
        [&](const auto& f) -> EErrorCode {
            using Traits = FunctionTraits<std::decay_t<decltype(f)>>;
            typename Traits::Value value {};
            const EErrorCode read = statement.getResult(column, value);
            if constexpr (Traits::kAcceptsNull) {
                if (read != Success && read != NullValue)
                    return read;
                if (read == NullValue)
                    value = typename Traits::Value {};
                return f(value, read == NullValue);
            } else {
                if (read != Success)
                    return read;
                return f(value);
            }
        },
        function);
}

} // namespace

ResultGatherer::ResultGatherer(const std::shared_ptr<StatementInterface>& statement)
    : _statement(statement)
{ }

ResultGatherer::~ResultGatherer() = default;

void ResultGatherer::setIntermediateFunction(const std::function<EErrorCode()>& function, unsigned int interval)
{
    setIntermediateFunction(function, interval, interval);
}

void ResultGatherer::setIntermediateFunction(const std::function<EErrorCode()>& function, unsigned int interval,
    unsigned int firstInterval)
{
    _intermediateFunction = function;
    _interval = interval;
    _firstInterval = firstInterval;
    _intermediateSet = true;
}

void ResultGatherer::addFunctionForColumnProcessing(ColumnProcessingFunction& function)
{
    _functions.push_back(function);
}

EErrorCode ResultGatherer::gather()
{
    return gather(_functions);
}

EErrorCode ResultGatherer::gather(const std::vector<ColumnProcessingFunction>& functions)
{
    if (!_statement)
        return NoPreparedStatement;
    unsigned int rows = 0;
    bool first = true;
    for (;;) {
        if (_intermediateSet && rows >= (first ? _firstInterval : _interval)) {
            const EErrorCode answer = _intermediateFunction();
            if (answer != Success)
                return answer;
            rows = 0;
            first = false;
        }
        const EErrorCode stepped = _statement->executeForNextResult();
        if (stepped != Success)
            return stepped == NoMoreRows ? Success : stepped;
        for (size_t column = 0; column < functions.size(); ++column) {
            const EErrorCode code = processColumn(*_statement, static_cast<int>(column), functions[column]);
            if (code != Success)
                return code == NoMoreRows ? Success : code;
        }
        ++rows;
    }
}

} // namespace librarian
