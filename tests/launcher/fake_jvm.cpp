// A stand-in for a runtime's bin\server\jvm.dll: jli.dll loads it by its
// full path, and it imports a DLL that stands in the runtime's bin folder
// (jvmdep.dll), as the real one imports the C runtime there and system DLLs
// that are not KnownDLLs.
extern "C" __declspec(dllimport) int jvmDependencyAnswer();

extern "C" __declspec(dllexport) int jvmAnswer() {
    return jvmDependencyAnswer();
}
