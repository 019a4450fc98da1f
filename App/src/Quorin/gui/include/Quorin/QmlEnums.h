#pragma once

// Enumerations that exist for QML: each holder is a gadget with one scoped enumeration, reached
// in QML as holder name, a dot and the enumerator. The code filling the matching properties,
// model roles and signal arguments uses these same values.
#include <QObject>

struct InsertListOptions
{
    Q_GADGET
public:
    enum class Option
    {
        Before = 0,
        Into = 1,
        After = 2,
    };
    Q_ENUM(Option)
};

struct RemoteDeckPickerContext
{
    Q_GADGET
public:
    enum class Context
    {
        InstantDouble = 1,
        KeySync = 2,
    };
    Q_ENUM(Context)
};

struct SpecialTrackFlags
{
    Q_GADGET
public:
    enum class Flags
    {
        None = 0,
        Fetching = 1,
        ShowTrackNumber = 2,
    };
    Q_ENUM(Flags)
};

struct StreamingTrackFlags
{
    Q_GADGET
public:
    enum class Flags
    {
        IsStreamingTrack = 1,
        IsExplicit = 2,
        IsCloudTrack = 4,
        IsUnavailableFromProvider = 8,
        LoginRequired = 16,
        BlocksRecording = 32,
    };
    Q_ENUM(Flags)
};

struct SpecialCategoryFlags
{
    Q_GADGET
public:
    enum class Flags
    {
        None = 0,
        Fetching = 1,
    };
    Q_ENUM(Flags)
};

struct TrackLoadSource
{
    Q_GADGET
public:
    enum class SourceType
    {
        DeckControl = 1,
        AutoPlay = 2,
        InstantDouble = 3,
        Manual = 4,
    };
    Q_ENUM(SourceType)
};

struct DJFxType
{
    Q_GADGET
public:
    enum class Type
    {
        None = -1,
        Echo = 0,
        Delay = 1,
        Hall = 2,
        PingPong = 3,
        AutoGate = 4,
        Flanger = 5,
        LFOFilter = 6,
        Phaser = 7,
        Crush = 8,
        Roll = 9,
        RollRev = 10,
        Scratch = 11,
        Reverb = 12,
        Size = 13,
    };
    Q_ENUM(Type)
};

struct SweepEffect
{
    Q_GADGET
public:
    enum class Type
    {
        Bypass = 0,
        DualFilter = 1,
        Wash = 2,
        DubEcho = 3,
        FilterRoll = 4,
        NoiseSweep = 5,
    };
    Q_ENUM(Type)
};

// The item roles of the drive list model; consecutive from the first user role.
struct DeviceModelRoles
{
    Q_GADGET
public:
    enum class Role
    {
        ShortName = Qt::UserRole + 1,
        Path,
        Type,
        StatusText,
        StatusIcon,
        ActionIcon,
        Progress,
        Identifier,
        ReadOnly,
        HasModifiedTracks,
        IsMountable,
        FileSystemType,
        IsMigrating,
        IsCheckingUnanalyzedTracks,
        IsMigrated,
        MigrationProgress,
        FileSizeLimit,
        IsEjectable,
        IsLocal,
        DeviceSlot,
        IsSupported,
        IsCorrupted,
        IsStructureCreated,
        IsFolderDrive,
        IsCloudService,
        CloudServiceName,
        IsIncompatible,
        IsDemoDevice,
        Last,
    };
    Q_ENUM(Role)
};
