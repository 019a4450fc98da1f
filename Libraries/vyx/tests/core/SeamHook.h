#pragma once

#include "vyx/TestSeam.h"

#include <chrono>
#include <functional>
#include <thread>

namespace vyxtest {

// Installs `onReach` as the foundation's seam hook for its lifetime. The function runs on the
// thread that reaches a point.
class SeamHook
{
public:
    using Function = std::function<void(vyx::seam::Point point, const void* subject)>;

    explicit SeamHook(Function onReach)
    {
        function() = std::move(onReach);
        vyx::seam::setHook(&dispatch);
    }
    ~SeamHook()
    {
        vyx::seam::setHook(nullptr);
        function() = nullptr;
    }
    SeamHook(const SeamHook&) = delete;
    SeamHook& operator=(const SeamHook&) = delete;

private:
    static Function& function()
    {
        static Function f;
        return f;
    }
    static void dispatch(vyx::seam::Point point, const void* subject) { function()(point, subject); }
};

} // namespace vyxtest
