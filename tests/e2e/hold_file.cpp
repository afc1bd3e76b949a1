// Holds a file open the way another program can, until it is killed:
//   hold_file nodelete FILE READY  opens an existing file for reading,
//                                  sharing reading and writing but not
//                                  deleting (as a virus scanner can);
//   hold_file lock FILE READY      opens or makes the file without sharing,
//                                  deleted when closed (as a run of tavo
//                                  holds its output folder's lock file).
// Makes the file READY once it holds FILE. Exit code 1 when FILE cannot be
// opened, 2 on wrong arguments.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    if (!lock && std::wcscmp(argv[1], L"nodelete") != 0) return 2;
    HANDLE held = lock ? CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE | DELETE,
                                     /*dwShareMode=*/0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                       : CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
