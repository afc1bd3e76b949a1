// The DLL that the stand-in jvm.dll imports by name. Copies of it planted
// beside the launcher or in the current directory must not be the one
// loaded; which one was, its path tells.
extern "C" __declspec(dllexport) int jvmDependencyAnswer() {
    return 42;
}
