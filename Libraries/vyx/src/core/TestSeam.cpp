#include "vyx/TestSeam.h"

namespace vyx::seam {

std::atomic<Hook> g_hook { nullptr };

} // namespace vyx::seam
