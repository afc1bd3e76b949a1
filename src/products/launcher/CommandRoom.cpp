#include "products/launcher/CommandRoom.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace launcher {

namespace {

namespace room = products::room;

// The room as the template holds it: the marker, then zeros.
struct Room {
    char bytes[room::roomSize];
};

constexpr Room unconfiguredRoom() {
    Room initial{};
    for (size_t i = 0; i < room::markerLength; ++i) initial.bytes[i] = room::marker[i];
    return initial;
}

// The marker must stand in the built file once, at the room's start, where
// tavo finds it: the copy that the launcher compares its room with is kept
// with every byte inverted.
struct InvertedMarker {
    char bytes[room::markerLength];
};

constexpr InvertedMarker invertMarker() {
    InvertedMarker inverted{};
    for (size_t i = 0; i < room::markerLength; ++i)
        inverted.bytes[i] = static_cast<char>(~room::marker[i]);
    return inverted;
}

constexpr InvertedMarker invertedMarker = invertMarker();

// Whether the room starts with the marker.
bool startsWithMarker(const volatile char* bytes, size_t length) {
    if (length < room::markerLength) return false;
    for (size_t i = 0; i < room::markerLength; ++i)
        if (bytes[i] != static_cast<char>(~invertedMarker.bytes[i])) return false;
    return true;
}

}  // namespace

}  // namespace launcher

// The room itself. The marker must stand in the built file exactly once,
// followed by zeros to the end of its section: the build checks it.
// volatile keeps the compiler from assuming the contents it sees here.
extern "C" {
__attribute__((used, section(".tavocmd"), aligned(16))) volatile launcher::Room tavoCommandRoom =
    launcher::unconfiguredRoom();
}

