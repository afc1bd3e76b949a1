// The one way launchers reach the disk: all written as one set (see
// io/file/FileSet.h), so that either all are the new ones or all stay as
// they were.
#ifndef TAVO_PRODUCTS_TAVO_LAUNCHERWRITER_H
#define TAVO_PRODUCTS_TAVO_LAUNCHERWRITER_H

#include <ostream>
#include <string>
#include <vector>

#include "io/file/FileHelper.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/LauncherImage.h"

namespace tavo {

// Writes the launchers, each under its kind's file name and in the order
// given, into outputDirectory. An unbranded launcher is the template with
// patches: it is written from templateContents (the template as loaded)
// without a copy of them. With jar, each launcher is followed by the jar's
// entries and its own zip records; the jar is read once, in chunks that go
// to every file and into every checksum, which go on from each stamped
// image's word sum (the image is not summed again), and each checksum is
// written last.
//
// First the output folder is locked against other runs (waiting a few
// seconds for one that holds it; see io::file::FolderLock), and what an
// interrupted earlier run left there, of any launcher kind, is put right
// (io::file::recoverInterrupted); both say on report what they do. The lock
// is held until the launchers stand. Throws what those and
// io::file::writeAsOne throw, and CouldNotLoadFileException when the jar
// cannot be read.
void writeLaunchers(const std::string& outputDirectory, const std::vector<LauncherImage>& images,
                    io::file::FileContents& templateContents, const EmbeddedJar* jar,
                    std::ostream& report);

}  // namespace tavo

#endif
