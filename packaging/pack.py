#!/usr/bin/env python3
"""Makes tavo's packages so that the same files always give the same bytes.

  pack.py build --cmake CMAKE --build BUILD_DIR --source SOURCE_DIR
                --format tgz|zip|deb --name NAME --output FILE [--strip]
                [--control CONTROL]
      installs the build tree into a staging folder (NAME/ for an archive,
      usr/ under the package root for a .deb) and packs it
  pack.py tree --format tgz|zip|deb --tree DIR --output FILE
      packs a staged tree as it is: for an archive, everything under DIR;
      for a .deb, DIR is the package root with DEBIAN/control

Every entry gets the time SOURCE_DATE_EPOCH (from the environment, else the
last commit of SOURCE_DIR, else 1980-01-01), owner and group 0 (root),
mode 0755 (folders and programs) or 0644; names are sorted; the gzip header
holds no time and no name; a zip holds no user or group ids. A .deb gets its
md5sums and Installed-Size here and is written by dpkg-deb.
"""
import argparse
import gzip
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import time
import zipfile

FALLBACK_EPOCH = 315532800  # 1980-01-01, the earliest time a zip holds


def source_date_epoch(source):
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value:
        return int(value)
    if source:
        try:
            done = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
            return int(done.stdout.decode().strip())
        except (OSError, subprocess.CalledProcessError, ValueError):
            pass
    return FALLBACK_EPOCH


def entries(tree, skip=()):
    """(archive name, path) of everything under tree, sorted by name."""
    found = []
    for folder, dirs, files in os.walk(tree):
        relative = os.path.relpath(folder, tree).replace(os.sep, "/")
        for name in dirs + files:
            archive_name = name if relative == "." else relative + "/" + name
            if archive_name.split("/")[0] not in skip:
                found.append((archive_name, os.path.join(folder, name)))
    return sorted(found, key=lambda entry: entry[0].encode("utf-8"))


def normal_mode(status):
    if stat.S_ISDIR(status.st_mode) or status.st_mode & 0o111:
        return 0o755
    return 0o644


def write_tgz(tree, output, epoch):
    with open(output, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, path in entries(tree):
            status = os.lstat(path)
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if stat.S_ISLNK(status.st_mode):
                info.type = tarfile.SYMTYPE
                info.linkname = os.readlink(path)
                info.mode = 0o777
                archive.addfile(info)
            elif stat.S_ISDIR(status.st_mode):
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                archive.addfile(info)
            else:
                info.mode = normal_mode(status)
                info.size = status.st_size
                with open(path, "rb") as f:
                    archive.addfile(info, f)


def write_zip(tree, output, epoch):
    stamp = time.gmtime(max(epoch, FALLBACK_EPOCH))[:6]
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries(tree):
            status = os.lstat(path)
            if stat.S_ISLNK(status.st_mode):
                raise SystemExit("pack.py: a zip cannot hold the link " + path)
            directory = stat.S_ISDIR(status.st_mode)
            info = zipfile.ZipInfo(name + "/" if directory else name, date_time=stamp)
            info.create_system = 3  # Unix: the mode bits below count
            kind = stat.S_IFDIR if directory else stat.S_IFREG
            info.external_attr = ((kind | normal_mode(status)) << 16) | (0x10 if directory else 0)
            if directory:
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)


def installed_size(root):
    """Installed-Size as dpkg-gencontrol counts it: KiB of each file and link
    rounded up, one for each folder."""
    size = 1  # the root folder
    for name, path in entries(root, skip=("DEBIAN",)):
        status = os.lstat(path)
        if stat.S_ISREG(status.st_mode) or stat.S_ISLNK(status.st_mode):
            size += (status.st_size + 1023) // 1024
        else:
            size += 1
    return size


def write_deb(root, output, epoch):
    control_path = os.path.join(root, "DEBIAN", "control")
    with open(control_path, encoding="utf-8") as f:
        fields = [line for line in f.read().splitlines()
                  if line and not line.startswith("Installed-Size:")]
    # Installed-Size goes after Architecture, where dpkg-gencontrol puts it.
    at = next(i for i, line in enumerate(fields) if line.startswith("Architecture:")) + 1
    fields.insert(at, "Installed-Size: %d" % installed_size(root))
    with open(control_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(fields) + "\n")
    sums = []
    for name, path in entries(root, skip=("DEBIAN",)):
        if stat.S_ISREG(os.lstat(path).st_mode):
            with open(path, "rb") as f:
                sums.append("%s  %s\n" % (hashlib.md5(f.read()).hexdigest(), name))
    with open(os.path.join(root, "DEBIAN", "md5sums"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(sums))
    for name, path in [(".", root)] + entries(root):
        status = os.lstat(path)
        if not stat.S_ISLNK(status.st_mode):
            os.chmod(path, normal_mode(status))
        os.utime(path, (epoch, epoch), follow_symlinks=False)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-z9", "--build", root, output],
                   env=env, check=True, stdout=subprocess.DEVNULL)


def pack_tree(kind, tree, output, epoch):
    {"tgz": write_tgz, "zip": write_zip, "deb": write_deb}[kind](tree, output, epoch)


def compress_for_debian(usr):
    """Manual pages and the changelog gzip-compressed, as Debian keeps them."""
    targets = []
    for folder, _, files in os.walk(os.path.join(usr, "share")):
        for name in files:
            in_man = os.path.basename(os.path.dirname(os.path.join(folder, name))).startswith("man")
            if name == "changelog" or (in_man and not name.endswith(".gz")):
                targets.append(os.path.join(folder, name))
    for path in sorted(targets):
        with open(path, "rb") as f:
            data = f.read()
        with open(path + ".gz", "wb") as f:
            f.write(gzip.compress(data, compresslevel=9, mtime=0))
        os.remove(path)


def build(args):
    epoch = source_date_epoch(args.source)
    stage = os.path.join(args.build, "package-stage")
    shutil.rmtree(stage, ignore_errors=True)
    prefix = os.path.join(stage, "usr" if args.format == "deb" else args.name)
    command = [args.cmake, "--install", args.build, "--prefix", prefix]
    if args.strip:
        command.append("--strip")
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.stdout.write(done.stdout.decode("utf-8", "replace"))
        raise SystemExit("pack.py: cmake --install failed")
    if args.format == "deb":
        compress_for_debian(prefix)
        os.makedirs(os.path.join(stage, "DEBIAN"))
        shutil.copyfile(args.control, os.path.join(stage, "DEBIAN", "control"))
    if os.path.exists(args.output):
        os.remove(args.output)
    pack_tree(args.format, stage, args.output, epoch)
    shutil.rmtree(stage, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    staged = commands.add_parser("build")
    staged.add_argument("--cmake", required=True)
    staged.add_argument("--build", required=True)
    staged.add_argument("--source", required=True)
    staged.add_argument("--format", choices=("tgz", "zip", "deb"), required=True)
    staged.add_argument("--name", required=True)
    staged.add_argument("--output", required=True)
    staged.add_argument("--strip", action="store_true")
    staged.add_argument("--control")
    tree = commands.add_parser("tree")
    tree.add_argument("--format", choices=("tgz", "zip", "deb"), required=True)
    tree.add_argument("--tree", required=True)
    tree.add_argument("--output", required=True)
    args = parser.parse_args()
    if args.command == "build":
        build(args)
    else:
        pack_tree(args.format, args.tree, args.output, source_date_epoch(None))


if __name__ == "__main__":
    main()
