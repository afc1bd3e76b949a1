#include "products/launcher/CommandRoom.h"

#include <stdlib.h>
#include <windows.h>

// The room itself. The marker must stand in the built file exactly once,
// followed by zeros to the end of its section: the build checks it.
// volatile keeps the compiler from assuming the contents it sees here.
extern "C" {
__attribute__((used, section(".tavocmd"),
               aligned(16))) volatile char tavoCommandRoom[launcher::commandRoomSize] = "<START>";
}

namespace launcher {

bool decodeUtf8(const char* bytes, size_t length, Text& text) {
    text.setLength(0);
    if (length == 0) return true;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes,
                                      static_cast<int>(length), nullptr, 0);
    if (n <= 0) return false;
    text.reserve(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), text.data,
                        n);
    text.setLength(static_cast<size_t>(n));
    return true;
}

namespace {

// The zero-ended string at room[at], decoded; at moves past its zero. False
// when it has no end inside the room or is not UTF-8.
bool readString(const volatile char* room, size_t size, size_t& at, Text& text) {
    size_t end = at;
    while (end < size && room[end] != 0) ++end;
    if (end == size) return false;
    char* bytes = static_cast<char*>(malloc(end - at + 1));
    if (!bytes) outOfMemory();
    for (size_t i = at; i < end; ++i) bytes[i - at] = room[i];
    const bool valid = decodeUtf8(bytes, end - at, text);
    free(bytes);
    at = end + 1;
    return valid;
}

RoomState readSettings(const volatile char* room, size_t size, size_t at,
                       LaunchSettings& settings) {
    Text tag;
    if (!readString(room, size, at, tag) || !(tag == L"TAVO1")) return RoomState::command;
    const struct {
        const wchar_t* key;
        Text LaunchSettings::*value;
    } known[] = {
        {L"minjava=", &LaunchSettings::minJava},
        {L"maxjava=", &LaunchSettings::maxJava},
        {L"javadownload=", &LaunchSettings::javaDownload},
        {L"singleinstance=", &LaunchSettings::singleInstance},
    };
    for (;;) {
        Text setting;
        if (!readString(room, size, at, setting)) return RoomState::notUtf8;
        if (setting.empty()) return RoomState::command;
        if (setting == L"inprocess=true") settings.inProcess = true;
        for (const auto& k : known) {
            const size_t n = wcslen(k.key);
            if (wcsncmp(setting.c_str(), k.key, n) == 0)
                settings.*(k.value) = Text(setting.c_str() + n);
        }
    }
}

}  // namespace

RoomState readLaunchCommand(const volatile char* room, size_t size, LaunchCommand& command) {
    size_t length = 0;
    while (length < size && room[length] != 0) ++length;
    if (length >= 7 && room[0] == '<' && room[1] == 'S' && room[2] == 'T' && room[3] == 'A' &&
        room[4] == 'R' && room[5] == 'T' && room[6] == '>')
        return RoomState::notConfigured;
    if (length == size) return RoomState::noEnd;
    char* bytes = static_cast<char*>(malloc(length + 1));
    if (!bytes) outOfMemory();
    for (size_t i = 0; i < length; ++i) bytes[i] = room[i];
    Text decoded;
    const bool valid = decodeUtf8(bytes, length, decoded);
    free(bytes);
    if (!valid) return RoomState::notUtf8;

    const struct {
        const wchar_t* prefix;
        bool windowless;
    } runtimes[] = {{L"java.exe ", false}, {L"javaw.exe ", true}};
    for (const auto& runtime : runtimes) {
        const size_t n = wcslen(runtime.prefix);
        if (decoded.length >= n && _wcsnicmp(decoded.c_str(), runtime.prefix, n) == 0) {
            command.windowless = runtime.windowless;
            command.arguments = Text(decoded.c_str() + n);
            return readSettings(room, size, length + 1, command.settings);
        }
    }
    return RoomState::unknownRuntime;
}

RoomState readOwnLaunchCommand(LaunchCommand& command) {
    return readLaunchCommand(tavoCommandRoom, commandRoomSize, command);
}

}  // namespace launcher
