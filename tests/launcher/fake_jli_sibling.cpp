// The sibling DLL that the stand-in jli.dll imports: loading the library
// from the runtime's bin folder must find it there.
extern "C" __declspec(dllexport) int jliSiblingAnswer() {
    return 42;
}
