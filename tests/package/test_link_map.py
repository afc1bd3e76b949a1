"""Checks the launcher template's link map: the template, and so every
launcher users ship, holds nothing but our own code, the mingw-w64 startup
code and import stubs, and libgcc (under the GCC Runtime Library
Exception); the template itself leaves the startup code out. That is what lets LICENSE allow the launchers under any terms.

Settings come from the environment (CTest sets them):
  LINK_MAP            the linker's map of exe_template.exe
  MINGW_CXX           the mingw-w64 compiler that linked it
  LAUNCHER_BUILD_DIR  the folder the template was linked in
"""
import os
import re
import subprocess
import unittest

# Archives whose members may go into the template, by the folder they are in.
ALLOWED_ARCHIVES = {
    "gcc": {"libgcc.a", "libgcc_eh.a"},
    "mingw": {"libmingw32.a", "libmingwex.a", "libmoldname.a", "libmsvcrt.a",
              "libkernel32.a", "libadvapi32.a", "libuser32.a", "libshell32.a"},
}
# Objects of the toolchain that may go in: the startup code.
ALLOWED_OBJECTS = {
    "gcc": {"crtbegin.o", "crtend.o"},
    "mingw": {"crt2.o", "crt2u.o"},
}
# What the compiler driver names the objects it compiles on the way.
COMPILER_TEMPORARY = re.compile(r"^cc[A-Za-z0-9]{6}\.o$")


def parse_map(text, link_dir):
    """(archive, member) pairs the linker took from archives, and the paths of
    the object files it loaded on their own; relative paths are taken from
    link_dir, where the linker ran."""
    def normal(path):
        return os.path.normpath(os.path.join(link_dir, path))

    members = []
    start = text.find("Archive member included")
    end = min(i for i in (text.find("\nDiscarded input sections"),
                          text.find("\nMemory Configuration"),
                          text.find("\nAllocating common symbols"), len(text)) if i >= 0)
    if start >= 0:
        for line in text[start:end].splitlines()[1:]:
            found = re.match(r"^(\S.*?\.a)\(([^)]+)\)", line)
            if found:
                members.append((normal(found.group(1)), found.group(2)))
    objects = [normal(path) for path in re.findall(r"^LOAD (\S+\.o)$", text, re.M)]
    return members, objects


def foreign_parts(text, folders, build_dir):
    """Everything in the map that is neither ours, nor the startup code, nor
    libgcc: a list of descriptions, empty when the template is clean."""
    def kind_of(path):
        for kind, folder in folders.items():
            if os.path.dirname(path) == folder:
                return kind
        return None

    members, objects = parse_map(text, build_dir)
    foreign = []
    for archive, member in members:
        kind = kind_of(archive)
        if kind is None or os.path.basename(archive) not in ALLOWED_ARCHIVES[kind]:
            foreign.append("%s(%s)" % (archive, member))
    for path in objects:
        kind = kind_of(path)
        if kind is not None:
            if os.path.basename(path) not in ALLOWED_OBJECTS[kind]:
                foreign.append(path)
        elif not (COMPILER_TEMPORARY.match(os.path.basename(path)) or
                  os.path.dirname(path) == build_dir):
            foreign.append(path)
    return foreign


def toolchain_folders(compiler):
    def ask(option):
        done = subprocess.run([compiler, option], stdout=subprocess.PIPE, check=True)
        return os.path.dirname(os.path.normpath(done.stdout.decode().strip()))
    return {"gcc": ask("-print-libgcc-file-name"), "mingw": ask("-print-file-name=crt2.o")}


GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
MINGW = "/usr/x86_64-w64-mingw32/lib"
BUILD = "/build/launcher"
HEADER = "Archive member included to satisfy reference by file (symbol)\n\n"
LOADS = ("\nMemory Configuration\n\nLOAD %s/crt2u.o\nLOAD %s/crtbegin.o\nLOAD /tmp/ccKchgdk.o\n"
         "LOAD launcher_res.o\nLOAD %s/libstdc++.a\nLOAD %s/crtend.o\n"
         % (MINGW, GCC, GCC, GCC))


class LinkMapRulesTest(unittest.TestCase):
    """The rules on made-up maps, so that the check is known to refuse."""

    def verdict(self, members, extra_loads=""):
        text = HEADER + "".join("%s\n                              /tmp/ccKchgdk.o (sym)\n" % m
                                for m in members) + LOADS + extra_loads
        return foreign_parts(text, {"gcc": GCC, "mingw": MINGW}, BUILD)

    def test_startup_code_libgcc_and_import_stubs_pass(self):
        self.assertEqual([], self.verdict([
            GCC + "/../../../../x86_64-w64-mingw32/lib/libmingw32.a(lib64_libmingw32_a-gccmain.o)",
            MINGW + "/libadvapi32.a(libadvapi32s00652.o)",
            MINGW + "/libmsvcrt.a(libmsvcrt_defs00943.o)",
            GCC + "/libgcc.a(_chkstk_ms.o)",
        ]))

    def test_anything_else_is_named(self):
        cases = [
            ([GCC + "/libstdc++.a(string-inst.o)"], "", GCC + "/libstdc++.a(string-inst.o)"),
            ([MINGW + "/libpthread.a(libwinpthread_la-thread.o)"], "",
             MINGW + "/libpthread.a(libwinpthread_la-thread.o)"),
            ([GCC + "/libssp.a(ssp.o)"], "", GCC + "/libssp.a(ssp.o)"),
            ([MINGW + "/libole32.a(libole32s00001.o)"], "", MINGW + "/libole32.a(libole32s00001.o)"),
            ([], "LOAD %s/dllcrt2.o\n" % MINGW, MINGW + "/dllcrt2.o"),
            ([], "LOAD /usr/lib/other/thirdparty.o\n", "/usr/lib/other/thirdparty.o"),
        ]
        for members, loads, expected in cases:
            self.assertEqual([expected], self.verdict(members, loads), expected)


@unittest.skipUnless(os.environ.get("LINK_MAP"), "no launcher template was built")
class TemplateLinkMapTest(unittest.TestCase):
    def test_template_holds_only_our_code_startup_code_and_libgcc(self):
        with open(os.environ["LINK_MAP"], encoding="utf-8", errors="replace") as f:
            text = f.read()
        build_dir = os.path.normpath(os.environ["LAUNCHER_BUILD_DIR"])
        members, objects = parse_map(text, build_dir)
        # The map was read: our own objects are in it, and the import stubs.
        self.assertTrue(any(COMPILER_TEMPORARY.match(os.path.basename(path)) for path in objects))
        self.assertTrue(any(os.path.basename(archive) == "libkernel32.a" for archive, _ in members))
        folders = toolchain_folders(os.environ["MINGW_CXX"])
        self.assertEqual([], foreign_parts(text, folders, build_dir))


if __name__ == "__main__":
    unittest.main(verbosity=2)
