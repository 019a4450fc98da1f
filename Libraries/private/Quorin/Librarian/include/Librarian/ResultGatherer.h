#pragma once

#include "Librarian/ErrorCode.h"
#include "Librarian/SqlValue.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace librarian {

class StatementInterface;

// One result column's receiver, typed by how the column is read. The kinds with a second bool
// argument accept NULL (the value is then zero, false or empty and the flag true); the others
// end the read with 87 on NULL. Returning 9 stops the read without an error.
using ColumnProcessingFunction = std::variant<std::function<EErrorCode(int)>,
    std::function<EErrorCode(int, bool)>,
    std::function<EErrorCode(long long)>,
    std::function<EErrorCode(long long, bool)>,
    std::function<EErrorCode(const std::string&)>,
    std::function<EErrorCode(const std::string&, bool)>,
    std::function<EErrorCode(double)>,
    std::function<EErrorCode(double, bool)>,
    std::function<EErrorCode(float)>,
    std::function<EErrorCode(float, bool)>,
    std::function<EErrorCode(bool)>,
    std::function<EErrorCode(bool, bool)>,
    std::function<EErrorCode(const Blob&)>,
    std::function<EErrorCode(const Blob&, bool)>>;

// Reads every row of a bound, executed statement and hands column j of each row to the j-th
// function. A progress function, called before stepping once enough rows were read, lets a long
// read hand over partial results or stop (a non-zero answer is returned unchanged).
//
// Threads: one thread gathers at a time and nobody else steps the statement meanwhile.
class ResultGatherer
{
public:
    explicit ResultGatherer(const std::shared_ptr<StatementInterface>& statement);
    virtual ~ResultGatherer();

    // The first call comes after `interval` rows, later ones every `interval` rows.
    void setIntermediateFunction(const std::function<EErrorCode()>& function, unsigned int interval);
    // The first call comes after `firstInterval` rows (0: before the first row).
    void setIntermediateFunction(const std::function<EErrorCode()>& function, unsigned int interval,
        unsigned int firstInterval);
    // Functions are added in the order of the statement's result columns, from column 0.
    void addFunctionForColumnProcessing(ColumnProcessingFunction& function);

    // 0 once the rows are exhausted or a function stopped with 9; 24 without a statement;
    // otherwise the first failing step, read or function code.
    EErrorCode gather();
    // The same with `functions` in place of the registered ones.
    EErrorCode gather(const std::vector<ColumnProcessingFunction>& functions);

private:
    std::shared_ptr<StatementInterface> _statement;
    std::vector<ColumnProcessingFunction> _functions;
    std::function<EErrorCode()> _intermediateFunction;
    unsigned int _interval = 0;
    unsigned int _firstInterval = 0;
    bool _intermediateSet = false;
};

} // namespace librarian
