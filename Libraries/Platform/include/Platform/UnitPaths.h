#pragma once

#include <QString>
#include <optional>

// The unit's fixed absolute locations, and where they live in desktop simulation.
//
// On the unit every path is used as it is. On a desktop the unit's own trees ("/media", the device
// tree under "/sys/firmware") are mapped below a simulation root, so the program and its tests
// never need root rights or touch the host's folders. The root comes from, in order: an explicit
// setSimulationRoot, the environment variable "VANTOR_SIM_ROOT", "$XDG_DATA_HOME/vantor-sim",
// "$HOME/.local/share/vantor-sim".
namespace platform {

inline constexpr const char* kInternalPartition = "/media/qx77-internal";
inline constexpr const char* kProductCodeFile = "/sys/firmware/devicetree/base/belcora,product-code";
inline constexpr const char* kSimulationRootVariable = "VANTOR_SIM_ROOT";

// True when built for the unit itself.
bool isUnit();

// The folder the unit's trees are mapped below; empty on the unit. Any thread.
QString simulationRoot();
// Overrides the root for this process (tests, command line); an empty text restores the default.
void setSimulationRoot(const QString& root);

// Maps one of the unit's absolute paths to where it lives here. Paths outside the unit's own
// trees (for example "/tmp" or a relative path) are returned unchanged.
QString unitPath(const QString& path);

enum class ProductCodeCase
{
    Lower, // the form the settings file names use
    Kept, // the form the model selection compares
};

// The product code of the device tree: the whole file, white space trimmed at both ends,
// decoded as UTF-8 up to the first zero byte (the device tree ends its strings with one), in
// lower case or as written. No value when the file does not open.
std::optional<QString> readProductCode(ProductCodeCase textCase = ProductCodeCase::Lower);

} // namespace platform