namespace launcher {

namespace {

// Whether the length bytes at bytes start with ascii, letters compared
// without case when ignoreCase.
bool startsWith(const char* bytes, size_t length, const char* ascii, bool ignoreCase = false) {
    for (size_t i = 0; ascii[i]; ++i) {
        if (i >= length) return false;
        char a = bytes[i], b = ascii[i];
        if (ignoreCase && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (ignoreCase && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The zero-ended string at room[at], copied out of the room (which is
// volatile); at moves past its zero. False when it has no end inside the
// room.
bool readBytes(const volatile char* room, size_t size, size_t& at, char*& bytes, size_t& length) {
    size_t end = at;
    while (end < size && room[end] != 0) ++end;
    if (end == size) return false;
    length = end - at;
    bytes = static_cast<char*>(malloc(length + 1));
    if (!bytes) outOfMemory();
    for (size_t i = at; i < end; ++i) bytes[i - at] = room[i];
    bytes[length] = 0;
    at = end + 1;
    return true;
}

// key=value in bytes: true, with value decoded, when bytes start with key
// and the separator.
bool readSetting(const char* bytes, size_t length, const char* key, Text& value, bool& valid) {
    const size_t keyLength = strlen(key);
    if (!startsWith(bytes, length, key) || length <= keyLength ||
        bytes[keyLength] != room::keyValueSeparator)
        return false;
    valid = decodeUtf8(bytes + keyLength + 1, length - keyLength - 1, value);
    return true;
}

// key=value in bytes, for a flag's value.
bool flagIs(const char* bytes, size_t length, const char* key, const char* value) {
    const size_t keyLength = strlen(key);
    return length == keyLength + 1 + strlen(value) && startsWith(bytes, length, key) &&
           bytes[keyLength] == room::keyValueSeparator &&
           startsWith(bytes + keyLength + 1, length - keyLength - 1, value);
}

RoomState readSettings(const volatile char* roomBytes, size_t size, size_t at,
                       LaunchSettings& settings) {
    char* bytes = nullptr;
    size_t length = 0;
    if (!readBytes(roomBytes, size, at, bytes, length)) return RoomState::command;
    const bool tagged =
        length == strlen(room::settingsTag) && startsWith(bytes, length, room::settingsTag);
    free(bytes);
    if (!tagged) return RoomState::command;
    const struct {
        const char* key;
        Text LaunchSettings::*value;
    } known[] = {
        {room::key::minJava, &LaunchSettings::minJava},
        {room::key::maxJava, &LaunchSettings::maxJava},
        {room::key::javaDownload, &LaunchSettings::javaDownload},
        {room::key::singleInstance, &LaunchSettings::singleInstance},
        {room::key::userOptions, &LaunchSettings::userOptions},
        {room::key::arch, &LaunchSettings::arch},
        {room::key::service, &LaunchSettings::service},
        {room::key::serviceAccount, &LaunchSettings::serviceAccount},
        {room::key::serviceDependencies, &LaunchSettings::serviceDependencies},
        {room::key::serviceDisplayName, &LaunchSettings::serviceDisplayName},
        {room::key::serviceDescription, &LaunchSettings::serviceDescription},
    };
    const struct {
        room::Flag flag;
        bool LaunchSettings::*value;
    } flags[] = {
        {room::inProcessFlag, &LaunchSettings::inProcess},
        {room::javaLogFlag, &LaunchSettings::javaLog},
        {room::errorBoxFlag, &LaunchSettings::errorBox},
        {room::localOptionsFlag, &LaunchSettings::localOptions},
    };
    const struct {
        const char* key;
        Text JarStart::*value;
    } jarKeys[] = {
        {room::key::mainClass, &JarStart::mainClass},
        {room::key::addOpens, &JarStart::addOpens},
        {room::key::addExports, &JarStart::addExports},
    };
    for (;;) {
        if (!readBytes(roomBytes, size, at, bytes, length)) return RoomState::notUtf8;
        if (length == 0) {
            free(bytes);
            return RoomState::command;
        }
        for (const auto& f : flags) {
            if (flagIs(bytes, length, f.flag.key, room::writtenValue(f.flag)))
                settings.*(f.value) = !f.flag.byDefault;
        }
        bool valid = true;
        Text value;
        for (const auto& k : known) {
            if (readSetting(bytes, length, k.key, value, valid) && valid)
                settings.*(k.value) = value;
        }
        if (readSetting(bytes, length, room::key::restartCode, value, valid) && valid)
            settings.restartCode = _wtoi(value.c_str());
        if (readSetting(bytes, length, room::key::serviceStopTimeout, value, valid) && valid)
            settings.serviceStopTimeout = static_cast<unsigned>(_wtoi(value.c_str()));
        for (const auto& k : jarKeys) {
            if (readSetting(bytes, length, k.key, value, valid) && valid)
                settings.jar.*(k.value) = value;
        }
        if (flagIs(bytes, length, room::nativeAccessFlag.key,
                   room::writtenValue(room::nativeAccessFlag)))
            settings.jar.nativeAccess = !room::nativeAccessFlag.byDefault;
        valid = valid && decodeUtf8(bytes, length, value);
        free(bytes);
        if (!valid) return RoomState::notUtf8;
    }
}

}  // namespace

RoomState readLaunchCommand(const volatile char* roomBytes, size_t size, LaunchCommand& command) {
    size_t at = 0;
    char* bytes = nullptr;
    size_t length = 0;
    if (!readBytes(roomBytes, size, at, bytes, length))
        return startsWithMarker(roomBytes, size) ? RoomState::notConfigured : RoomState::noEnd;
    RoomState state = RoomState::unknownRuntime;
    const struct {
        const char* prefix;
        bool windowless;
    } runtimes[] = {{room::consolePrefix, false}, {room::windowlessPrefix, true}};
    if (startsWithMarker(bytes, length)) {
        state = RoomState::notConfigured;
    } else {
        Text decoded;
        if (!decodeUtf8(bytes, length, decoded)) state = RoomState::notUtf8;
        for (const auto& runtime : runtimes) {
            if (state != RoomState::unknownRuntime ||
                !startsWith(bytes, length, runtime.prefix, /*ignoreCase=*/true))
                continue;
            command.windowless = runtime.windowless;
            // The prefix is ASCII: as many characters as bytes.
            command.arguments = Text(decoded.c_str() + strlen(runtime.prefix));
            state = readSettings(roomBytes, size, at, command.settings);
        }
    }
    free(bytes);
    return state;
}

RoomState readOwnLaunchCommand(LaunchCommand& command) {
    return readLaunchCommand(tavoCommandRoom.bytes, room::roomSize, command);
}

}  // namespace launcher
